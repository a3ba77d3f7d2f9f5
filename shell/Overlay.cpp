/*
 * Decides whether an open dialog or menu takes a message before the view does, and paints both. A
 * dialog that is not closing gets the message ahead of the menu, and the menu is painted last, on
 * top. Native edit controls are placed here too, giving up focus when hidden under an overlay.
 */
#include "shell/Overlay.h"

#include "shell/AppState.h"
#include "shell/UiText.h"
#include "commands/DocumentCommands.h"
#include "view/SignaturePad.h"
#include "view/View.h"

void CancelPagePress() {
  // gPress is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; its handlers
  // must already find no press.
  if (gPress == 0) return;
  gPress = 0;
  if (gMainWnd && GetCapture() == gMainWnd) ReleaseCapture();
  gNeedsRepaint = true;
}

bool IsOverlayOpen() {
  return gMenu.open || (gDialogs.open && !gDialogs.closing) || IsIdCardDialogShown() || gSignaturePad;
}

void MoveInPlaceEditor(HWND& edit, const EditorPlace& place) {
  const RECT& rect = place.rect;
  const bool hidden = place.hidden;
  if (!edit) return;
  if (hidden && IsOverlayOpen() && GetFocus() == edit && gMainWnd) SetFocus(gMainWnd);
  // Checked again because SetFocus runs focus handlers before it returns, and they may clear the
  // caller's handle, which edit refers to.
  if (!edit) return;
  // Placed before it shows and hidden before it moves, so it never shows where it was.
  if (hidden) ShowWindow(edit, SW_HIDE);
  SetWindowPos(edit, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
  if (!hidden) ShowWindow(edit, SW_SHOWNOACTIVATE);
  InvalidateRect(edit, nullptr, TRUE);
  gNeedsRepaint = true;
}

bool HandleOverlayInput(UINT message, WPARAM wParam, LPARAM lParam) {
  if (gDialogs.open && !gDialogs.closing) {
    double w = 0, h = 0;
    GetClientSize(&w, &h);
    LayoutDialog(w, h);
    DialogInputResult r = HandleDialogMessage(gDialogs, message, wParam, lParam);
    if (r.repaint) gNeedsRepaint = true;
    if (r.closeButton >= 0) CloseDialog(r.closeButton);
    return r.consumed;
  }
  if (gMenu.open) {
    OverlayInputResult r = HandleMenuMessage(gMenu, message, wParam, lParam);
    if (r.repaint) gNeedsRepaint = true;
    return r.consumed;
  }
  return false;
}

void PaintDialog(double clientWidth, double clientHeight) {
  if (gDialogs.open) PaintDialogCard(clientWidth, clientHeight);
  if (gMenu.open) PaintMenu();
}
