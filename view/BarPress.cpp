// The left press on the menu bar, the toolbar and the page label of the status line.
#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/ViewInput.h"
#include "view/ViewState.h"

bool HandleBarPress(POINT pt) {
  int title = HitTestMenuBar(pt);
  if (title >= 0) {
    PressBarTitle(title);
    return true;
  }
  const bool wasTyping = gGotoActive;
  gGotoActive = false;
  gFieldFocusPage = -1;
  int index = HitTestToolbar(pt);
  if (index >= 0) {
    const ToolButton button = gToolButtons[index];  // a copy: the command may lay the toolbar out
    if (button.enabled) RunCmd(button.cmd, D2D1::RectF(button.l, button.t, button.r, button.b));
    gNeedsRepaint = true;
    return true;
  }
  const D2D1_RECT_F& label = gPageLabelRect;
  if (!wasTyping && !gDoc.pages.empty() && label.left <= pt.x && pt.x < label.right && label.top <= pt.y &&
      pt.y < label.bottom) {
    gGotoActive = true;
    gGotoDigits.clear();
    SetFocus(gMainWnd);
    gNeedsRepaint = true;
    return true;
  }
  if (wasTyping) gNeedsRepaint = true;
  return false;
}
