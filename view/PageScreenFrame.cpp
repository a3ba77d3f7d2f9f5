/*
 * Builds a page's on-screen frame from its layout rectangle and rotation, then uses that frame to
 * turn screen positions into page fractions through ScreenToPagePoint.
 */
#include "view/PageScreenFrame.h"

#include <algorithm>

#include "view/Document.h"
#include "view/PageGeometry.h"
#include "view/ViewLayout.h"

PageScreenFrame MakePageScreenFrame(const D2D1_RECT_F& rect, int rotation) {
  PageScreenFrame f;
  f.x0 = rect.left;
  f.y0 = rect.top;
  f.x1 = rect.right;
  f.y1 = rect.bottom;
  // The mask also wraps negative turns: -1 becomes 3.
  f.rotation = rotation & 3;
  bool odd = (f.rotation & 1) != 0;
  // A quarter turn swaps the axes: 600 by 800 on screen with rotation 1 gives ownWidth 800 and
  // ownHeight 600.
  f.ownWidth = odd ? f.y1 - f.y0 : f.x1 - f.x0;
  f.ownHeight = odd ? f.x1 - f.x0 : f.y1 - f.y0;
  return f;
}

PageScreenFrame GetPageScreenFrame(const PageLayout& layout, int pageIndex) {
  int rotation = 0;
  if (pageIndex >= 0 && static_cast<size_t>(pageIndex) < gDoc.pages.size()) rotation = gDoc.pages[pageIndex].rotation;
  return MakePageScreenFrame(GetPageRect(layout, pageIndex), rotation);
}

FloatRect ScreenRectToPage(const PageScreenFrame& frame, const D2D1_RECT_F& rect) {
  D2D1_RECT_F page = D2D1::RectF(frame.x0, frame.y0, frame.x1, frame.y1);
  float ax, ay, bx, by;
  ScreenToPagePoint(page, frame.rotation, rect.left, rect.top, ax, ay);
  ScreenToPagePoint(page, frame.rotation, rect.right, rect.bottom, bx, by);
  // Rotation can exchange which corner holds the smaller fraction, so the corners are sorted
  // again.
  return FloatRect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

void PagePointAt(const PageLayout& layout, int pageIndex, int x, int y, float& fx, float& fy) {
  PageScreenFrame f = GetPageScreenFrame(layout, pageIndex);
  ScreenToPagePoint(D2D1::RectF(f.x0, f.y0, f.x1, f.y1), f.rotation, static_cast<float>(x), static_cast<float>(y), fx,
                    fy);
  // A point off the page lands on its nearest edge.
  fx = std::clamp(fx, 0.0f, 1.0f);
  fy = std::clamp(fy, 0.0f, 1.0f);
}
