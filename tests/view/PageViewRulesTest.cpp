// Scroll easing, the current page, the scroll bar and the wheel.
#include <gtest/gtest.h>

#include <cmath>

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
