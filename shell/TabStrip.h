// The tab strip under the menu bar: one tab per window of this window's group, in tab order,
// with the window's title, this window's tab highlighted and a close box on the hovered tab.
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
extern int gTabHover;       // tab under the pointer, -1 for none
extern int gTabCloseHover;  // tab whose close box is under the pointer, -1 for none

constexpr float kTabStripBand = 32;  // height of the strip at 96 dpi

// Where the tabs of these windows lie in a strip at top across the width, at scale s.
std::vector<TabHit> LayoutTabStrip(const std::vector<HWND>& windows, float top, double width, float s);
// The last tab whose rectangle holds the point, -1 if none.
int HoveredTab(const std::vector<TabHit>& hits, float x, float y);
// Follows a pointer move: the hovered tab and, when the point is in its close box, the same
// index as close hover (else -1). True when either changed.
bool TrackTabHover(const std::vector<TabHit>& hits, float x, float y, int& hover, int& closeHover);

// Draws the tabs of this window's group at top; nothing with fewer than two tabs.
void PaintTabStrip(float top, double clientWidth);

// Mouse moves, left presses and leaves over the strip; true when the strip took the message.
bool HandleTabStripMouse(UINT message, int x, int y);
