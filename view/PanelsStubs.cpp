// Placeholders until the popups and mouse gestures are built: no popup or pad is open (asking
// for one says it is not available yet), and no mark gesture takes the pointer.
#include "view/Panels.h"

#include "shell/Toast.h"

bool PopHandle(UINT, POINT) { return false; }
void OpenToolPopup(int, const D2D1_RECT_F&) { ShowNotAvailableToast(); }
bool SignaturePadHandle(UINT, WPARAM, LPARAM) { return false; }
bool HandleMarkGestureMove(POINT) { return false; }
