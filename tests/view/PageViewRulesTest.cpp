// Scroll easing, the current page, the scroll bar and the wheel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "view/FrameWake.h"
#include "view/PageViewRules.h"
#include "view/ThumbnailPanel.h"
#include "view/ViewInput.h"

TEST(PageViewRules, ScrollEasesAndSnaps) {
  double shown = 0;
  EXPECT_TRUE(StepScroll(shown, 600, 16, false));
  EXPECT_NEAR(shown, 600 * (1 - std::exp(-16.0 / 55)), 1e-9);  // about a quarter of the way
  EXPECT_FALSE(StepScroll(shown, 600, 16, true));
  EXPECT_EQ(shown, 600);
  shown = 599.8;
  EXPECT_FALSE(StepScroll(shown, 600, 16, false));  // closer than 0.3 px
  EXPECT_EQ(shown, 600);
}

TEST(PageViewRules, CurrentPage) {
  PageLayout L;
  L.tops = {100, 100, 900, 900, 1700, 1700};
  L.heights.assign(6, 780);
  EXPECT_EQ(DecideCurrentPage(L, 50, false, 0, -1, 6), 0);     // above every page
  EXPECT_EQ(DecideCurrentPage(L, 1000, false, 0, -1, 6), 3);   // single column reads the last top
  EXPECT_EQ(DecideCurrentPage(L, 1800, true, 0, -1, 6), 4);    // the left page of a pair
  EXPECT_EQ(DecideCurrentPage(L, 1800, true, 5, -1, 6), 5);    // unless the right one was current
  EXPECT_EQ(DecideCurrentPage(L, 1800, true, 0, 2, 6), 2);     // a jump in progress wins
  EXPECT_EQ(DecideCurrentPage(L, 1800, true, 0, 9, 6), 5);     // clamped to the list
  EXPECT_EQ(DecideCurrentPage(L, 1800, true, 0, -1, 0), 0);
}

TEST(PageViewRules, ScrollBar) {
  float y = 0, len = 0;
  ScrollBarThumb(100, 500, 400, 0, 1, y, len);
  EXPECT_FLOAT_EQ(len, 200);  // 400 * 400 / 800
  EXPECT_FLOAT_EQ(y, 100);
  ScrollBarThumb(100, 500, 400, 400, 1, y, len);
  EXPECT_FLOAT_EQ(y, 300);
  ScrollBarThumb(100, 500, 100000, 0, 1.5f, y, len);
  EXPECT_FLOAT_EQ(len, 54);  // at least 36 px
  double shown = 0;
  EXPECT_TRUE(StepScrollBar(shown, 0, 100));
  EXPECT_DOUBLE_EQ(shown, 0.4);
  EXPECT_TRUE(StepScrollBar(shown, 1000, 1000));  // a second after the scroll it fades out
  EXPECT_DOUBLE_EQ(shown, 0);
  EXPECT_FALSE(StepScrollBar(shown, 5000, 16));
}

TEST(PageViewRules, Wheel) {
  WheelContext w;
  w.delta = 120;
  w.scale = 2;
  w.inPageView = true;
  WheelDecision d = DecideWheel(w);
  EXPECT_EQ(d.action, WheelAction::ScrollViewY);
  EXPECT_DOUBLE_EQ(d.amount, -200);
  w.shift = true;
  d = DecideWheel(w);
  EXPECT_EQ(d.action, WheelAction::ScrollViewX);
  EXPECT_DOUBLE_EQ(d.amount, -180);
  w.ctrl = true;
  w.delta = 60;  // half a notch
  d = DecideWheel(w);
  EXPECT_EQ(d.action, WheelAction::Zoom);
  EXPECT_DOUBLE_EQ(d.factor, std::pow(1.1, 0.5));
  w.sheet = true;
  w.delta = -120;
  d = DecideWheel(w);
  EXPECT_EQ(d.action, WheelAction::ScaleSheet);
  EXPECT_DOUBLE_EQ(d.factor, 1 / 1.12);
  WheelContext list;
  list.delta = -240;
  list.overPageList = true;
  list.inPageView = true;
  d = DecideWheel(list);
  EXPECT_EQ(d.action, WheelAction::ScrollPageList);
  EXPECT_DOUBLE_EQ(d.amount, 180);
  EXPECT_EQ(DecideWheel(WheelContext{}).action, WheelAction::RepaintOnly);
}

