// The plain rules of the page list's mouse: selecting with click, Shift and Ctrl, the rubber band,
// moving selected pages to an insertion index, and where the insertion bar is drawn.
#pragma once

#include <d2d1.h>

#include <cstdint>
#include <set>
#include <vector>

#include "view/PageLayout.h"

// The page ids with the selected ones moved, in list order, before insertion index `dropIndex`
// (0..count, counted in the list as it is).
std::vector<int32_t> MoveSelectedPages(const std::vector<int32_t>& ids, const std::set<int32_t>& selected,
                                       int dropIndex);

// The selection and anchor after a press on page `index` (ids in list order).
struct PageSelection {
  std::set<int32_t> selected;
  int32_t anchor = -1;
};
// Without `add` the selection is emptied first; then pages min(a, b)..max(a, b) are added.
void SelectRange(PageSelection& s, const std::vector<int32_t>& ids, int a, int b, bool add);
// Shift with an anchor still in the list selects the range from it (added to the selection with
// Ctrl); Ctrl flips the page and makes it the anchor; a plain press on an unselected page selects
// only it. A plain press on a selected page changes nothing (the release narrows it).
void PressPage(PageSelection& s, const std::vector<int32_t>& ids, int index, bool ctrl, bool shift);

// The square tile of page i (its label does not count), content coordinates.
D2D1_RECT_F TileSquare(const ThumbLayout& layout, int i);
// Strict overlap of a tile with a band given by two corners in any order.
bool BandTouchesTile(const D2D1_RECT_F& band, const D2D1_RECT_F& tile);
// The band's selection: the base plus every page whose tile the band overlaps.
std::set<int32_t> BandSelection(const std::set<int32_t>& base, const std::vector<int32_t>& ids,
                                const ThumbLayout& layout, const D2D1_RECT_F& band);

// The insertion bar for index d on screen (scroll already taken off); one column gives a
// horizontal bar between cells, a grid a vertical bar before cell d (or after the last cell of the
// previous row when d starts a row).
D2D1_RECT_F InsertionBarRect(const ThumbLayout& layout, int d, double shownScroll, float s);

// The scroll step of the automatic scroll while pages or a band are dragged near an edge.
double AutoScrollStep(float top, float bottom, float y, double dtMs, float s);
