/*
 * Decides what goes into a page's mark layer, whether the layer is worth having, where it is
 * placed and how much of it is drawn in one frame. MarksForLayer picks the marks as indices, which
 * the fingerprint and the worth test then read from the same list. ChooseMarkLayerOffset is asked
 * before drawing, and NoteMarkLayerDrawn records the outcome for the next frame. Nothing is stored
 * here: what lasts between frames is in the caller's MarkLayerPlace.
 */
#include "view/MarkLayerRules.h"

#include <algorithm>
#include <cmath>

#include "shell/Fingerprint.h"


// The indices keep the list's order and hold only until `marks` changes. The active mark is left
// out whatever its kind, the edited one only if it is a text box.
std::vector<size_t> MarksForLayer(const std::vector<MarkupObject>& marks, const MarkLayerInputs& in) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < marks.size(); ++i) {
    const MarkupObject& m = marks[i];
    if (m.pageId != in.pageId || m.rects.empty()) continue;
    if (m.kind == MarkupKind::Highlight && !in.highlightsInLayer) continue;
    if (m.kind == MarkupKind::FreeText && m.id == in.editingMark) continue;
    if (m.id == in.activeMark) continue;
    chosen.push_back(i);
  }
  return chosen;
}

// Equal fingerprints make ChooseMarkLayerOffset treat the marks as unchanged, so a field that
// alters their look has to be hashed here. The offset is left out because it is compared
// separately; editingMark counts through `chosen`.
uint64_t MarkLayerFingerprint(const std::vector<MarkupObject>& marks, const std::vector<size_t>& chosen,
                              const MarkLayerInputs& in) {
  Fingerprint h;
  h.Value(in.pageId);
  h.Value(in.highlightsInLayer);
  h.Value(in.night);
  h.Value(in.scale);
  h.Value(in.activeMark);
  h.Value(chosen.size());
  for (size_t i : chosen) {
    const MarkupObject& m = marks[i];
    h.Value(m.kind);
    h.Value(m.id);
    // The count goes in before the items, so that values cannot pass from one list to the next
    // unnoticed.
    h.Value(m.points.size());
    for (const auto& p : m.points) {
      h.Value(p.first);
      h.Value(p.second);
    }
    h.Value(m.rects.size());
    for (const FloatRect& r : m.rects) {
      h.Value(r.x0);
      h.Value(r.y0);
      h.Value(r.x1);
      h.Value(r.y1);
    }
    h.Value(m.strokeWidth);
    h.Value(m.rotation);
    h.Text(m.text);
    h.Value(m.textSize);
    h.Bytes(m.color, sizeof m.color);
    h.Text(m.imagePath);
    h.Value(m.filled);
  }
  return h.h;
}

bool MarkLayerWanted(const std::vector<MarkupObject>& marks, const std::vector<size_t>& chosen) {
  if (chosen.size() >= kMarkLayerMinMarks) return true;
  // A few marks can still be costly: characters, points and rectangles are added up as one weight.
  size_t weight = 0;
  for (size_t i : chosen) {
    const MarkupObject& m = marks[i];
    weight += m.text.size() + m.points.size() + m.rects.size();
  }
  return weight >= kMarkLayerMinWeight;
}

bool MarkLayerSizeAllowed(int widthPx, int heightPx) {
  if (widthPx <= 0 || heightPx <= 0 || widthPx > 4096 || heightPx > 4096) return false;
  // Both limits apply: 4096 by 1536 is exactly the allowed area, while 4096 by 1537 is refused.
  return static_cast<int64_t>(widthPx) * heightPx <= 6LL * 1024 * 1024;
}

MarkLayerOffset ChooseMarkLayerOffset(const MarkLayerPlace& place, uint64_t fingerprint, MarkLayerOffset now) {
  // While the wanted offset keeps changing, unchanged marks stay at the offset they were drawn at.
  // Drawn at A and now wanted at B, they stay at A; if the next frame wants B again, movement has
  // stopped and B is returned.
  const bool sameMarks = place.drawn && place.fingerprint == fingerprint;
  const bool moving = place.asked && !(place.askedAt == now);
  if (sameMarks && moving && !(place.drawnAt == now)) return place.drawnAt;
  return now;
}

