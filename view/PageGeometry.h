// Mapping between page fractions of the unrotated page and the screen, for a page drawn turned by
// 0 to 3 clockwise quarter turns. Pure functions; the page's screen rectangle is already sized for
// the turned page.
#pragma once

#include <d2d1.h>

#include "engine/FloatRect.h"

// Page fraction (u, v) to the screen point inside rect: the rect fraction is (u, v), (1 - v, u),
// (1 - u, 1 - v) or (v, 1 - u) for turns 0, 1, 2, 3.
void PagePointToScreen(const D2D1_RECT_F& rect, int turns, float u, float v, float& x, float& y);

// The inverse: a screen point to page fractions (not clamped; outside the page gives values
// outside 0..1).
void ScreenToPagePoint(const D2D1_RECT_F& rect, int turns, float x, float y, float& u, float& v);

// Both corners mapped, then the minimum and maximum of each axis.
D2D1_RECT_F PageRectToScreen(const D2D1_RECT_F& rect, int turns, const FloatRect& r);

// The rectangle a bitmap or markup of a page is drawn into before it is turned by t quarter turns
// about the page's centre: the page rectangle itself for even t, with width and height exchanged
// about the same centre for odd t.
D2D1_RECT_F UnturnedRect(const D2D1_RECT_F& rect, int turns);
