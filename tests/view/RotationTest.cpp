// Page fractions to screen and back for the four quarter turns.
#include <gtest/gtest.h>

#include "view/PageGeometry.h"

// Works on a page area whose sides differ and a point whose two fractions differ, so a swapped
// axis or a missing 1 - u gives another number. For one turn, x is 100 + (1 - 0.1) * 200 = 280 and
// y is 50 + 0.25 * 400 = 150.
TEST(Rotation, PointsMapAsTheTurnsSay) {
  const D2D1_RECT_F rect = D2D1::RectF(100, 50, 300, 450);  // 200 x 400
  struct Case {
    int turns;
    float x, y;  // where page fraction (0.25, 0.1) lands
  };
  const Case cases[] = {{0, 100 + 50, 50 + 40},    // (u, v)
                        {1, 100 + 180, 50 + 100},  // (1 - v, u)
                        {2, 100 + 150, 50 + 360},  // (1 - u, 1 - v)
                        {3, 100 + 20, 50 + 300},   // (v, 1 - u)
                        {5, 100 + 180, 50 + 100}}; // turns are taken modulo 4
  for (const Case& c : cases) {
    float x, y;
    PagePointToScreen(rect, c.turns, 0.25f, 0.1f, x, y);
    EXPECT_FLOAT_EQ(x, c.x) << c.turns;
    EXPECT_FLOAT_EQ(y, c.y) << c.turns;
  }
}

TEST(Rotation, RoundTripsForEveryTurn) {
  const D2D1_RECT_F rect = D2D1::RectF(10, 20, 610, 870);
  // The last point lies outside the page, so neither direction may clamp fractions to 0..1 or the
  // round trip fails.
  const float points[][2] = {{0, 0}, {1, 1}, {0.3f, 0.7f}, {0.99f, 0.01f}, {-0.2f, 1.5f}};
  for (int t = 0; t < 4; ++t) {
    for (const auto& p : points) {
      float x, y, u, v;
      PagePointToScreen(rect, t, p[0], p[1], x, y);
      ScreenToPagePoint(rect, t, x, y, u, v);
      EXPECT_NEAR(u, p[0], 1e-5) << t;
      EXPECT_NEAR(v, p[1], 1e-5) << t;
    }
  }
}

TEST(Rotation, RectanglesTakeTheExtentOfBothCorners) {
  const D2D1_RECT_F rect = D2D1::RectF(0, 0, 100, 200);
  const FloatRect r{0.1f, 0.2f, 0.5f, 0.3f};
  // The corner (0.1, 0.2) lands at (80, 20) and (0.5, 0.3) at (70, 100), so the left and right
  // edges must be put in order after the turn.
  D2D1_RECT_F s = PageRectToScreen(rect, 1, r);  // (1 - y, x)
  EXPECT_FLOAT_EQ(s.left, 70);
  EXPECT_FLOAT_EQ(s.right, 80);
  EXPECT_FLOAT_EQ(s.top, 20);
  EXPECT_FLOAT_EQ(s.bottom, 100);
  for (int t = 0; t < 4; ++t) {
    D2D1_RECT_F q = PageRectToScreen(rect, t, r);
    EXPECT_LE(q.left, q.right);
    EXPECT_LE(q.top, q.bottom);
  }
}

TEST(Rotation, UnturnedRectSwapsSidesForOddTurns) {
  const D2D1_RECT_F rect = D2D1::RectF(100, 100, 300, 200);
  // The 200 x 100 area becomes 100 x 200 about the same centre, (200, 150).
  D2D1_RECT_F u = UnturnedRect(rect, 1);
  EXPECT_FLOAT_EQ(u.left, 150);
  EXPECT_FLOAT_EQ(u.right, 250);
  EXPECT_FLOAT_EQ(u.top, 50);
  EXPECT_FLOAT_EQ(u.bottom, 250);
  // A half turn keeps the sides, so the rectangle comes back as it was.
  D2D1_RECT_F e = UnturnedRect(rect, 2);
  EXPECT_FLOAT_EQ(e.left, 100);
  EXPECT_FLOAT_EQ(e.bottom, 200);
}
