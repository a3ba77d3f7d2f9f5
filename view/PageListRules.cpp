/*
 * Pure geometry and selection rules for a page list, working on page ids in list order and keeping
 * no state of their own. PressPage resolves a click and hands Shift ranges to SelectRange, both
 * changing the caller's PageSelection. BandSelection tests the squares from TileSquare against a
 * dragged rectangle, in content coordinates. InsertionBarRect uses the same cell pitch but
 * subtracts the scroll.
 */
#include "view/PageListRules.h"

#include <algorithm>

std::vector<int32_t> MoveSelectedPages(const std::vector<int32_t>& ids, const std::set<int32_t>& selected,
                                       int dropIndex) {
  std::vector<int32_t> moved, rest;
  int below = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (selected.count(ids[i])) {
      moved.push_back(ids[i]);
      if (static_cast<int>(i) < dropIndex) ++below;
    } else {
      rest.push_back(ids[i]);
    }
  }
  // Selected pages ahead of the drop point leave gaps, so the index shrinks by their number: ids 1
  // 2 3 4 5 with 2 and 4 selected, dropped at 4, give p = 2 and 1 3 2 4 5.
  int p = std::clamp(dropIndex - below, 0, static_cast<int>(rest.size()));
  rest.insert(rest.begin() + p, moved.begin(), moved.end());
  return rest;
}

void SelectRange(PageSelection& s, const std::vector<int32_t>& ids, int a, int b, bool add) {
  if (!add) s.selected.clear();
  int from = std::max(std::min(a, b), 0);
  for (int i = from; i <= std::max(a, b) && i < static_cast<int>(ids.size()); ++i) s.selected.insert(ids[i]);
}

void PressPage(PageSelection& s, const std::vector<int32_t>& ids, int index, bool ctrl, bool shift) {
  if (index < 0 || index >= static_cast<int>(ids.size())) return;
  int32_t id = ids[index];
  int anchor = -1;
  if (s.anchor >= 0) {
    // The anchor is kept as an id, so it survives reordering; once that page is gone, Shift has no
    // effect.
    auto it = std::find(ids.begin(), ids.end(), s.anchor);
    if (it != ids.end()) anchor = static_cast<int>(it - ids.begin());
  }
  if (shift && anchor >= 0) {
    // The anchor stays put, so a further Shift press spans from the same page.
    SelectRange(s, ids, anchor, index, ctrl);
  } else if (ctrl) {
    if (!s.selected.erase(id)) s.selected.insert(id);
    s.anchor = id;
  } else if (!s.selected.count(id)) {
    s.selected = {id};
    s.anchor = id;
  }
}

D2D1_RECT_F TileSquare(const ThumbLayout& layout, int i) {
  int cols = std::max(layout.columns, 1);
  float left = (i % cols) * (layout.cellWidth + layout.columnGap) + layout.originX;
  float top = (i / cols) * (layout.cellHeight + layout.rowGap) + layout.originY;
  return D2D1::RectF(left, top, left + layout.cellWidth, top + layout.cellWidth);
}

bool BandTouchesTile(const D2D1_RECT_F& band, const D2D1_RECT_F& tile) {
  float x0 = std::min(band.left, band.right), x1 = std::max(band.left, band.right);
  float y0 = std::min(band.top, band.bottom), y1 = std::max(band.top, band.bottom);
  // Touching edges do not count, but a zero-size band strictly inside a tile does.
  return x1 > tile.left && tile.right > x0 && y1 > tile.top && tile.bottom > y0;
}

std::set<int32_t> BandSelection(const std::set<int32_t>& base, const std::vector<int32_t>& ids,
                                const ThumbLayout& layout, const D2D1_RECT_F& band) {
  std::set<int32_t> result = base;
  for (size_t i = 0; i < ids.size(); ++i)
    if (BandTouchesTile(band, TileSquare(layout, static_cast<int>(i)))) result.insert(ids[i]);
  return result;
}

D2D1_RECT_F InsertionBarRect(const ThumbLayout& layout, int d, double shownScroll, float s) {
  const float cell = layout.cellWidth;
  const float scroll = static_cast<float>(shownScroll);
  int cols = std::max(layout.columns, 1);
  if (cols == 1) {
    float y = (layout.cellHeight + layout.rowGap) * d + layout.originY - layout.rowGap * 0.5f - scroll;
    return D2D1::RectF(layout.originX - 10 * s, y - 1.5f * s, layout.originX + cell + 10 * s, y + 1.5f * s);
  }
  int row = d / cols, column = d % cols;
  // With 4 columns, d = 4 gives row 0, column 4: the bar stands right of the first row's last
  // cell, not at the start of row 1.
  if (d > 0 && d % cols == 0) {
    row = (d - 1) / cols;
    column = cols;
  }
  float x = (cell + layout.columnGap) * column + layout.originX - layout.columnGap * 0.5f;
  float top = (layout.cellHeight + layout.rowGap) * row + layout.originY - scroll;
  return D2D1::RectF(x - 1.5f * s, top, x + 1.5f * s, top + cell);
}

double AutoScrollStep(float top, float bottom, float y, double dtMs, float s) {
  const float edge = 40 * s;
  double d = 0;
  if (top + edge > y)
    d = -(top + edge - y);
  else if (y > bottom - edge)
    d = y - (bottom - edge);
  // At scale 1 with top 0, y = 10 lies 30 into the edge zone, so a 16 ms frame yields -8; the step
  // keeps growing beyond the edge.
  return d * dtMs / 60;
}
