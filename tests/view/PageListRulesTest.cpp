// The page list's plain rules: moving selected pages to an insertion index, selecting with click,
// Shift and Ctrl, the rubber band's overlap, the insertion bar in a grid, the fit of a turned page
// in its tile, the recent files the welcome screen lists and the name of copied pages' file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/DocumentCommands.h"
#include "commands/PageTransfer.h"
#include "view/PageLayout.h"
#include "view/PageListRules.h"
#include "view/RecentFileCheck.h"
#include "view/RecentRows.h"
#include "view/ThumbnailPanel.h"

TEST(PageListRules, MoveSelectedPages) {
  const std::vector<int32_t> five{1, 2, 3, 4, 5};
  struct Case {
    std::set<int32_t> selected;
    int drop;
    std::vector<int32_t> expected;
  } cases[] = {
      {{2, 3}, 5, {1, 4, 5, 2, 3}},
      {{2, 3}, 2, {1, 2, 3, 4, 5}},  // their own place: no change
      {{2, 3}, 1, {1, 2, 3, 4, 5}},
      {{3}, 0, {3, 1, 2, 4, 5}},
      {{1, 5}, 3, {2, 3, 1, 5, 4}},
      {{5}, 99, {1, 2, 3, 4, 5}},  // clamped to the end
      {{}, 0, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(MoveSelectedPages(five, c.selected, c.drop), c.expected) << c.drop;
}

TEST(PageListRules, PressSelection) {
  const std::vector<int32_t> ids{10, 11, 12, 13, 14};
  PageSelection s;
  PressPage(s, ids, 1, false, false);  // plain press: only that page, anchor there
  EXPECT_EQ(s.selected, (std::set<int32_t>{11}));
  EXPECT_EQ(s.anchor, 11);
  PressPage(s, ids, 3, false, true);  // Shift: range from the anchor, anchor stays
  EXPECT_EQ(s.selected, (std::set<int32_t>{11, 12, 13}));
  EXPECT_EQ(s.anchor, 11);
  PressPage(s, ids, 2, false, false);  // plain press on a selected page: unchanged until release
  EXPECT_EQ(s.selected, (std::set<int32_t>{11, 12, 13}));
  PressPage(s, ids, 2, true, false);  // Ctrl on a selected page: off, and the new anchor
  EXPECT_EQ(s.selected, (std::set<int32_t>{11, 13}));
  EXPECT_EQ(s.anchor, 12);
  PressPage(s, ids, 4, true, true);  // Ctrl+Shift: the range is added
  EXPECT_EQ(s.selected, (std::set<int32_t>{11, 12, 13, 14}));
  s.anchor = 99;                     // an anchor no longer in the list
  PressPage(s, ids, 0, false, true);  // Shift without a valid anchor acts as a plain press
  EXPECT_EQ(s.selected, (std::set<int32_t>{10}));
  EXPECT_EQ(s.anchor, 10);
}

namespace {

ThumbLayout Grid(int columns) {
  ThumbLayout l;
  l.cellWidth = 100;
  l.cellHeight = 130;
  l.columnGap = 20;
  l.rowGap = 10;
  l.originX = 50;
  l.originY = 60;
  l.columns = columns;
  return l;
}

}  // namespace

TEST(PageListRules, RubberBandOverlap) {
  ThumbLayout l = Grid(4);  // tile 0 spans x 50..150, y 60..160; its label band reaches y 190
  const std::vector<int32_t> ids{1, 2, 3, 4, 5, 6};
  struct Case {
    D2D1_RECT_F band;
    std::set<int32_t> expected;
  } cases[] = {
      {D2D1::RectF(10, 10, 51, 61), {1}},        // one pixel inside the first tile
      {D2D1::RectF(10, 10, 50, 61), {}},         // touching its left edge only: strict
      {D2D1::RectF(60, 165, 140, 185), {}},      // only the label under the tile
      {D2D1::RectF(160, 300, 60, 100), {1, 5}},  // corners in any order, two rows
      {D2D1::RectF(0, 0, 1000, 1000), {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) EXPECT_EQ(BandSelection({}, ids, l, c.band), c.expected);
  EXPECT_EQ(BandSelection({6}, ids, l, D2D1::RectF(10, 10, 51, 61)), (std::set<int32_t>{1, 6}));
}

TEST(PageListRules, InsertionBarInAGrid) {
  ThumbLayout l = Grid(4);
  // Index 4 goes after the fourth cell of the first row, not before the first of the second.
  D2D1_RECT_F r = InsertionBarRect(l, 4, 0, 1);
  EXPECT_FLOAT_EQ((r.left + r.right) / 2, 4 * 120 + 50 - 10);
  EXPECT_FLOAT_EQ(r.top, 60);
  EXPECT_FLOAT_EQ(r.bottom, 160);
  r = InsertionBarRect(l, 0, 0, 1);
  EXPECT_FLOAT_EQ((r.left + r.right) / 2, 40);
  EXPECT_FLOAT_EQ(r.top, 60);
  r = InsertionBarRect(l, 5, 30, 1);  // second row, second column, scrolled by 30
  EXPECT_FLOAT_EQ((r.left + r.right) / 2, 120 + 50 - 10);
  EXPECT_FLOAT_EQ(r.top, 140 + 60 - 30);
  EXPECT_FLOAT_EQ(r.right - r.left, 3);
  ThumbLayout strip = Grid(1);
  r = InsertionBarRect(strip, 2, 0, 2);  // one column: a bar between rows, 3 px high at scale 2
  EXPECT_FLOAT_EQ((r.top + r.bottom) / 2, 2 * 140 + 60 - 5);
  EXPECT_FLOAT_EQ(r.left, 50 - 20);
  EXPECT_FLOAT_EQ(r.right, 150 + 20);
}

TEST(PageListRules, AutoScrollNearEdges) {
  EXPECT_DOUBLE_EQ(AutoScrollStep(100, 500, 300, 16, 1), 0);
  EXPECT_DOUBLE_EQ(AutoScrollStep(100, 500, 110, 60, 1), -30);  // 30 px into the top band
  EXPECT_DOUBLE_EQ(AutoScrollStep(100, 500, 480, 30, 1), 10);   // 20 px into the bottom band, half a step
}

TEST(PageListRules, TurnedPageFitsItsTile) {
  TileFit f = FitTurnedPage(2, 90, 100);  // landscape turned upright: half a cell wide, a full cell high
  EXPECT_NEAR(f.w, 100, 1e-3);
  EXPECT_NEAR(f.h, 50, 1e-3);
  EXPECT_NEAR(f.bw, 50, 1e-3);
  EXPECT_NEAR(f.bh, 100, 1e-3);
  f = FitTurnedPage(0.5f, 0, 100);
  EXPECT_NEAR(f.bw, 50, 1e-3);
  EXPECT_NEAR(f.bh, 100, 1e-3);
  f = FitTurnedPage(1, 45, 100);  // a square at 45 degrees: its diagonal fits the cell
  EXPECT_NEAR(f.bw, 100, 1e-3);
  EXPECT_NEAR(f.w, 100 / 1.41421356f, 1e-2);
}

TEST(PageListRules, TileAnimationStep) {
  bool more = false;
  ThumbTile tile;
  StepTile(tile, 10, 20, 270, 16, false, &more);  // a new tile is placed at once, fading in
  EXPECT_TRUE(tile.placed);
  EXPECT_FLOAT_EQ(tile.x, 10);
  EXPECT_FLOAT_EQ(tile.y, 20);
  EXPECT_FLOAT_EQ(tile.shownAngle, 270);
  EXPECT_NEAR(tile.fade, 16.0 / 250, 1e-6);
  EXPECT_TRUE(more);
  struct Case {
    float fromY, toY;
    double dt;
    bool snap;
    float expectedY;
  } cases[] = {
      {20, 120, 55, false, 20 + 100 * (1 - std::exp(-1.0f))},  // one time constant: 63 % of the way
      {20, 20.25f, 16, false, 20.25f},                          // within 0.3 px: snaps
      {20, 500, 16, true, 500},                                 // a snapped frame jumps
  };
  for (const Case& c : cases) {
    ThumbTile t = tile;
    t.fade = 1;
    t.y = c.fromY;
    more = false;
    StepTile(t, 10, c.toY, 270, c.dt, c.snap, &more);
    EXPECT_NEAR(t.y, c.expectedY, 1e-3) << c.toY;
  }
  // A right turn from 270 goes on to 360, never back through 0; four turns end at a whole turn.
  ThumbTile turning = tile;
  StepTile(turning, 10, 20, 0, 16, false, &more);
  EXPECT_FLOAT_EQ(turning.targetAngle, 360);
  EXPECT_GT(turning.shownAngle, 270);
  for (int i = 0; i < 200; ++i) StepTile(turning, 10, 20, 0, 16, false, &more);
  EXPECT_FLOAT_EQ(turning.shownAngle, 360);
  more = false;
  turning.fade = 1;
  StepTile(turning, 10, 20, 0, 16, false, &more);
  EXPECT_FALSE(more) << "a still tile asks for no frame";
}

// The rows a frame steps and draws: every page whose cell reaches into the area is among them, and
// a long document gives no more of them than a short one.
TEST(PageListRules, ThumbIndicesOnScreenCoverTheCellsShown) {
  struct Case {
    const char* what;
    ThumbArea area;
    int pages;
  } cases[] = {
      {"strip", {0, 80, 120, 760, 0, 0, 104, true}, 10000},
      {"strip scrolled", {0, 80, 120, 760, 51234.5, 0, 104, true}, 10000},
      {"strip scrolled past its end", {0, 80, 120, 760, 9e9, 0, 104, true}, 10000},
      {"sheet", {0, 80, 1120, 760, 0, 0, 176, false}, 10000},
      {"sheet scrolled", {0, 80, 1120, 760, 77777, 0, 176, false}, 10000},
      {"short sheet", {0, 80, 1120, 760, 0, 0, 176, false}, 5},
      {"no pages", {0, 80, 1120, 760, 0, 0, 176, false}, 0},
  };
  for (const Case& c : cases) {
    const ThumbLayout layout = ThumbLayoutFor(c.area, c.pages, 1.5f);
    int first = 0, last = -1;
    ThumbIndicesOnScreen(layout, c.area, c.pages, c.area.shownScroll, first, last);
    const int cols = std::max(layout.columns, 1);
    const double pitch = layout.cellHeight + layout.rowGap;
    for (int i = 0; i < c.pages; ++i) {
      const double y = (i / cols) * pitch + layout.originY - c.area.shownScroll;
      const bool shows = y <= c.area.bottom && c.area.top <= y + layout.cellHeight;
      ASSERT_TRUE(!shows || (i >= first && i <= last)) << c.what << ": page " << i << " shows but is not stepped";
    }
    const int rowsShown = static_cast<int>((c.area.bottom - c.area.top) / pitch) + 1;
    EXPECT_LE(last - first + 1, cols * (rowsShown + 4)) << c.what;
  }
}

TEST(PageListRules, RecentFilesAndSplitting) {
  std::vector<std::wstring> entries{L"C:\\a.pdf", L"\\\\server\\share\\b.pdf", L"C:\\gone.pdf", L"",
                                    L"C:\\c.pdf", L"C:\\d.pdf", L"C:\\e.pdf", L"C:\\f.pdf"};
  int asked = 0;
  auto exists = [&](const std::wstring& p) {
    ++asked;
    EXPECT_NE(p.compare(0, 2, L"\\\\"), 0) << "a network path is not looked at";
    return p != L"C:\\gone.pdf";
  };
  std::vector<std::wstring> shown = PickRecentFiles(entries, exists);
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"C:\\a.pdf", L"\\\\server\\share\\b.pdf", L"C:\\c.pdf",
                                              L"C:\\d.pdf", L"C:\\e.pdf"}));
  EXPECT_EQ(asked, 5);
  std::wstring name, folder;
  SplitRecentPath(L"C:\\docs/sub\\x.pdf", &name, &folder);
  EXPECT_EQ(name, L"x.pdf");
  EXPECT_EQ(folder, L"C:\\docs/sub");
  SplitRecentPath(L"plain.pdf", &name, &folder);
  EXPECT_EQ(name, L"plain.pdf");
  EXPECT_EQ(folder, L"");
}

TEST(PageListRules, PagesFileNamePasteIndexAndTabCommandLine) {
  EXPECT_EQ(PagesFileName(L"report", 5, 5), L"report.pdf");
  EXPECT_EQ(PagesFileName(L"report", 1, 5), L"report（1 页）.pdf");
  EXPECT_EQ(PasteInsertIndex(0, {}, 0), -1);
  EXPECT_EQ(PasteInsertIndex(6, {1, 4}, 0), 5);  // pages 2 and 5 selected: after page 5
  EXPECT_EQ(PasteInsertIndex(6, {}, 9), 6);      // the current page clamped
  EXPECT_EQ(TabWindowCommandLine(L"C:\\T\\Tessaro.exe", reinterpret_cast<HWND>(static_cast<UINT_PTR>(4242)),
                                 {L"C:\\a b.pdf", L"D:\\c.pdf"}),
            L"\"C:\\T\\Tessaro.exe\" --tab-of 4242 \"C:\\a b.pdf\" \"D:\\c.pdf\"");
}