void NoteMarkLayerDrawn(MarkLayerPlace& place, uint64_t fingerprint, MarkLayerOffset used, MarkLayerOffset now) {
  place.drawn = true;
  place.fingerprint = fingerprint;
  // `used` and `now` are kept apart: with `used` stored as askedAt, a layer resting away from its
  // drawn offset would look as if it were moving for good.
  place.drawnAt = used;
  place.asked = true;
  place.askedAt = now;
}

size_t MarkLayerStepsNow(const std::vector<size_t>& costs, size_t done, size_t frameCost, bool standIn) {
  if (done >= costs.size()) return 0;
  // With nothing to show in its place, the layer has to be finished in this frame, whatever it
  // costs.
  if (!standIn) return costs.size() - done;
  size_t n = 0, spent = frameCost;
  while (done + n < costs.size()) {
    const size_t c = costs[done + n];
    // A step dearer than the whole budget is still taken when nothing has been spent, or drawing
    // would never get past it. Were the budget 10, costs 4, 5 and 3 would give two steps.
    if (spent + c > kMarkLayerCostPerFrame && !(spent == 0 && n == 0)) break;
    spent += c;
    ++n;
  }
  return n;
}

size_t MarkStepCost(const MarkupObject& m, size_t first, size_t last, float frameWidth, float frameHeight) {
  switch (m.kind) {
    case MarkupKind::FreeText: return 3;
    case MarkupKind::Note: return 4;
    case MarkupKind::Ink: break;
    default: return 1;
  }
  // Stroke width is a share of the frame's height, points are shares of its width and height; a
  // stroke counts as at least one pixel wide.
  const float sw = std::max(frameHeight * m.strokeWidth, 1.0f);
  last = std::min(last, m.points.empty() ? 0 : m.points.size() - 1);
  double length = 0;
  for (size_t i = first; i < last; ++i) {
    const double dx = (m.points[i + 1].first - m.points[i].first) * frameWidth;
    const double dy = (m.points[i + 1].second - m.points[i].second) * frameHeight;
    length += std::sqrt(dx * dx + dy * dy);
  }
  // Length times width, plus one square of the width per point. Two segments of 30 pixels at width
  // 2 give 60 * 2 + 3 * 4 = 132.
  const double pixels = length * sw + static_cast<double>(last >= first ? last - first + 1 : 0) * sw * sw;
  return std::max<size_t>(1, static_cast<size_t>(std::ceil(pixels / kStrokePixelsPerCost)));
}

std::vector<MarkLayerArea> MarkLayerParts(int w, int h, float shownLeft, float shownTop, float shownRight,
                                          float shownBottom) {
  const MarkLayerArea whole{0, 0, std::max(w, 0), std::max(h, 0)};
  auto clampTo = [](float v, int hi) {
    if (!(v > 0)) return 0;  // also NaN
    // Compared before the cast, since converting a float too large for an int is undefined.
    return v >= static_cast<float>(hi) ? hi : static_cast<int>(v);
  };
  // Rounded outwards, so pixels shown only in part belong to the shown area.
  const MarkLayerArea shown{clampTo(std::floor(shownLeft), whole.right), clampTo(std::floor(shownTop), whole.bottom),
                           clampTo(std::ceil(shownRight), whole.right), clampTo(std::ceil(shownBottom), whole.bottom)};
  if (shown.left >= shown.right || shown.top >= shown.bottom || shown == whole) return {whole};
  std::vector<MarkLayerArea> parts{shown};
  auto add = [&parts](const MarkLayerArea& a) {
    if (a.left < a.right && a.top < a.bottom) parts.push_back(a);
  };
  // The strips above and below take the full width, those at the sides only the shown height, so
  // the parts cover the layer without overlap. In 100 by 200 with 10, 50, 60, 120 shown, the left
  // strip is 0, 50, 10, 120.
  add({0, 0, whole.right, shown.top});
  add({0, shown.bottom, whole.right, whole.bottom});
  add({0, shown.top, shown.left, shown.bottom});
  add({shown.right, shown.top, whole.right, shown.bottom});
  return parts;
}

bool MarkLayerAreaWithin(const MarkLayerArea& inner, const MarkLayerArea& outer) {
  // An empty area needs nothing drawn, so it lies within any other, even an empty one.
  if (inner.left >= inner.right || inner.top >= inner.bottom) return true;
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
