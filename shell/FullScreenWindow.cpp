/*
 * Switches a window between its framed placement and a borderless popup covering a monitor. The
 * placement to return to is kept in one record, valid only while gFullScreen is set: entering
 * fills it before raising the flag, and leaving restores style and placement before clearing it.
 * With one record and one flag, the process can track a single full-screen window.
 */
#include "shell/FullScreenWindow.h"

#include "shell/AppState.h"
#include "view/EditState.h"

namespace {

WINDOWPLACEMENT gReturnPlacement{sizeof(WINDOWPLACEMENT)};

constexpr LONG_PTR kFrame = WS_OVERLAPPEDWINDOW;

// A hidden window is placed without being activated.
UINT Activation(HWND window) { return IsWindowVisible(window) ? 0 : SWP_NOACTIVATE; }

bool MonitorRect(HMONITOR monitor, RECT* out) {
  // GetMonitorInfoW needs the structure's size filled in beforehand. On failure `out` is left
  // untouched.
  MONITORINFO info{sizeof(info)};
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  *out = info.rcMonitor;
  return true;
}

}  // namespace

// Bits outside the frame set, WS_VISIBLE among them, pass through unchanged, so swapping the style
// neither shows nor hides the window.
LONG_PTR FullScreenStyle(LONG_PTR style) { return (style & ~kFrame) | WS_POPUP; }

LONG_PTR FramedStyle(LONG_PTR style) { return (style & ~(kFrame | WS_POPUP)) | kFrame; }

bool FullScreenReturnPlacement(WINDOWPLACEMENT* out) {
  if (!gFullScreen) return false;
  *out = gReturnPlacement;
  return true;
}

bool MonitorRectOfWindow(HWND window, RECT* out) {
  return MonitorRect(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), out);
}

bool MonitorRectNear(const RECT& rect, RECT* out) {
  return MonitorRect(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), out);
}

void EnterFullScreen(HWND window, const WINDOWPLACEMENT& before, const RECT& monitor) {
  gReturnPlacement = before;
  gReturnPlacement.length = sizeof(WINDOWPLACEMENT);
  SetWindowLongPtrW(window, GWL_STYLE, FullScreenStyle(GetWindowLongPtrW(window, GWL_STYLE)));
  // SWP_FRAMECHANGED makes the new style take effect on the frame. The monitor's origin need not
  // be 0: one spanning 1920 to 3840 gives x 1920 and width 1920.
  SetWindowPos(window, HWND_TOP, monitor.left, monitor.top, monitor.right - monitor.left, monitor.bottom - monitor.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER | Activation(window));
  gFullScreen = true;
  gNeedsRepaint = true;
}

void EndFullScreen(HWND window, const WINDOWPLACEMENT& placement) {
  SetWindowLongPtrW(window, GWL_STYLE, FramedStyle(GetWindowLongPtrW(window, GWL_STYLE)));
  WINDOWPLACEMENT wp = placement;
  wp.length = sizeof(wp);
  SetWindowPlacement(window, &wp);
  // Moves and resizes nothing; it only has the frame worked out again for the restored style.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER | Activation(window));
  gFullScreen = false;
  gNeedsRepaint = true;
}

void EndFullScreenWhenHidden(HWND window) {
  if (!gFullScreen || window != gMainWnd || IsWindowVisible(window)) return;
  WINDOWPLACEMENT wp = gReturnPlacement;
  // SetWindowPlacement also applies the show command, so the saved one would bring the hidden
  // window back on screen; SW_HIDE replaces it in the copy.
  wp.flags = 0;
  wp.showCmd = SW_HIDE;
  EndFullScreen(window, wp);
}
