// Full screen of the main window: without its frame over its whole monitor, and back to the
// placement it had before. A tab that hands its place to another tab of its group hands full
// screen over with that placement (shell/TabWindows.h); a window hidden while in full screen goes
// back to that placement at once, so no hidden tab keeps the full-screen style or size.
#pragma once

#include <windows.h>

// The window style in full screen (the overlapped-window bits off, a popup) and framed again.
LONG_PTR FullScreenStyle(LONG_PTR style);
LONG_PTR FramedStyle(LONG_PTR style);

// The placement saved when full screen began; false when the main window is not in full screen.
bool FullScreenReturnPlacement(WINDOWPLACEMENT* out);

// The rectangle of the monitor nearest to the window, or to a rectangle; false when unknown.
bool MonitorRectOfWindow(HWND window, RECT* out);
bool MonitorRectNear(const RECT& rect, RECT* out);

// Full screen over `monitor`, keeping `before` as the placement to return to (also when the
// window is in full screen already). The window's visibility is not changed.
void EnterFullScreen(HWND window, const WINDOWPLACEMENT& before, const RECT& monitor);
// Ends full screen: the frame comes back and the window takes `placement`, with its show state.
void EndFullScreen(HWND window, const WINDOWPLACEMENT& placement);
// The window was hidden: when it is in full screen, it takes the saved placement and stays hidden.
void EndFullScreenWhenHidden(HWND window);
