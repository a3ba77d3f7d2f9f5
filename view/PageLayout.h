// Where things are in the window: the view areas of each view mode, the continuous page layout
// (one column or two pages side by side), the thumbnail strip and contact-sheet grids, hit tests,
// scroll targets and zoom. Pure geometry over plain records; ViewLayout.h applies it to the
// window's view state.
#pragma once

#include <d2d1.h>

#include <cstdint>
#include <vector>

#include "view/DocumentRecords.h"

enum class ViewMode : int32_t {
  Thumbnails = 0,  // thumbnail strip at the left and the page view
  Content = 1,     // page view alone
  Sheet = 2,       // contact sheet: a grid of thumbnails filling the window
  Toc = 3,         // outline panel at the left and the page view
};

// A scrolled grid of thumbnails: the strip at the left, or the contact sheet.
struct ThumbArea {
  float left = 0, top = 0, right = 0, bottom = 0;
  double shownScroll = 0;
  double targetScroll = 0;
  float cellSize = 104;  // at 96 dpi
  bool oneColumn = true;
};

struct PageLayout {
  float pageWidth = 0;
  float margin = 0;               // side margin, 28 px at 96 dpi
  float gap = 0;                  // gap between pages, 14 px at 96 dpi
  std::vector<float> tops;        // top of each page in unscrolled client coordinates
  std::vector<float> heights;     // height of each page
  std::vector<float> xOffsets;    // 0, or pageWidth + gap for the right page of a two-up row
  float totalHeight = 0;          // bottom of the last row + 20 px, in the same coordinates as tops
  float totalWidth = 0;           // page block width with its margins
};

struct ThumbLayout {
  float cellWidth = 0, cellHeight = 0;  // tile, and tile plus label
  float columnGap = 0, rowGap = 0;
  float originX = 0, originY = 0;
  int32_t columns = 1;
  float totalHeight = 0;  // unscrolled client coordinates
};

// The view state a page layout depends on, gathered for one computation.
struct ViewGeometry {
  D2D1_RECT_F content{0, 0, 0, 0};  // the page view's rectangle
  float scale = 1;                  // window dpi / 96
  double zoom = 1;                  // page width relative to the fit width
  bool twoUp = false;
  double scrollX = 0;               // horizontal scroll as shown
  double scrollY = 0;               // vertical scroll as shown
};

// The bands of the top bar, top to bottom, in pixels at 96 dpi: the title row with the main
// toolbar, the menu bar, the tab strip (with at least two tabs) and the markup bar (while it shows
// on a document with pages).
constexpr float kToolbarRowHeight = 46;
constexpr float kMenuBarHeight = 30;
constexpr float kTabStripHeight = 32;
constexpr float kMarkupBarHeight = 42;

// The height of the top bar: the toolbar row and the menu bar, the tab strip with at least two
// tabs, the markup bar while it shows on a document with pages.
float TopBarHeightFor(float scale, int tabCount, bool markupBar, bool hasPages);

// The page view, the strip and the sheet areas for a client size. The strip is 188 px wide in
// Thumbnails and Toc modes and empty otherwise; in Sheet mode the page view is empty (its left is
// the client width).
void LayoutAreasFor(ViewMode mode, float width, float height, float topBar, float scale,
                    D2D1_RECT_F& content, ThumbArea& strip, ThumbArea& sheet);

// The fit width: single min(940, avail); two-up min(620, (avail - 14) / 2) with avail the content
// width less both margins.
float DefaultPageWidthFor(const ViewGeometry& g);

// The aspect a page is shown with: the learned aspect (when learned > 0) or the page's own,
// inverted when rotation + thumbTurns is odd.
float ShownAspect(const PageItem& page, float learned);

// aspects: the shown aspect of each page in list order.
PageLayout LayoutPagesFor(const std::vector<float>& aspects, const ViewGeometry& g);

// The first page whose row may reach y (unscrolled coordinates) or below: the first page of the
// last row whose top lies at or above y, or 0 when y lies above the first row. Rows never
// overlap, so no earlier page reaches y. A binary search over the tops.
int FirstPageReaching(const PageLayout& layout, double y);

// Left edge of page i: rows centred, starting at the margin when wider than the view.
float PageLeftFor(const PageLayout& layout, int i, const ViewGeometry& g);
D2D1_RECT_F PageRectFor(const PageLayout& layout, int i, const ViewGeometry& g);

// Index of the page under the point, or -1. The page view includes its left and top edges; a page
// includes all four of its edges.
int PageAtPointFor(const PageLayout& layout, const ViewGeometry& g, float x, float y);

// Largest vertical scroll of the page view: max(0, totalHeight - content bottom).
double MaxScrollYFor(const PageLayout& layout, const ViewGeometry& g);

// How far below the view's top a page jump puts the page's top, in px at 96 dpi.
constexpr float kScrollToPageOffset = 12;

// Where a jump puts its page in the view: the point `down` of the page's height below its top
// (0: the top) lies `viewFraction` of the view's height plus `offset` px (at 96 dpi) below the
// view's top. By default the page's top kScrollToPageOffset below the view's top.
struct JumpSpot {
  float down = 0;
  float viewFraction = 0;
  float offset = kScrollToPageOffset;
};

// Scroll target that puts page i where the spot says, clamped to the scroll range.
double ScrollTargetForSpot(const PageLayout& layout, const ViewGeometry& g, int i, const JumpSpot& spot);

// Scroll target that puts page i 12 px below the view's top, clamped to the scroll range.
double ScrollTargetForPage(const PageLayout& layout, const ViewGeometry& g, int i);

ThumbLayout ThumbLayoutFor(const ThumbArea& area, int pageCount, float scale);

// Page whose cell contains the point (left and top inclusive), or -1.
int ThumbPageAtFor(const ThumbLayout& layout, const ThumbArea& area, int pageCount, float x, float y);

// Where dragged pages would drop: 0 .. pageCount.
int ThumbInsertIndexFor(const ThumbLayout& layout, const ThumbArea& area, int pageCount, float x, float y);

// The area's scroll target after bringing cell i into view (8 px margins), clamped to
// 0 .. max(0, totalHeight + 24 - bottom).
double ThumbScrollTargetFor(const ThumbLayout& layout, const ThumbArea& area, int i, float scale);

// The largest scroll of a thumbnail area: max(0, 24 + totalHeight - bottom).
double MaxThumbScrollFor(const ThumbLayout& layout, const ThumbArea& area, float scale);

// Zoom of 100 % shows one point as 96/72 pixels times the scale. base = fit width / the current
// page's actual-size width (1 without a page or when either width is not above 1).
double ZoomBaseFor(const PageItem* current, float shownAspect, float fitWidth, float scale);

// Zooms by factor about the point (px, py), clamped to 25 % .. 500 %. On a change, g's zoom and
// both scrolls are updated so that the page point under the pointer stays under it (up to the
// fixed gaps between pages) and true is returned; false when the zoom stays as it is.
bool ZoomAtFor(const std::vector<float>& aspects, double base, double factor, float px, float py,
               ViewGeometry& g);
