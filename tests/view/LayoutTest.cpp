// Page layout, view areas, hit tests (pages, thumbnails, the welcome screen's recent rows),
// thumbnail grids and zoom, as pure geometry.
#include <gtest/gtest.h>

#include "view/PageLayout.h"
#include "view/RecentRows.h"

namespace {

// A 1120 x 760 client at 96 dpi with the strip at the left: the page view is 932 pixels wide.
ViewGeometry Geometry(bool twoUp = false, double zoom = 1) {
  ViewGeometry g;
  g.content = D2D1::RectF(188, 76, 1120, 760);
  g.scale = 1;
  g.zoom = zoom;
  g.twoUp = twoUp;
  return g;
}

ThumbArea Sheet(float width) {
  ThumbArea a;
  a.left = 0;
  a.top = 76;
  a.right = width;
  a.bottom = 760;
  a.cellSize = 176;
  a.oneColumn = false;
  return a;
}

}  // namespace

TEST(ViewAreas, EachModeSplitsTheWindow) {
  struct Case {
    ViewMode mode;
    float stripRight;
    float contentLeft;
  };
  const Case cases[] = {{ViewMode::Thumbnails, 188, 188}, {ViewMode::Content, 0, 0}, {ViewMode::Sheet, 0, 1120},
                        {ViewMode::Toc, 188, 188}};
  for (const Case& c : cases) {
    D2D1_RECT_F content;
    ThumbArea strip, sheet;
    LayoutAreasFor(c.mode, 1120, 760, 76, 1, content, strip, sheet);
    EXPECT_EQ(strip.right, c.stripRight) << static_cast<int>(c.mode);
    EXPECT_EQ(content.left, c.contentLeft) << static_cast<int>(c.mode);
    EXPECT_EQ(content.top, 76);
    EXPECT_EQ(content.right, 1120);
    EXPECT_EQ(sheet.right, 1120);
    EXPECT_EQ(sheet.top, 76);
  }
  EXPECT_EQ(TopBarHeightFor(1, 1, false, true), 76);
  EXPECT_EQ(TopBarHeightFor(1.5f, 2, true, true), (76 + 32 + 42) * 1.5f);
  EXPECT_EQ(TopBarHeightFor(1, 1, true, false), 76);  // the markup bar needs pages
}

TEST(PageLayout, SingleColumn) {
  ViewGeometry g = Geometry();
  EXPECT_EQ(DefaultPageWidthFor(g), 876);  // 932 - 2 * 28
  PageLayout L = LayoutPagesFor({0.5f, 1.0f, 2.0f}, g);
  EXPECT_EQ(L.pageWidth, 876);
  ASSERT_EQ(L.tops.size(), 3u);
  EXPECT_EQ(L.tops[0], 96);  // content top + 20
  EXPECT_EQ(L.heights[0], 1752);
  EXPECT_EQ(L.tops[1], 96 + 1752 + 14);
  EXPECT_EQ(L.tops[2], L.tops[1] + 876 + 14);
  EXPECT_EQ(L.totalHeight, L.tops[2] + 438 + 20);
  EXPECT_EQ(L.totalWidth, 932);
  EXPECT_EQ(PageLeftFor(L, 1, g), 216);  // centred: 188 + 28
  // The fit width is capped at 940 on a wide window.
  g.content.right = 188 + 2000;
  EXPECT_EQ(DefaultPageWidthFor(g), 940);
}

