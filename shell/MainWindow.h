// The main window's procedure and the UI thread's message loop.
#pragma once

#include <windows.h>

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs until WM_QUIT: dispatches every queued message, then draws a frame when one was asked
// for, otherwise sleeps until a message arrives.
void RunMessageLoop();
