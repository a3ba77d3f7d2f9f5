// Placeholders until the custom title bar lands: the system caption stays and nothing is drawn.
#include "shell/TitleBar.h"

void InitWindowFrame(HWND) {}
bool HandleTitleBarMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
void ResetCaptionState() {}
bool AdvanceCaptionGlows(double) { return false; }
void PaintCaptionButtons(double) {}
