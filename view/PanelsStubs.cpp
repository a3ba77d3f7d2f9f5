// Placeholders until the panels, popups and mouse gestures are built: the outline panel has no
// rows, no popup or pad is open, and presses on the bars and the page list do nothing.
#include "view/Panels.h"

bool IsInOutlinePanel(POINT) { return false; }
int OutlineRowAtPoint(POINT) { return -1; }
void ScrollOutlineBy(double) {}
bool PopHandle(UINT, POINT) { return false; }
bool SignaturePadHandle(UINT, WPARAM, LPARAM) { return false; }
bool HandleBarsAndListMouse(UINT, WPARAM, LPARAM, const ThumbLayout&) { return false; }
bool HandleMarkGestureMove(POINT) { return false; }
