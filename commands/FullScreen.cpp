// Full screen: the window without its frame over the whole monitor, and back to where it was.
#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "view/EditState.h"

namespace {

WINDOWPLACEMENT gPlacementBeforeFullScreen{sizeof(WINDOWPLACEMENT)};

}  // namespace

void ToggleFullScreen() {
  HWND w = gMainWnd;
  if (!w) return;
  const LONG_PTR frame = WS_OVERLAPPEDWINDOW;
  LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  if (!gFullScreen) {
    WINDOWPLACEMENT placement{sizeof(placement)};
    if (!GetWindowPlacement(w, &placement)) return;
    MONITORINFO monitor{sizeof(monitor)};
    if (!GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    gPlacementBeforeFullScreen = placement;
    SetWindowLongPtrW(w, GWL_STYLE, (style & ~frame) | WS_POPUP);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    gFullScreen = true;
  } else {
    SetWindowLongPtrW(w, GWL_STYLE, (style & ~(frame | WS_POPUP)) | WS_OVERLAPPEDWINDOW);
    SetWindowPlacement(w, &gPlacementBeforeFullScreen);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    gFullScreen = false;
  }
  gNeedsRepaint = true;
}