TEST(PageLayout, TwoUpWithAnOddCountLeavesTheLastPageAloneAtTheLeft) {
  ViewGeometry g = Geometry(true);
  EXPECT_EQ(DefaultPageWidthFor(g), 431);  // (876 - 14) / 2
  PageLayout L = LayoutPagesFor({0.5f, 1.0f, 1.0f}, g);
  EXPECT_EQ(L.tops[0], L.tops[1]);
  EXPECT_EQ(L.xOffsets[0], 0);
  EXPECT_EQ(L.xOffsets[1], 431 + 14);
  EXPECT_EQ(L.tops[2], L.tops[0] + 862 + 14);  // below the taller page of the first row
  EXPECT_EQ(L.xOffsets[2], 0);
  EXPECT_EQ(L.totalHeight, L.tops[2] + 431 + 20);
  EXPECT_EQ(L.totalWidth, 2 * 28 + 2 * 431 + 14);  // still two pages wide
  EXPECT_EQ(PageLeftFor(L, 2, g), PageLeftFor(L, 0, g));
  // One page alone in two-up is one page wide.
  EXPECT_EQ(LayoutPagesFor({1.0f}, g).totalWidth, 2 * 28 + 431);
}

TEST(PageLayout, EdgeCases) {
  ViewGeometry g = Geometry();
  PageLayout empty = LayoutPagesFor({}, g);
  EXPECT_TRUE(empty.tops.empty());
  PageLayout thin = LayoutPagesFor({0.01f}, g);
  EXPECT_EQ(thin.heights[0], 876 * 20);  // aspect clamped to 0.05
  g.zoom = 0.01;
  EXPECT_EQ(LayoutPagesFor({1.0f}, g).pageWidth, 60);  // minimum page width
  g.zoom = 3;
  PageLayout wide = LayoutPagesFor({1.0f}, g);
  EXPECT_EQ(PageLeftFor(wide, 0, g), 188 + 28);  // wider than the view: starts at the margin
  g.scrollX = 100;
  EXPECT_EQ(PageLeftFor(wide, 0, g), 188 + 28 - 100);
}

// The first page that may reach a height, found by a binary search, is the one a walk from the
// first page would find, in one column and in pairs, above, between and below the pages.
TEST(PageLayout, FirstPageReachingMatchesAWalkOverEveryPage) {
  const std::vector<float> aspects = {0.7f, 1.4f, 0.5f, 0.7f, 2.0f, 0.7f, 0.77f};
  for (bool twoUp : {false, true}) {
    const PageLayout L = LayoutPagesFor(aspects, Geometry(twoUp, 0.4));
    for (double y = 0; y < L.totalHeight + 100; y += 7.5) {
      int walked = 0;
      for (size_t i = 0; i < L.tops.size(); ++i)
        if (L.tops[i] <= y) walked = static_cast<int>(i);
      while (walked > 0 && L.tops[walked - 1] == L.tops[walked]) --walked;
      EXPECT_EQ(FirstPageReaching(L, y), walked) << "two-up " << twoUp << ", y " << y;
      // No page before it reaches y.
      for (int i = 0; i < walked; ++i) EXPECT_LT(L.tops[i] + L.heights[i], y);
    }
  }
  EXPECT_EQ(FirstPageReaching(LayoutPagesFor({}, Geometry()), 500), 0);
}

TEST(PageLayout, ShownAspect) {
  PageItem p;
  p.aspect = 0.5f;
  EXPECT_EQ(ShownAspect(p, 0), 0.5f);
  EXPECT_EQ(ShownAspect(p, 0.8f), 0.8f);  // learned from a bitmap
  p.rotation = 1;
  EXPECT_EQ(ShownAspect(p, 0), 2.0f);
  p.thumbTurns = 3;  // rotation + thumbTurns even
  EXPECT_EQ(ShownAspect(p, 0), 0.5f);
}

TEST(HitTest, PageEdges) {
  ViewGeometry g = Geometry();
  PageLayout L = LayoutPagesFor({1.0f, 1.0f}, g);
  float left = PageLeftFor(L, 0, g), right = left + L.pageWidth;
  struct Case {
    float x, y;
    int page;
  };
  const Case cases[] = {
      {left, 96, 0},             // top-left corner
      {right, 500, 0},           // exactly on the right edge belongs to the page
      {right + 0.5f, 500, -1},   // just outside
      {left - 0.5f, 500, -1},
      {left + 10, 95.5f, -1},    // the space above the first page
      {left + 10, 75.9f, -1},    // above the page view
      {1120, 500, -1},           // the page view's right edge is outside
  };
  for (const Case& c : cases) EXPECT_EQ(PageAtPointFor(L, g, c.x, c.y), c.page) << c.x << "," << c.y;
  g.scrollY = 500;  // page 0 ends at 972 - 500 on screen, page 1 starts 14 below
  EXPECT_EQ(PageAtPointFor(L, g, left + 10, 471.5f), 0);
  EXPECT_EQ(PageAtPointFor(L, g, left + 10, 472), -1);  // the bottom edge is outside
  EXPECT_EQ(PageAtPointFor(L, g, left + 10, 486), 1);
}

