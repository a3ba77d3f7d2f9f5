/*
 * Turns view state into page and thumbnail geometry, and points back into page indices, insertion
 * places, scroll targets and zoom. LayoutPagesFor builds the tops, heights and column offsets that
 * the page functions read; ThumbLayoutFor does the same for the strip and the sheet. Layouts are
 * in unscrolled client coordinates, with the top bar's height already included, so hit tests add
 * the scroll and PageRectFor subtracts it. A layout fits only the geometry and aspects it was
 * built from, which is why ZoomAtFor builds one before and one after the change.
 */
#include "view/PageLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSidePanel = 188;
constexpr float kFitSingle = 940;
constexpr float kFitTwoUp = 620;
constexpr float kMargin = 28;
constexpr float kGap = 14;
constexpr float kEndSpace = 20;
constexpr float kMinPageWidth = 60;

}  // namespace

// At scale 1.5, two tabs and a markup bar over a document with pages give (46 + 30 + 32 + 42) *
// 1.5 = 225.
float TopBarHeightFor(float scale, int tabCount, bool markupBar, bool hasPages) {
  float h = kToolbarRowHeight + kMenuBarHeight;
  if (tabCount >= 2) h += kTabStripHeight;
  if (markupBar && hasPages) h += kMarkupBarHeight;
  return h * scale;
}

void LayoutAreasFor(ViewMode mode, float width, float height, float topBar, float scale,
                    D2D1_RECT_F& content, ThumbArea& strip, ThumbArea& sheet) {
  // Zero in the other modes leaves the strip without width, so no point passes its hit test.
  float side = (mode == ViewMode::Thumbnails || mode == ViewMode::Toc) ? kSidePanel * scale : 0;
  sheet.left = 0;
  sheet.top = topBar;
  sheet.right = width;
  sheet.bottom = height;
  strip.left = 0;
  strip.top = topBar;
  strip.right = side;
  strip.bottom = height;
  content = D2D1::RectF(mode == ViewMode::Sheet ? width : side, topBar, width, height);
}

float DefaultPageWidthFor(const ViewGeometry& g) {
  float s = g.scale;
  // A view 800 px wide at scale 1 leaves 744: a single page gets 744, a two-up page min(620, 365)
  // = 365. In a very narrow view this goes negative; LayoutPagesFor applies the lower limit.
  float avail = (g.content.right - g.content.left) - 2 * kMargin * s;
  if (!g.twoUp) return std::min(kFitSingle * s, avail);
  return std::min(kFitTwoUp * s, (avail - kGap * s) / 2);
}

float ShownAspect(const PageItem& page, float learned) {
  float a = learned > 0 ? learned : page.aspect;
  // An odd number of quarter turns swaps width and height, so 0.5 becomes 2. The test for a > 0
  // avoids dividing by zero.
  if (((page.rotation + page.thumbTurns) & 1) != 0 && a > 0) a = 1.0f / a;
  return a;
}

