// Full screen: the window without its frame over the whole monitor, and back to where it was.
#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "shell/FullScreenWindow.h"
#include "view/EditState.h"

void ToggleFullScreen() {
  HWND w = gMainWnd;
  if (!w) return;
  if (!gFullScreen) {
    WINDOWPLACEMENT placement{sizeof(placement)};
    if (!GetWindowPlacement(w, &placement)) return;
    RECT monitor{};
    if (!MonitorRectOfWindow(w, &monitor)) return;
    EnterFullScreen(w, placement, monitor);
  } else {
    WINDOWPLACEMENT placement{sizeof(placement)};
    FullScreenReturnPlacement(&placement);
    EndFullScreen(w, placement);
  }
  gNeedsRepaint = true;
}