TEST(HitTest, ThumbnailCellEdges) {
  ThumbArea strip;
  strip.left = 0;
  strip.top = 76;
  strip.right = 188;
  strip.bottom = 760;
  ThumbLayout L = ThumbLayoutFor(strip, 5, 1);
  EXPECT_EQ(L.columns, 1);
  EXPECT_EQ(L.originX, 42);  // round((188 - 104) / 2)
  EXPECT_EQ(L.originY, 90);
  EXPECT_EQ(L.cellHeight, 132);
  EXPECT_EQ(L.totalHeight, 90 + 5 * 140);
  EXPECT_EQ(ThumbPageAtFor(L, strip, 5, 42, 90), 0);
  EXPECT_EQ(ThumbPageAtFor(L, strip, 5, 42 + 104, 100), -1);  // a cell's right edge is outside
  EXPECT_EQ(ThumbPageAtFor(L, strip, 5, 42 + 103.5f, 100), 0);
  EXPECT_EQ(ThumbPageAtFor(L, strip, 5, 50, 90 + 132 + 2), -1);  // in the gap between rows
  EXPECT_EQ(ThumbPageAtFor(L, strip, 5, 50, 90 + 140), 1);
  strip.shownScroll = 140;
  EXPECT_EQ(ThumbPageAtFor(L, strip, 5, 50, 90), 1);
  EXPECT_EQ(ThumbPageAtFor(L, strip, 5, 50, 759), -1);  // below the last page
}

TEST(ThumbLayout, ContactSheetColumns) {
  ThumbLayout L = ThumbLayoutFor(Sheet(1120), 10, 1);
  EXPECT_EQ(L.columns, 5);  // (1120 - 64 + 26) / 202
  EXPECT_EQ(L.originX, 68);  // round((1120 - (4 * 26 + 5 * 176)) / 2)
  EXPECT_EQ(L.totalHeight, 100 + 2 * (206 + 18));
  ThumbLayout narrow = ThumbLayoutFor(Sheet(150), 10, 1);  // narrower than one cell and margins
  EXPECT_EQ(narrow.columns, 1);
}

TEST(ThumbLayout, InsertIndexStaysInTheList) {
  EXPECT_EQ(ThumbInsertIndexFor(ThumbLayoutFor(Sheet(1120), 0, 1), Sheet(1120), 0, 10, 10), 0);
  ThumbArea sheet = Sheet(1120);
  ThumbLayout L = ThumbLayoutFor(sheet, 7, 1);  // rows of 5: 5 + 2
  float rowStep = L.cellHeight + L.rowGap, colStep = L.cellWidth + L.columnGap;
  struct Case {
    float x, y;
    int index;
  };
  const Case cases[] = {
      {L.originX + 10, L.originY + 10, 0},                       // left half of the first cell
      {L.originX + L.cellWidth - 10, L.originY + 10, 1},         // right half: after it
      {0, L.originY + 10, 0},                                    // left of the first column
      {0, L.originY + rowStep + 10, 5},                          // start of the second row
      {L.originX + colStep + 10, 700, 6},                        // below the last row, column 1
      {L.originX + 4 * colStep + 100, 700, 7},                   // never past the end
      {1119, L.originY + 10, 5},                                 // right of the last column
  };
  for (const Case& c : cases) EXPECT_EQ(ThumbInsertIndexFor(L, sheet, 7, c.x, c.y), c.index) << c.x << "," << c.y;
  ThumbArea strip;
  strip.top = 76;
  strip.right = 188;
  strip.bottom = 760;
  ThumbLayout S = ThumbLayoutFor(strip, 3, 1);
  EXPECT_EQ(ThumbInsertIndexFor(S, strip, 3, 50, S.originY + 10), 0);
  EXPECT_EQ(ThumbInsertIndexFor(S, strip, 3, 50, S.originY + 100), 1);
  EXPECT_EQ(ThumbInsertIndexFor(S, strip, 3, 50, 2000), 3);
}

