// The parts of the command set, toolbar, status line and ID-card dialog that the window's frame
// composition and graphics device use.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Number of toolbar commands (values 0..26 of Cmd).
constexpr int kCmdCount = 27;

// One laid-out toolbar button, in hit-test order.
struct ToolButton {
  int cmd = 0;
  float left = 0, top = 0, right = 0, bottom = 0;  // client pixels
  std::wstring label;
  bool primary = false;
  bool enabled = false;
  bool icon = false;
};

extern std::vector<ToolButton> gToolButtons;

// Rebuilds gToolButtons for the client size; first step of every frame composition.
void LayoutToolbar(double clientWidth, double clientHeight);
// Menu-bar titles, toolbar buttons with their glows, and the hovered button's tooltip.
void PaintToolbar();
// Status line with the page-number box.
void PaintStatusLine(double clientWidth, double clientHeight);
// Tooltip text of a command, or null when it shows none.
const wchar_t* GetCmdTooltip(int cmd);
// The ID-card dialog, when open; sets *more while it animates.
void PaintIdCardDialog(double clientWidth, double clientHeight, double dtMs, bool* more);
// On device loss: releases both ID-card photos and flags them for reloading from their files.
void ReleaseIdCardPhotos();