PageLayout LayoutPagesFor(const std::vector<float>& aspects, const ViewGeometry& g) {
  float s = g.scale;
  PageLayout L;
  L.pageWidth = std::max(static_cast<float>(g.zoom * DefaultPageWidthFor(g)), kMinPageWidth * s);
  L.margin = kMargin * s;
  L.gap = kGap * s;
  size_t n = aspects.size();
  L.tops.resize(n);
  L.heights.resize(n);
  L.xOffsets.resize(n);
  float y = g.content.top + kEndSpace * s;
  for (size_t i = 0; i < n; ++i) {
    // The height is the width divided by the aspect, so this floor prevents division by zero and
    // keeps a page at most 20 times as high as it is wide.
    float a = std::max(aspects[i], 0.05f);
    // std::max returns its first argument when the comparison with NaN fails, so a NaN gets
    // through the line above.
    if (!(a == a)) a = 0.05f;  // not a number
    L.heights[i] = L.pageWidth / a;
    if (!g.twoUp) {
      L.tops[i] = y;
      L.xOffsets[i] = 0;
      y += L.heights[i] + L.gap;
    } else if (i % 2 == 0) {
      L.tops[i] = y;
      L.xOffsets[i] = 0;
      // y normally waits for the right page, whose height may decide the row's; a last page
      // without a partner has to advance it itself.
      if (i + 1 == n) y += L.heights[i] + L.gap;
    } else {
      // Copied, not recomputed: FirstPageReaching and RowHeight recognise a row by exactly equal
      // tops.
      L.tops[i] = L.tops[i - 1];
      L.xOffsets[i] = L.pageWidth + L.gap;
      // The taller page sets the row: top 20 with heights 400 and 500 puts the next row at 20 +
      // 500 + 14 = 534.
      y = L.tops[i - 1] + std::max(L.heights[i], L.heights[i - 1]) + L.gap;
    }
  }
  // The loop leaves y one gap below the last row, so that gap comes off before the end space is
  // added.
  L.totalHeight = y - L.gap + kEndSpace * s;
  L.totalWidth = 2 * L.margin + L.pageWidth;
  // A lone page in two-up mode keeps the width of one page and is therefore centred by itself.
  if (g.twoUp && n > 1) L.totalWidth = 2 * L.margin + 2 * L.pageWidth + L.gap;
  return L;
}

int FirstPageReaching(const PageLayout& layout, double y) {
  const auto above = std::upper_bound(layout.tops.begin(), layout.tops.end(), y,
                                      [](double v, float top) { return v < static_cast<double>(top); });
  // The last page whose top is at or above y, or -1 when there is none. In two-up mode that is the
  // right page, so the loop below steps back: tops 20, 20, 534, 534 and y = 600 give 3, then 2. An
  // empty layout returns 0, so callers must check the index.
  int i = static_cast<int>(above - layout.tops.begin()) - 1;
  if (i < 0) return 0;
  while (i > 0 && layout.tops[i - 1] == layout.tops[i]) --i;
  return i;
}

float PageLeftFor(const PageLayout& layout, int i, const ViewGeometry& g) {
  float cw = g.content.right - g.content.left;
  // Centres the block without its margins; once that would leave less than the margin, the row
  // starts at the margin and scrollX moves it.
  float rowLeft = std::max((cw - (layout.totalWidth - 2 * layout.margin)) / 2, layout.margin) + g.content.left -
                  static_cast<float>(g.scrollX);
  float off = (i >= 0 && static_cast<size_t>(i) < layout.xOffsets.size()) ? layout.xOffsets[i] : 0;
  return rowLeft + off;
}

D2D1_RECT_F PageRectFor(const PageLayout& layout, int i, const ViewGeometry& g) {
  if (i < 0 || static_cast<size_t>(i) >= layout.tops.size()) return D2D1::RectF(0, 0, 0, 0);
  float left = PageLeftFor(layout, i, g);
  float top = layout.tops[i] - static_cast<float>(g.scrollY);
  return D2D1::RectF(left, top, left + layout.pageWidth, top + layout.heights[i]);
}

int PageAtPointFor(const PageLayout& layout, const ViewGeometry& g, float x, float y) {
  // Written as a negated conjunction so that a NaN coordinate is rejected too.
  if (!(x >= g.content.left && x < g.content.right && y >= g.content.top && y < g.content.bottom)) return -1;
  double docY = y + g.scrollY;
  // Starts at the row's first page so both pages of a pair are tried. The first top below the
  // point ends the search, which also covers points above the first row and in the gaps.
  for (size_t i = static_cast<size_t>(FirstPageReaching(layout, docY)); i < layout.tops.size(); ++i) {
    if (layout.tops[i] > docY) break;
    if (docY < layout.tops[i] + layout.heights[i]) {
      float left = PageLeftFor(layout, static_cast<int>(i), g);
      if (left <= x && x <= left + layout.pageWidth) return static_cast<int>(i);
    }
  }
  return -1;
}

