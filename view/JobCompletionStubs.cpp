// Placeholders until job completion and closing land: the window may close (there is never
// unsaved work without a document), finished jobs are not shown.
#include "view/View.h"

bool ViewCanClose() { return true; }
void OnJobDone(Job*) {}
HBRUSH OnEditControlColors(HDC, HWND) { return nullptr; }
void StopSpeaking() {}