TEST(ThumbnailTiles, TurnedPagesFitTheCell) {
  TileFit upright = FitTurnedPage(0.5f, 0, 100);
  EXPECT_FLOAT_EQ(upright.h, 100);
  EXPECT_FLOAT_EQ(upright.w, 50);
  TileFit landscape = FitTurnedPage(2.0f, 90, 100);  // turned: fits by its height
  EXPECT_NEAR(landscape.h, 50, 1e-3);
  EXPECT_NEAR(landscape.bw, 50, 1e-3);
  EXPECT_NEAR(landscape.bh, 100, 1e-3);
}

namespace {

ViewGeometry Client(float width, float height, bool twoUp = false, float scale = 1) {
  ViewGeometry g;
  g.content = D2D1::RectF(188 * scale, 76 * scale, width, height);  // the strip at the left
  g.scale = scale;
  g.twoUp = twoUp;
  return g;
}

// The page a frame calls current for the geometry and scroll.
int CurrentAfter(const std::vector<float>& aspects, const ViewGeometry& g, int current = -1) {
  PageLayout L = LayoutPagesFor(aspects, g);
  return DecideCurrentPage(L, ReadingProbe(g, g.scrollY), g.twoUp, current, -1, static_cast<int>(aspects.size()));
}

}  // namespace

TEST(PageViewRules, ReadingPlaceIsTheRowAtTheProbe) {
  PageLayout L;
  L.tops = {20, 20, 820, 820, 1620};
  L.heights = {780, 700, 780, 780, 500};
  L.totalHeight = 2140;
  EXPECT_EQ(ReadingPlaceAt(PageLayout{}, 100).page, -1);
  ReadingPlace p = ReadingPlaceAt(L, 420);
  EXPECT_EQ(p.page, 0);  // the left page of the row
  EXPECT_DOUBLE_EQ(p.fraction, 0.5);
  p = ReadingPlaceAt(L, 1610);  // in the gap below the second row
  EXPECT_EQ(p.page, 2);
  EXPECT_NEAR(p.fraction, 790.0 / 800, 1e-12);
  p = ReadingPlaceAt(L, 1880);  // the last row reaches to the end of the layout
  EXPECT_EQ(p.page, 4);
  EXPECT_DOUBLE_EQ(p.fraction, 0.5);
  EXPECT_LT(ReadingPlaceAt(L, 10).fraction, 0);  // above the first page
}

