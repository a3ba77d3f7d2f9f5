// A page's frame on screen and the mapping of screen points and rectangles to its page fractions,
// shared by the page view, markup, forms and links.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/FloatRect.h"
#include "view/PageLayout.h"

struct PageScreenFrame {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the page's rectangle on screen as shown (after rotation)
  int32_t rotation = 0;                  // the page's rotation & 3
  float ownWidth = 0;                    // on-screen length of the page's own horizontal axis
  float ownHeight = 0;                   // and of its vertical axis
};

// The frame of page i of gDoc in the current view (scrolls as shown).
PageScreenFrame GetPageScreenFrame(const PageLayout& layout, int pageIndex);

// The same from a screen rectangle and a rotation.
PageScreenFrame MakePageScreenFrame(const D2D1_RECT_F& rect, int rotation);

// A screen rectangle in page fractions of the frame's page (not clamped).
FloatRect ScreenRectToPage(const PageScreenFrame& frame, const D2D1_RECT_F& rect);

// A client point in page fractions of page i of gDoc, each clamped to 0..1.
void PagePointAt(const PageLayout& layout, int pageIndex, int x, int y, float& fx, float& fy);
