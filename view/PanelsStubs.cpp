// Placeholders until the popups are built: no popup or pad is open (asking for one says it is
// not available yet).
#include "view/Panels.h"

#include "shell/Toast.h"

bool PopHandle(UINT, POINT) { return false; }
void OpenToolPopup(int, const D2D1_RECT_F&) { ShowNotAvailableToast(); }
bool SignaturePadHandle(UINT, WPARAM, LPARAM) { return false; }
