// The setup window: a fixed-size dark window drawn with GDI, three owner-drawn check boxes and
// two owner-drawn push buttons.
#pragma once

#include <windows.h>

#include "setup/SetupLook.h"

// Initialises COM and the common controls, opens the window at the system's scale and runs the
// message loop until the window is destroyed.
void RunSetupWindow(HINSTANCE instance);

// Creates the window at `scale` (dots per inch / 96; the frame is sized at the system dpi) in the
// state Ready, shows it and gives the primary button the focus; null when it cannot be created.
HWND OpenSetupWindow(HINSTANCE instance, float scale);

// Shows the state's texts and enabling on the controls and repaints.
void SetSetupState(SetupState state);

LRESULT CALLBACK SetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