TEST(Scrolling, PageAndThumbnailTargets) {
  ViewGeometry g = Geometry();
  PageLayout L = LayoutPagesFor({1.0f, 1.0f, 2.0f}, g);
  EXPECT_EQ(ScrollTargetForPage(L, g, 0), 8);  // 96 - 76 - 12
  EXPECT_EQ(ScrollTargetForPage(L, g, 1), 96 + 890 - 76 - 12);
  EXPECT_EQ(ScrollTargetForPage(L, g, 2), MaxScrollYFor(L, g));  // clamped at the end
  ThumbArea strip;
  strip.top = 76;
  strip.right = 188;
  strip.bottom = 760;
  ThumbLayout T = ThumbLayoutFor(strip, 20, 1);
  EXPECT_EQ(ThumbScrollTargetFor(T, strip, 0, 1), 0);
  // Cell 10 starts at 90 + 1400: its bottom is brought 8 pixels above the area's bottom.
  EXPECT_EQ(ThumbScrollTargetFor(T, strip, 10, 1), 90 + 1400 + 132 - (760 - 8));
  strip.targetScroll = 2000;
  EXPECT_EQ(ThumbScrollTargetFor(T, strip, 1, 1), 90 + 140 - 84);  // its top 8 below the area's top
}

TEST(Zoom, ClampsToTwentyFiveAndFiveHundredPercent) {
  PageItem a4;
  a4.widthPt = 595;
  a4.heightPt = 842;
  a4.aspect = 595.0f / 842.0f;
  ViewGeometry g = Geometry();
  double base = ZoomBaseFor(&a4, a4.aspect, DefaultPageWidthFor(g), 1);
  EXPECT_NEAR(base, 876.0 / (595 * 96.0 / 72), 1e-4);
  std::vector<float> aspects{a4.aspect, a4.aspect};

  g.zoom = 5.0 / base;
  EXPECT_FALSE(ZoomAtFor(aspects, base, 1.2, 500, 300, g));  // at 500 % nothing grows
  g.zoom = 4.8 / base;
  EXPECT_TRUE(ZoomAtFor(aspects, base, 1.1, 500, 300, g));
  EXPECT_NEAR(g.zoom * base * 100, 500, 1e-9);
  g.zoom = 0.26 / base;
  EXPECT_TRUE(ZoomAtFor(aspects, base, 0.5, 500, 300, g));
  EXPECT_NEAR(g.zoom * base * 100, 25, 1e-9);
  EXPECT_FALSE(ZoomAtFor(aspects, base, 0.9, 500, 300, g));
  EXPECT_EQ(ZoomBaseFor(nullptr, 1, 876, 1), 1);
}

TEST(Zoom, KeepsThePointUnderThePointer) {
  std::vector<float> aspects{0.5f, 0.5f, 0.5f};
  ViewGeometry g = Geometry();
  g.scrollY = 1000;
  PageLayout before = LayoutPagesFor(aspects, g);
  const float px = 600, py = 400;
  int page = PageAtPointFor(before, g, px, py);
  ASSERT_EQ(page, 0);
  D2D1_RECT_F r = PageRectFor(before, page, g);
  float u = (px - r.left) / (r.right - r.left), v = (py - r.top) / (r.bottom - r.top);

  for (double factor : {1.25, 1.1, 0.8}) {
    ASSERT_TRUE(ZoomAtFor(aspects, 1, factor, px, py, g));
    PageLayout after = LayoutPagesFor(aspects, g);
    D2D1_RECT_F q = PageRectFor(after, page, g);
    EXPECT_NEAR((px - q.left) / (q.right - q.left), u, 1e-4) << factor;
    EXPECT_NEAR((py - q.top) / (q.bottom - q.top), v, 1e-4) << factor;
  }
}

