// The tab strip under the menu bar.
#pragma once

#include <windows.h>

// Draws the tabs of this window's group at top; nothing with fewer than two tabs.
void PaintTabStrip(float top, double clientWidth);

// Mouse moves, left presses and leaves over the strip; true when the strip took the message.
bool HandleTabStripMouse(UINT message, int x, int y);