double MaxScrollYFor(const PageLayout& layout, const ViewGeometry& g) {
  // totalHeight is measured from the client's top, not the view's, so the view's bottom is
  // subtracted and not its height: 1500 with a bottom of 876 allows 624.
  return std::max(0.0, static_cast<double>(layout.totalHeight) - g.content.bottom);
}

double ScrollTargetForSpot(const PageLayout& layout, const ViewGeometry& g, int i, const JumpSpot& spot) {
  if (i < 0 || static_cast<size_t>(i) >= layout.tops.size() || static_cast<size_t>(i) >= layout.heights.size())
    return 0;
  const double point = static_cast<double>(layout.tops[i]) + static_cast<double>(spot.down) * layout.heights[i];
  // Solves for the scroll that shows the point at the wanted height. A page at 1000, 800 high,
  // with down 0.5 gives 1400; in a view from 100 to 900 with viewFraction 0.5 and offset 12, the
  // target is 1400 - 100 - 400 - 12 = 888.
  const double t = point - g.content.top - static_cast<double>(spot.viewFraction) * (g.content.bottom - g.content.top) -
                   static_cast<double>(spot.offset) * g.scale;
  return std::clamp(t, 0.0, MaxScrollYFor(layout, g));
}

double ScrollTargetForPage(const PageLayout& layout, const ViewGeometry& g, int i) {
  return ScrollTargetForSpot(layout, g, i, JumpSpot{});
}

ThumbLayout ThumbLayoutFor(const ThumbArea& area, int pageCount, float scale) {
  float s = scale;
  float w = area.right - area.left;
  float cell = area.cellSize * s;
  ThumbLayout L;
  if (area.oneColumn) {
    L.columns = 1;
    L.columnGap = 0;
    L.rowGap = 8 * s;
    L.cellWidth = cell;
    L.cellHeight = cell + 28 * s;
    L.originX = std::round((w - cell) / 2 + area.left);
    L.originY = area.top + 14 * s;
  } else {
    L.rowGap = 18 * s;
    L.columnGap = 26 * s;
    L.cellWidth = cell;
    L.cellHeight = cell + 30 * s;
    // n cells have only n - 1 gaps, so one gap is added to the width before dividing by cell plus
    // gap. A width of 1000 with 104 px cells gives (1000 - 64 + 26) / 130, so 7 columns.
    int n = static_cast<int>((w - 2 * 32 * s + L.columnGap) / (cell + L.columnGap));
    L.columns = n >= 2 ? n : 1;
    float gaps = L.columns > 1 ? (L.columns - 1) * L.columnGap : 0;
    L.originX = std::round((w - (gaps + L.columns * cell)) / 2 + area.left);
    L.originY = area.top + 24 * s;
  }
  // Rounds up, so a partly filled last row counts: 10 pages in 7 columns make 2 rows.
  int rows = pageCount > 0 ? (pageCount + L.columns - 1) / L.columns : 0;
  L.totalHeight = L.originY + rows * (L.cellHeight + L.rowGap);
  return L;
}

int ThumbPageAtFor(const ThumbLayout& layout, const ThumbArea& area, int pageCount, float x, float y) {
  if (!(x >= area.left && x < area.right && y >= area.top && y < area.bottom)) return -1;
  double yy = y + area.shownScroll;
  double stepX = layout.cellWidth + layout.columnGap, stepY = layout.cellHeight + layout.rowGap;
  // A default ThumbLayout has zero steps, which must not reach the divisions below.
  if (stepX <= 0 || stepY <= 0) return -1;
  double fx = x - layout.originX, fy = yy - layout.originY;
  if (fx < 0 || fy < 0) return -1;
  int col = static_cast<int>(std::floor(fx / stepX));
  int row = static_cast<int>(std::floor(fy / stepY));
  if (col >= layout.columns) return -1;
  // What remains within the step tells the cell from the gap after it; a point in a gap hits no
  // page.
  if (fx - col * stepX >= layout.cellWidth || fy - row * stepY >= layout.cellHeight) return -1;
  long long k = static_cast<long long>(row) * layout.columns + col;
  // Rejects the unfilled places at the end of the last row.
  return k < pageCount ? static_cast<int>(k) : -1;
}

