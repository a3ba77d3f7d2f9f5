// Process-wide state of the setup program (one UI thread).
#pragma once

#include <windows.h>

#include <string>

#include "setup/SetupLook.h"

// Control ids of the setup window.
enum : int {
  IDC_SETUP_DESKTOP = 101,
  IDC_SETUP_DEFAULT = 102,
  IDC_SETUP_OPEN = 103,
  IDC_SETUP_PRIMARY = 104,
  IDC_SETUP_SECONDARY = 105,
};

struct SetupGlobals {
  std::wstring targetOverride;  // quiet mode's --target folder; empty in the window
  std::wstring status;          // shown by the window in some states
  bool previouslyInstalled = false;

  // The window.
  HWND window = nullptr;
  HWND controls[5] = {};  // ids 101 to 105 in order
  HBRUSH background = nullptr;
  float scale = 1.0f;
  SetupState state = SetupState::Ready;
  HFONT titleFont = nullptr;
  HFONT bodyFont = nullptr;
  HFONT controlFont = nullptr;
  HFONT buttonFont = nullptr;
  HFONT smallFont = nullptr;
  HICON icon = nullptr;  // 72 pixels at the scale
};

extern SetupGlobals gSetup;

// The control of an id from 101 to 105.
HWND SetupControl(int id);
// A check box's state, kept in the control's user-data slot.
bool IsBoxChecked(int id);
