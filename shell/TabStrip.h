// The tab strip under the menu bar.
#pragma once

// Draws the tabs of this window's group at top; nothing with fewer than two tabs.
void PaintTabStrip(float top, double clientWidth);