int ThumbInsertIndexFor(const ThumbLayout& layout, const ThumbArea& area, int pageCount, float x, float y) {
  int n = pageCount;
  if (n <= 0) return 0;
  double stepY = layout.cellHeight + layout.rowGap;
  double yy = y + area.shownScroll - layout.originY;
  if (layout.columns <= 1) {
    // The index changes halfway through each step: with a step of 140, an offset of 69 inserts
    // before the first page and 70 after it.
    int k = static_cast<int>(std::floor((yy + stepY / 2) / stepY));
    return std::clamp(k, 0, n);
  }
  int lastRow = (n + layout.columns - 1) / layout.columns - 1;
  // Rows change in the middle of the gap between them, and points beyond either end use the
  // nearest row.
  int row = std::clamp(static_cast<int>(std::floor((yy + layout.rowGap / 2) / stepY)), 0, lastRow);
  double stepX = layout.cellWidth + layout.columnGap;
  int col = static_cast<int>(std::floor((x - layout.originX + layout.columnGap / 2 + layout.cellWidth / 2) / stepX));
  // The column may equal the column count: that is the place after the row's last cell, the same
  // index as the start of the next row.
  col = std::clamp(col, 0, layout.columns);
  return std::min(row * layout.columns + col, n);
}

double MaxThumbScrollFor(const ThumbLayout& layout, const ThumbArea& area, float scale) {
  return std::max(0.0, static_cast<double>(24 * scale + layout.totalHeight - area.bottom));
}

double ThumbScrollTargetFor(const ThumbLayout& layout, const ThumbArea& area, int i, float scale) {
  // Works from the target, not the shown scroll, and moves it only as far as needed; a cell
  // already inside the margins leaves it alone apart from the final clamp.
  double target = area.targetScroll;
  double y = static_cast<double>(i / std::max(layout.columns, 1)) * (layout.cellHeight + layout.rowGap) + layout.originY;
  double margin = 8 * scale;
  if (y - target < area.top + margin) {
    target = y - (area.top + margin);
  } else if (y + layout.cellHeight - target > area.bottom - margin) {
    target = y + layout.cellHeight - (area.bottom - margin);
  }
  return std::clamp(target, 0.0, MaxThumbScrollFor(layout, area, scale));
}

double ZoomBaseFor(const PageItem* current, float shownAspect, float fitWidth, float scale) {
  if (!current) return 1;
  // Area times aspect is the width squared, so this gives the width as shown whichever way the
  // page is turned: 612 x 792 pt gives 612 upright and 792 on its side.
  double shownWidthPt = std::sqrt(static_cast<double>(current->widthPt) * current->heightPt * shownAspect);
  double w = static_cast<float>(shownWidthPt * 96.0 / 72.0) * scale;
  if (w > 1 && fitWidth > 1) return fitWidth / w;
  return 1;
}