// A long manual of mixed page sizes: zooming in and out at a late page, about the view's centre or
// about the pointer, keeps the same page and the same spot of it under that point, one column or
// two; the fixed gaps between the pages (thousands of them above a late page) do not carry it away.
TEST(Zoom, KeepsTheSpotOfALatePage) {
  std::vector<float> aspects;
  for (int i = 0; i < 2415; ++i)
    aspects.push_back(i % 97 == 5 ? 842.0f / 595 : i % 7 == 3 ? 612.0f / 792 : 595.0f / 842);
  struct Case {
    bool twoUp;
    int page;
    float px, py;  // the view's centre, or the pointer
    std::vector<double> factors;
  };
  const std::vector<double> steps = {1.1, 1.25 / 1.1, 1.1 / 1.25, 1 / 1.1, 0.9, 0.75 / 0.9, 1.5, 4.0, 0.5};
  const Case cases[] = {{false, 2367, 654, 418, steps},
                        {false, 1999, 400, 700, {1.1, 1.1, 1.1, 1 / 1.1, 0.8, 0.8}},
                        {false, 20, 654, 418, steps},
                        {true, 2367, 900, 300, steps}};
  for (const Case& c : cases) {
    ViewGeometry g = Geometry(c.twoUp);
    g.scrollY = ScrollTargetForPage(LayoutPagesFor(aspects, g), g, c.page) + 250;
    PageLayout layout = LayoutPagesFor(aspects, g);
    const int page = PageAtPointFor(layout, g, c.px, c.py);
    ASSERT_GE(page, c.page) << c.page;
    ASSERT_LE(page, c.page + 1) << c.page;
    D2D1_RECT_F r = PageRectFor(layout, page, g);
    float u = (c.px - r.left) / (r.right - r.left);
    const float v = (c.py - r.top) / (r.bottom - r.top);
    for (double factor : c.factors) {
      ASSERT_TRUE(ZoomAtFor(aspects, 1, factor, c.px, c.py, g)) << factor;
      layout = LayoutPagesFor(aspects, g);
      EXPECT_EQ(PageAtPointFor(layout, g, c.px, c.py), page) << "page " << c.page << ", zoom " << g.zoom;
      const D2D1_RECT_F q = PageRectFor(layout, page, g);
      // Across, the spot stays unless the row cannot scroll that far (or, narrower than the view, is
      // centred); the spot under the point from there on is another.
      const double across = layout.totalWidth - (g.content.right - g.content.left);
      if (g.scrollX > 0 && g.scrollX < across) {
        EXPECT_NEAR(q.left + u * (q.right - q.left), c.px, 1.0) << "page " << c.page << ", zoom " << g.zoom;
      } else {
        u = (c.px - q.left) / (q.right - q.left);
      }
      EXPECT_NEAR(q.top + v * (q.bottom - q.top), c.py, 1.0) << "page " << c.page << ", zoom " << g.zoom;
    }
  }
}

TEST(HitTest, RecentRowsOfTheWelcomeScreen) {
  std::vector<RecentRow> rows = {{330, 500, 790, 532, L"a.pdf"}, {330, 534, 790, 566, L"b.pdf"}};
  struct Case {
    float x, y;
    int row;
  };
  const Case cases[] = {{330, 500, 0}, {789.9f, 531.9f, 0}, {790, 510, -1}, {500, 532, -1},  // the 2 px between
                        {500, 534, 1},  {500, 566, -1},      {329, 540, -1}, {500, 100, -1}};
  for (const Case& c : cases) EXPECT_EQ(RecentRowAt(rows, c.x, c.y), c.row) << c.x << ", " << c.y;
  EXPECT_EQ(RecentRowAt({}, 500, 510), -1);
}
