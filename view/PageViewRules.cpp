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
  int cur = 0;
  for (size_t i = 0; i < layout.tops.size(); ++i) {
    if (layout.tops[i] <= probe) cur = static_cast<int>(i);
  }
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

bool StepScrollBar(double& shown, double sinceScrollMs, double dtMs) {
  double wanted = sinceScrollMs < 1000 ? 1.0 : 0.0;
  double before = shown;
  double step = dtMs / 250.0;
  if (shown < wanted) shown = std::min(wanted, shown + step);
  else if (shown > wanted) shown = std::max(wanted, shown - step);
  return shown != before;
}
