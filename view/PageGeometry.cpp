/*
 * Converts points and rectangles between the unrotated page and its turned place on screen. The
 * two point functions are inverses, so their switch cases must change in pairs.
 */
#include "view/PageGeometry.h"

#include <algorithm>

void PagePointToScreen(const D2D1_RECT_F& rect, int turns, float u, float v, float& x, float& y) {
  float fx = u, fy = v;
  // Masking keeps the low two bits, so 5 acts as 1 and -1 as 3.
  switch (turns & 3) {
    case 1: fx = 1 - v; fy = u; break;
    case 2: fx = 1 - u; fy = 1 - v; break;
    case 3: fx = v; fy = 1 - u; break;
    default: break;
  }
  x = rect.left + (rect.right - rect.left) * fx;
  y = rect.top + (rect.bottom - rect.top) * fy;
}

void ScreenToPagePoint(const D2D1_RECT_F& rect, int turns, float x, float y, float& u, float& v) {
  // The minimum of 1 px avoids dividing by zero for an empty rectangle.
  float fx = (x - rect.left) / std::max(rect.right - rect.left, 1.0f);
  float fy = (y - rect.top) / std::max(rect.bottom - rect.top, 1.0f);
  switch (turns & 3) {
    case 1: u = fy; v = 1 - fx; break;
    case 2: u = 1 - fx; v = 1 - fy; break;
    case 3: u = 1 - fy; v = fx; break;
    default: u = fx; v = fy; break;
  }
}

D2D1_RECT_F PageRectToScreen(const D2D1_RECT_F& rect, int turns, const FloatRect& r) {
  float ax, ay, bx, by;
  PagePointToScreen(rect, turns, r.x0, r.y0, ax, ay);
  PagePointToScreen(rect, turns, r.x1, r.y1, bx, by);
  // A turn can swap the corners: with one turn, x fractions from v = 0.2 and 0.4 become 0.8 and
  // 0.6.
  return D2D1::RectF(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
}

D2D1_RECT_F UnturnedRect(const D2D1_RECT_F& rect, int turns) {
  if ((turns & 1) == 0) return rect;
  float cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  // A 100 x 200 rectangle at the origin becomes (-50, 50) to (150, 150).
  float hw = (rect.bottom - rect.top) / 2, hh = (rect.right - rect.left) / 2;
  return D2D1::RectF(cx - hw, cy - hh, cx + hw, cy + hh);
}