TEST(PageViewRules, ResizingKeepsThePageBeingRead) {
  const std::vector<float> letter(12, 612.0f / 792);
  struct Case {
    const char* what;
    ViewGeometry before, after;
    int page;  // the page scrolled to before the change
  };
  const Case cases[] = {
      {"enlarged", Client(1112, 733), Client(1392, 873), 4},
      {"shrunk", Client(1112, 733), Client(892, 573), 7},
      {"shrunk near the end", Client(1112, 733), Client(892, 573), 11},
      {"taller only", Client(1112, 600), Client(1112, 950), 6},
      {"to two pages a row", Client(1392, 873), Client(1392, 873, true), 5},
      {"from two pages a row, the right one read", Client(1392, 873, true), Client(1112, 733), 9},
      {"from two pages a row, the left one read", Client(1392, 873, true), Client(1112, 733), 6},
      {"a new scale", Client(1112, 733), Client(1668, 1100, false, 1.5f), 3},
  };
  for (const Case& c : cases) {
    ViewGeometry before = c.before;
    before.scrollY = ScrollTargetForPage(LayoutPagesFor(letter, before), before, c.page);
    int current = CurrentAfter(letter, before, c.page);
    ASSERT_EQ(current, c.page) << c.what;
    ViewGeometry after = c.after;
    after.scrollY = before.scrollY;
    int drifted = CurrentAfter(letter, after, current);  // the old fault: the same offset
    after.scrollY = ScrollKeepingPlace(letter, before, after, current);
    EXPECT_EQ(CurrentAfter(letter, after, current), c.page) << c.what << " (the same offset shows " << drifted << ")";
    EXPECT_GE(after.scrollY, 0) << c.what;
    EXPECT_LE(after.scrollY, MaxScrollYFor(LayoutPagesFor(letter, after), after)) << c.what;
  }
  // The probe keeps its place inside the page, not just the page.
  ViewGeometry before = Client(1112, 733), after = Client(1392, 873);
  before.scrollY = 3000;
  after.scrollY = ScrollKeepingPlace(letter, before, after, 3);
  PageLayout a = LayoutPagesFor(letter, before), b = LayoutPagesFor(letter, after);
  ReadingPlace was = ReadingPlaceAt(a, ReadingProbe(before, before.scrollY));
  ReadingPlace now = ReadingPlaceAt(b, ReadingProbe(after, after.scrollY));
  EXPECT_EQ(now.page, was.page);
  EXPECT_NEAR(now.fraction, was.fraction, 1e-6);
  // Nothing to keep: an empty document.
  EXPECT_EQ(ScrollKeepingPlace({}, before, after, 0), 0);
}

TEST(PageViewRules, WhatMovesTheLayoutUnderTheReader) {
  ViewGeometry g = Client(1112, 733);
  struct Case {
    const char* what;
    std::function<void(ViewGeometry&)> change;
    bool moved;
  };
  const Case cases[] = {
      {"scrolled", [](ViewGeometry& v) { v.scrollY = 500, v.scrollX = 20; }, false},
      {"narrower", [](ViewGeometry& v) { v.content.right = 1000; }, true},
      {"lower", [](ViewGeometry& v) { v.content.bottom = 900; }, true},
      {"the markup bar appeared", [](ViewGeometry& v) { v.content.top = 118; }, true},
      {"the strip closed", [](ViewGeometry& v) { v.content.left = 0; }, true},
      {"a new scale", [](ViewGeometry& v) { v.scale = 1.25f; }, true},
      {"two pages a row", [](ViewGeometry& v) { v.twoUp = true; }, true},
      {"zoomed", [](ViewGeometry& v) { v.zoom = 1.5; }, false},
      {"zoomed and narrower", [](ViewGeometry& v) { v.zoom = 1.5, v.content.right = 1000; }, false},
  };
  for (const Case& c : cases) {
    ViewGeometry after = g;
    c.change(after);
    EXPECT_EQ(LayoutMovedUnderTheReader(g, after), c.moved) << c.what;
  }
}

