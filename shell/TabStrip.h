// The tab strip under the menu bar.
#pragma once

#include <windows.h>

#include <vector>

#include "shell/UiRect.h"

// One drawn tab, rebuilt every frame.
struct TabHit {
  HWND window = nullptr;  // the tab's main window
  UiRect tab;             // client pixels
  UiRect close;           // its close box
};
// The tabs drawn in the last frame, in tab order; empty when no strip is drawn. The title bar
// treats them as client area.
extern std::vector<TabHit> gTabHits;

// Draws the tabs of this window's group at top; nothing with fewer than two tabs.
void PaintTabStrip(float top, double clientWidth);

// Mouse moves, left presses and leaves over the strip; true when the strip took the message.
bool HandleTabStripMouse(UINT message, int x, int y);
