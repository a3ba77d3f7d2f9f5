// Placeholders until popup menus, dialogs and the toast land: nothing is ever open or shown.
#include "shell/Overlay.h"

bool gMenuOpen = false;
bool gDialogOpen = false;
bool gDialogClosing = false;

bool HandleOverlayInput(UINT, WPARAM, LPARAM) { return false; }
void PaintDialog(double, double) {}
void PaintBusyToast(double, double) {}
void ShowBusyToast(const std::wstring&, bool) {}
HBRUSH OnDialogEditColor(HDC) { return nullptr; }
bool AdvanceMenuAnimation(double) { return false; }
bool AdvanceDialogAnimation(double) { return false; }
bool AdvanceToastAnimation() { return false; }