namespace {

// Where a document point (unscrolled, down the view) lies in the layout: the row it lies in or
// below (its first page), and how far below that row's top; with the row's height.
struct RowSpot {
  // Stays -1 for a point above the first page or a layout without pages.
  int page = -1;
  double below = 0;
  double rowHeight = 0;
};

double RowHeight(const PageLayout& layout, int first) {
  double h = 0;
  for (size_t i = static_cast<size_t>(first); i < layout.tops.size() && layout.tops[i] == layout.tops[first]; ++i)
    h = std::max(h, static_cast<double>(layout.heights[i]));
  return h;
}

RowSpot SpotAt(const PageLayout& layout, double y) {
  RowSpot spot;
  if (layout.tops.empty() || y < layout.tops[0]) return spot;
  spot.page = FirstPageReaching(layout, y);
  spot.below = y - layout.tops[spot.page];
  spot.rowHeight = RowHeight(layout, spot.page);
  return spot;
}

// The same spot in another layout of the same pages: a point on a page stays at the same fraction
// of its row's height, a point in the gap below a row stays as far below it (the gaps do not grow
// with the zoom), and a point above the first page stays where it is.
double SpotIn(const PageLayout& layout, const RowSpot& spot, double y) {
  if (spot.page < 0 || static_cast<size_t>(spot.page) >= layout.tops.size()) return y;
  const double top = layout.tops[spot.page], height = RowHeight(layout, spot.page);
  // 200 px down a row of 400 becomes 400 px down a row of 800, while 410, in the gap, becomes 810
  // by the line below.
  if (spot.below <= spot.rowHeight && spot.rowHeight > 0) return top + spot.below / spot.rowHeight * height;
  return top + height + (spot.below - spot.rowHeight);
}

// Across a row: a point on a page stays at the same fraction of its width, a point in the gap
// between two pages or beside the row as far from the nearest page's edge.
double AcrossIn(double x, float widthBefore, float widthAfter, float gap, bool twoPages) {
  const double wb = widthBefore, wa = widthAfter;
  if (x < 0 || wb <= 0) return x;
  // x counts from the row's left edge. With widths 300 and 600 and a gap of 14, 150 becomes 300,
  // 307 in the gap becomes 607, and 464 on the right page becomes 914.
  if (x <= wb) return x / wb * wa;
  if (!twoPages) return wa + (x - wb);
  if (x < wb + gap) return wa + (x - wb);
  if (x <= 2 * wb + gap) return wa + gap + (x - wb - gap) / wb * wa;
  return 2 * wa + gap + (x - 2 * wb - gap);
}

}  // namespace

bool ZoomAtFor(const std::vector<float>& aspects, double base, double factor, float px, float py,
               ViewGeometry& g) {
  double old = g.zoom;
  // Zoom times base is the shown percentage, so the limits are divided by base: a base of 1.25
  // allows zooms from 0.2 to 4.
  double wanted = std::clamp(old * factor, 0.25 / base, 5.0 / base);
  if (wanted == old || !(wanted == wanted)) return false;
  PageLayout before = LayoutPagesFor(aspects, g);
  // The spot under the point, by the page it lies on: scaling the distance from the first page
  // would scale the fixed gaps between the pages too, thousands of them above a late page.
  const RowSpot spot = SpotAt(before, g.scrollY + py);
  float cw = g.content.right - g.content.left;
  double rowLeft = std::max((cw - (before.totalWidth - 2 * before.margin)) / 2, before.margin) + g.content.left -
                   g.scrollX;
  // Changed only now, because the old layout, spot and rowLeft depend on the old zoom, and the new
  // layout reads the zoom from g.
  g.zoom = wanted;
  PageLayout after = LayoutPagesFor(aspects, g);
  const double sy = SpotIn(after, spot, g.scrollY + py) - py;
  g.scrollY = std::clamp(sy, 0.0, MaxScrollYFor(after, g));
  double m = after.totalWidth - cw;
  if (m > 0) {
    const bool twoPages = g.twoUp && aspects.size() > 1;
    // When the block is wider than the view, its row starts at the margin less scrollX; this
    // solves that for the scrollX that keeps the spot under px.
    double x = AcrossIn(px - rowLeft, before.pageWidth, after.pageWidth, after.gap, twoPages) -
               (px - g.content.left - after.margin);
    g.scrollX = std::clamp(x, 0.0, m);
  } else {
    g.scrollX = 0;
  }
  return true;
}