// A jump's page stays the anchor of the view until something else moves it.
TEST(PageViewRules, AJumpKeepsItsPageUntilTheViewIsMovedOtherwise) {
  struct Case {
    const char* what;
    int pending, last;
    double target, lastTarget;
    bool zoomed;
    int kept;
  };
  const Case cases[] = {
      {"a jump runs", 7, -1, 900, 0, false, 7},
      {"a new jump replaces the old one", 3, 7, 200, 900, false, 3},
      {"arrived, nothing moved", -1, 7, 900, 900, false, 7},
      {"scrolled since", -1, 7, 960, 900, false, -1},
      {"zoomed since", -1, 7, 900, 900, true, -1},
      {"no jump", -1, -1, 900, 900, false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeptJumpPage(c.pending, c.last, c.target, c.lastTarget, c.zoomed), c.kept) << c.what;
}

// Page sizes learned from bitmaps (a little taller than the file says) keep the reader's place.
TEST(PageViewRules, NewPageSizesKeepThePlaceBeingRead) {
  ViewGeometry g = Client(1112, 733);
  const std::vector<float> file(40, 595.0f / 842.0f);
  std::vector<float> learned = file;
  for (size_t i = 0; i < 30; ++i) learned[i] = 283.0f / 400.0f;  // thumbnails of the first 30 pages
  ViewGeometry before = g;
  before.scrollY = ScrollTargetForPage(LayoutPagesFor(file, before), before, 32);
  ViewGeometry after = g;
  after.scrollY = ScrollKeepingPlace(file, learned, before, after, 32);
  PageLayout a = LayoutPagesFor(file, before), b = LayoutPagesFor(learned, after);
  ReadingPlace was = ReadingPlaceAt(a, ReadingProbe(before, before.scrollY));
  ReadingPlace now = ReadingPlaceAt(b, ReadingProbe(after, after.scrollY));
  EXPECT_EQ(now.page, was.page);
  EXPECT_NEAR(now.fraction, was.fraction, 1e-6);
  // The same offset would have shown page 32's top elsewhere: the sizes moved it.
  EXPECT_GT(std::fabs((b.tops[32] - before.scrollY) - (a.tops[32] - before.scrollY)), 20);
}

// The frame for a fade that falls due later is never asked for before its time.
TEST(PageViewRules, AFrameAskedForLaterComesNoSooner) {
  EXPECT_EQ(FrameWakeDelayMs(1000, 0), 1001u);
  EXPECT_EQ(FrameWakeDelayMs(1000, 999.2), 2u);
  EXPECT_EQ(FrameWakeDelayMs(1000, 1000), 1u);
  EXPECT_EQ(FrameWakeDelayMs(1000, 5000), 1u);  // already due
}

// The frame that brings the scroll bar all the way in or out asks for no other.
TEST(PageViewRules, AScrollBarAtItsPlaceAsksForNoMoreFrames) {
  double shown = 0.96;
  EXPECT_TRUE(StepScrollBar(shown, 100, 16));
  EXPECT_EQ(shown, 1.0);
  EXPECT_FALSE(ScrollBarFading(shown, 100));
  EXPECT_TRUE(ScrollBarFading(0.5, 100));
  EXPECT_TRUE(ScrollBarFading(1.0, 1000));  // the fade is due
  EXPECT_FALSE(ScrollBarFading(0.0, 1500));
}

// A search hit's spot on its page: the hit's top 35 % down the view, laid out with the sizes of
// the file or with sizes learned later; by default a jump shows the page's top 12 px down.
TEST(PageViewRules, AJumpSpotPutsItsPointWhereItBelongs) {
  ViewGeometry g = Client(1112, 733, false, 1.25f);
  const std::vector<float> file(40, 595.0f / 842.0f);
  std::vector<float> learned = file;
  for (size_t i = 0; i < 30; ++i) learned[i] = 283.0f / 400.0f;
  JumpSpot hit;
  hit.down = 696.0f / 842.0f;
  hit.viewFraction = 0.35f;
  hit.offset = 0;
  const double row = g.content.top + 0.35 * (g.content.bottom - g.content.top);
  for (const std::vector<float>* aspects : std::vector<const std::vector<float>*>{&file, &learned}) {
    PageLayout L = LayoutPagesFor(*aspects, g);
    double scroll = ScrollTargetForSpot(L, g, 28, hit);
    EXPECT_NEAR(L.tops[28] + hit.down * L.heights[28] - scroll, row, 0.01);
    EXPECT_EQ(ScrollTargetForSpot(L, g, 28, JumpSpot{}), ScrollTargetForPage(L, g, 28));
    EXPECT_NEAR(L.tops[28] - ScrollTargetForPage(L, g, 28), g.content.top + 12 * 1.25, 1e-3);
    EXPECT_EQ(ScrollTargetForSpot(L, g, 39, hit), MaxScrollYFor(L, g));  // the last page: clamped
  }
}
