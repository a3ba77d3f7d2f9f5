#include "view/PageViewRules.h"

#include <algorithm>
#include <cmath>

bool StepScroll(double& shown, double target, double dtMs, bool snap) {
  if (snap || std::fabs(shown - target) < 0.3) {
    shown = target;
    return false;
  }
  shown += (target - shown) * (1.0 - std::exp(-dtMs / 55.0));
  return true;
}

int DecideCurrentPage(const PageLayout& layout, double probe, bool twoUp, int current, int pending, int count) {
  if (count <= 0) return 0;
  // The last page whose top lies at or above the probe (the tops never decrease).
  const auto below = std::upper_bound(layout.tops.begin(), layout.tops.end(), probe,
                                      [](double v, float top) { return v < static_cast<double>(top); });
  int cur = std::max(static_cast<int>(below - layout.tops.begin()) - 1, 0);
  if (twoUp && (cur % 2) == 1 && cur != current) cur -= 1;
  if (pending >= 0) cur = pending;
  return std::clamp(cur, 0, count - 1);
}

void ScrollBarThumb(float top, float bottom, double maxY, double scrollY, float scale, float& y, float& length) {
  double h = bottom - top;
  length = static_cast<float>(std::max(h * h / (h + maxY), 36.0 * scale));
  double f = maxY > 0 ? std::clamp(scrollY / maxY, 0.0, 1.0) : 0.0;
  y = static_cast<float>(top + (h - length) * f);
}

bool ScrollBarFading(double shown, double sinceScrollMs) { return shown != (sinceScrollMs < 1000 ? 1.0 : 0.0); }

bool StepScrollBar(double& shown, double sinceScrollMs, double dtMs) {
  double wanted = sinceScrollMs < 1000 ? 1.0 : 0.0;
  double before = shown;
  double step = dtMs / 250.0;
  if (shown < wanted) shown = std::min(wanted, shown + step);
  else if (shown > wanted) shown = std::max(wanted, shown - step);
  return shown != before;
}

namespace {

// From the top of the row of page i to the next row's top, or to the layout's end for the last row.
double RowPitch(const PageLayout& layout, size_t i) {
  for (size_t k = i + 1; k < layout.tops.size(); ++k) {
    if (layout.tops[k] > layout.tops[i]) return static_cast<double>(layout.tops[k]) - layout.tops[i];
  }
  return static_cast<double>(layout.totalHeight) - layout.tops[i];
}

}  // namespace

double ReadingProbe(const ViewGeometry& g, double scrollY) {
  return g.content.top + scrollY + 0.33 * (g.content.bottom - g.content.top);
}

ReadingPlace ReadingPlaceAt(const PageLayout& layout, double probe) {
  ReadingPlace place;
  const size_t n = layout.tops.size();
  if (n == 0) return place;
  size_t i = 0;
  for (size_t k = 0; k < n; ++k) {
    if (layout.tops[k] <= probe) i = k;
  }
  while (i > 0 && layout.tops[i - 1] == layout.tops[i]) --i;  // the left page of a pair
  double pitch = RowPitch(layout, i);
  place.page = static_cast<int>(i);
  place.fraction = pitch > 0 ? std::min((probe - layout.tops[i]) / pitch, 1.0) : 0.0;
  return place;
}

double ScrollKeepingPlace(const std::vector<float>& aspects, const ViewGeometry& before, const ViewGeometry& after,
                          int current) {
  return ScrollKeepingPlace(aspects, aspects, before, after, current);
}

int KeptJumpPage(int pending, int lastJumpPage, double target, double lastTarget, bool zoomChanged) {
  if (pending >= 0) return pending;
  if (zoomChanged || target != lastTarget) return -1;
  return lastJumpPage;
}

double ScrollKeepingPlace(const std::vector<float>& beforeAspects, const std::vector<float>& afterAspects,
                          const ViewGeometry& before, const ViewGeometry& after, int current) {
  PageLayout old = LayoutPagesFor(beforeAspects, before);
  PageLayout now = LayoutPagesFor(afterAspects, after);
  ReadingPlace place = ReadingPlaceAt(old, ReadingProbe(before, before.scrollY));
  double maxY = MaxScrollYFor(now, after);
  if (place.page < 0 || static_cast<size_t>(place.page) >= now.tops.size()) return std::clamp(after.scrollY, 0.0, maxY);
  // A row of the old layout may be split in the new one (two pages side by side, then one): the
  // place is kept in the row that now holds the current page when it was in the old row, else
  // the old row's first page.
  size_t i = static_cast<size_t>(place.page);
  if (current > place.page && static_cast<size_t>(current) < old.tops.size() && old.tops[current] == old.tops[i])
    i = static_cast<size_t>(current);
  while (i > 0 && now.tops[i - 1] == now.tops[i]) --i;
  double pitch = RowPitch(now, i);
  double into = place.fraction * pitch;
  // Keep the probe strictly inside the row, so that rounding never hands it to a neighbour.
  if (place.fraction >= 0 && pitch > 0.002) into = std::clamp(into, 0.001, pitch - 0.001);
  double scroll = now.tops[i] + into - after.content.top - 0.33 * (after.content.bottom - after.content.top);
  return std::clamp(scroll, 0.0, maxY);
}

bool LayoutMovedUnderTheReader(const ViewGeometry& before, const ViewGeometry& after) {
  if (before.zoom != after.zoom) return false;  // a zoom sets its own scroll
  return before.content.left != after.content.left || before.content.top != after.content.top ||
         before.content.right != after.content.right || before.content.bottom != after.content.bottom ||
         before.scale != after.scale || before.twoUp != after.twoUp;
}
