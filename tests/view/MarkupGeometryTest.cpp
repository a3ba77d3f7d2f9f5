// The plain geometry of marks on screen: which mark a press hits (precedence, tolerances, the
// selected mark's handle), screen rectangles to page fractions on pages in all four rotations,
// moving and resizing, strokes too small to keep, highlight lines, text boxes fitted with a
// measurer of the test's own, notes, image stamps and the watermark's tiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "view/MarkupGeometry.h"
#include "view/PageGeometry.h"

namespace {

MarkupObject Mark(int32_t id, MarkupKind kind, FloatRect r, int32_t pageId = 1) {
  MarkupObject m;
  m.id = id;
  m.kind = kind;
  m.pageId = pageId;
  m.rects = {r};
  return m;
}

// A page 600 x 800 pixels on screen at (100, 100), upright.
PageScreenFrame Upright() { return MakePageScreenFrame(D2D1::RectF(100, 100, 700, 900), 0); }

// The screen point of a page point.
D2D1_POINT_2F At(const PageScreenFrame& f, float u, float v) {
  float x = 0, y = 0;
  PagePointToScreen(FrameRect(f), f.rotation, u, v, x, y);
  return D2D1::Point2F(x, y);
}

TEST(MarkupGeometry, PressFindsTheTopMarkWithinItsTolerance) {
  const std::vector<MarkupObject> marks = {
      Mark(1, MarkupKind::Rectangle, {0.1f, 0.1f, 0.3f, 0.3f}),
      Mark(2, MarkupKind::Highlight, {0.5f, 0.5f, 0.6f, 0.52f}),
      Mark(3, MarkupKind::Ellipse, {0.2f, 0.2f, 0.4f, 0.4f}),  // made later: on top of 1
      Mark(4, MarkupKind::Ink, {0.7f, 0.7f, 0.8f, 0.8f}, 2),   // another page
  };
  const PageScreenFrame f = Upright();
  struct Case {
    float u, v;
    int32_t expected;
  } cases[] = {
      {0.25f, 0.25f, 3},   // both hold it: the later one wins
      {0.15f, 0.15f, 1},
      {0.097f, 0.15f, 1},  // 0.003 outside a rectangle still hits it
      {0.095f, 0.15f, -1}, // 0.005 does not
      {0.55f, 0.51f, 2},
      {0.55f, 0.523f, -1}, // a highlight has no tolerance
      {0.75f, 0.75f, -1},  // the mark of another page
      {0.9f, 0.9f, -1},
  };
  for (const Case& c : cases) {
    bool onHandle = true;
    D2D1_POINT_2F p = At(f, c.u, c.v);
    EXPECT_EQ(MarkAtScreenPoint(marks, 1, f, p.x, p.y, -1, 1, onHandle), c.expected) << c.u << "," << c.v;
    EXPECT_FALSE(onHandle);
  }
}

TEST(MarkupGeometry, OnlyTheSelectedMarkHasAHandleAndItWinsOverMarksOnTop) {
  const std::vector<MarkupObject> marks = {
      Mark(1, MarkupKind::Rectangle, {0.1f, 0.1f, 0.3f, 0.3f}),
      Mark(2, MarkupKind::Ellipse, {0.25f, 0.25f, 0.5f, 0.5f}),  // covers 1's corner
      Mark(3, MarkupKind::Highlight, {0.6f, 0.6f, 0.7f, 0.62f}),
  };
  const PageScreenFrame f = Upright();
  const D2D1_POINT_2F corner = At(f, 0.3f, 0.3f);
  struct Case {
    int32_t selected;
    float dx, dy, scale;
    int32_t expected;
    bool handle;
  } cases[] = {
      {1, 6, 6, 1, 1, true},      // 8.5 px from the corner
      {1, 8, 8, 1, 2, false},     // 11.3 px: the mark on top
      {1, 8, 8, 1.5f, 1, true},   // within 15 px at 150 %
      {-1, 0, 0, 1, 2, false},    // nothing selected: no handle at all
      {2, 0, 0, 1, 2, false},     // the corner of 1 lies inside 2, far from 2's own corner
  };
  for (const Case& c : cases) {
    bool onHandle = false;
    EXPECT_EQ(MarkAtScreenPoint(marks, 1, f, corner.x + c.dx, corner.y + c.dy, c.selected, c.scale, onHandle),
              c.expected);
    EXPECT_EQ(onHandle, c.handle);
  }
  // A selected highlight shows no handle: its corner is an ordinary point.
  const D2D1_POINT_2F hl = At(f, 0.7f, 0.62f);
  bool onHandle = false;
  EXPECT_EQ(MarkAtScreenPoint(marks, 1, f, hl.x + 3, hl.y + 3, 3, 1, onHandle), -1);
  EXPECT_FALSE(onHandle);
}

TEST(MarkupGeometry, ScreenRectToPageUndoesEveryRotation) {
  // The page shown 300 x 400 at (100, 200); a box near the screen's top-left corner of the page.
  const D2D1_RECT_F shown = D2D1::RectF(100, 200, 400, 600);
  const D2D1_RECT_F box = D2D1::RectF(130, 240, 160, 320);  // u 0.1..0.2, v 0.1..0.3 of the shown page
  struct Case {
    int rotation;
    FloatRect expected;
  } cases[] = {
      {0, {0.1f, 0.1f, 0.2f, 0.3f}},
      {1, {0.1f, 0.8f, 0.3f, 0.9f}},  // (v, 1 - u)
      {2, {0.8f, 0.7f, 0.9f, 0.9f}},  // (1 - u, 1 - v)
      {3, {0.7f, 0.1f, 0.9f, 0.2f}},  // (1 - v, u)
  };
  for (const Case& c : cases) {
    const PageScreenFrame f = MakePageScreenFrame(shown, c.rotation);
    FloatRect r = ScreenRectToPage(f, box);
    EXPECT_NEAR(r.x0, c.expected.x0, 1e-5) << c.rotation;
    EXPECT_NEAR(r.y0, c.expected.y0, 1e-5) << c.rotation;
    EXPECT_NEAR(r.x1, c.expected.x1, 1e-5) << c.rotation;
    EXPECT_NEAR(r.y1, c.expected.y1, 1e-5) << c.rotation;
    // And back to the same place on screen.
    D2D1_RECT_F back = PageRectToScreen(shown, c.rotation, r);
    EXPECT_NEAR(back.left, box.left, 1e-3);
    EXPECT_NEAR(back.bottom, box.bottom, 1e-3);
  }
}

TEST(MarkupGeometry, MoveAndResizeKeepTheCornerAndTheAspect) {
  const D2D1_RECT_F start = D2D1::RectF(100, 100, 200, 150);  // 100 x 50
  D2D1_RECT_F moved = MovedBox(start, 15, -5);
  EXPECT_EQ(moved.left, 115);
  EXPECT_EQ(moved.bottom, 145);
  const D2D1_RECT_F page = D2D1::RectF(50, 50, 1000, 1000);
  struct Case {
    float dx, dy, scale, width;
    D2D1_RECT_F page;
  } cases[] = {
      {20, 0, 1, 120, page},       // wider by the pointer's x
      {0, 10, 1, 120, page},       // 10 px down is 20 px wider at 2:1
      {30, 5, 1, 130, page},       // the larger of the two wins
      {-200, -200, 1, 16, page},   // never narrower than 16 px
      {-200, -200, 1.5f, 24, page},  // scaled
      {200, 0, 1, 150, D2D1::RectF(50, 50, 250, 1000)},   // no further than the page's right edge
      {0, 200, 1, 120, D2D1::RectF(50, 50, 1000, 160)},   // nor its bottom
      {50, 0, 1, 100, D2D1::RectF(50, 50, 180, 1000)},    // a box already past the edge grows no more
      {-50, -25, 1, 50, D2D1::RectF(50, 50, 180, 1000)},  // but shrinks
  };
  for (const Case& c : cases) {
    D2D1_RECT_F r = ResizedBox(start, c.dx, c.dy, c.scale, c.page);
    EXPECT_FLOAT_EQ(r.left, 100);
    EXPECT_FLOAT_EQ(r.top, 100);
    EXPECT_FLOAT_EQ(r.right - r.left, c.width) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(r.bottom - r.top, c.width / 2);
  }
  // A text box's size follows its height.
  EXPECT_FLOAT_EQ(ResizedTextSize(0.02f, 50, 75), 0.03f);
  // Points go along from the old box to the new one.
  std::vector<MarkPoint> points = MapPointsBetween({{0.1f, 0.1f}, {0.3f, 0.2f}}, {0.1f, 0.1f, 0.3f, 0.2f},
                                                   {0.5f, 0.5f, 0.9f, 0.6f});
  ASSERT_EQ(points.size(), 2u);
  EXPECT_FLOAT_EQ(points[0].first, 0.5f);
  EXPECT_FLOAT_EQ(points[1].first, 0.9f);
  EXPECT_FLOAT_EQ(points[1].second, 0.6f);
}

TEST(MarkupGeometry, StrokesAndBoxesTooSmallToKeep) {
  MarkupObject ink = Mark(1, MarkupKind::Ink, {0.1f, 0.1f, 0.1f, 0.1f});
  ink.points = {{0.1f, 0.1f}};
  EXPECT_TRUE(IsStrokeTooSmall(ink));
  ink.points.push_back({0.1005f, 0.1f});
  EXPECT_FALSE(IsStrokeTooSmall(ink));
  struct Case {
    FloatRect r;
    bool small;
  } cases[] = {
      {{0.1f, 0.1f, 0.105f, 0.105f}, true},
      {{0.1f, 0.1f, 0.107f, 0.101f}, false},  // wide enough in one direction
      {{0.1f, 0.1f, 0.1f, 0.2f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStrokeTooSmall(Mark(2, MarkupKind::Rectangle, c.r)), c.small);

  EXPECT_FALSE(InkPointFarEnough({0.5f, 0.5f}, {0.5011f, 0.5f}));
  EXPECT_TRUE(InkPointFarEnough({0.5f, 0.5f}, {0.5013f, 0.5f}));
  FloatRect box = PointsBox({{0.2f, 0.4f}, {0.3f, 0.1f}}, 0.01f);
  EXPECT_FLOAT_EQ(box.x0, 0.18f);
  EXPECT_FLOAT_EQ(box.y1, 0.42f);

  // A crop box must be more than 8 px each way, a highlight box more than 4 (scaled).
  EXPECT_FALSE(BoxBigEnough({10, 10}, {18, 110}, 8));
  EXPECT_TRUE(BoxBigEnough({10, 10}, {19, 110}, 8));
  EXPECT_TRUE(BoxBigEnough({19, 110}, {10, 10}, 8));
  EXPECT_FALSE(BoxBigEnough({10, 10}, {19, 110}, 12));
  FloatRect clamped = ClampToPage(FloatRect{-0.2f, 0.5f, 0.7f, 1.3f});
  EXPECT_EQ(clamped.x0, 0);
  EXPECT_EQ(clamped.y1, 1);
}

TEST(MarkupGeometry, HighlightLinesMergeCharactersOfOneLine) {
  auto c = [](float x0, float y0, float x1, float y1) { return TextChar{L'a', FloatRect{x0, y0, x1, y1}}; };
  std::vector<TextChar> chars = {
      c(0.10f, 0.10f, 0.12f, 0.12f), c(0.12f, 0.10f, 0.14f, 0.12f), c(0.15f, 0.10f, 0.17f, 0.12f),
      TextChar{L' ', FloatRect{-1, -1, -1, -1}},                     // no box: skipped
      c(0.10f, 0.13f, 0.12f, 0.15f), c(0.12f, 0.13f, 0.14f, 0.15f),  // the next line
      c(0.60f, 0.13f, 0.62f, 0.15f),                                 // far to the right: new rectangle
  };
  std::vector<FloatRect> lines = HighlightLines(chars, 0, 6);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FLOAT_EQ(lines[0].x1, 0.17f);
  EXPECT_FLOAT_EQ(lines[1].x0, 0.10f);
  EXPECT_FLOAT_EQ(lines[1].x1, 0.14f);
  EXPECT_EQ(HighlightLines(chars, 3, 3).size(), 0u);
  EXPECT_EQ(HighlightLines(chars, 1, 1).size(), 1u);
}

// Every character is half the size wide: a text of n characters at f pixels is 0.5 n f wide.
float HalfEm(const std::wstring&) { return 0.5f; }

TEST(MarkupGeometry, TextBoxesFitTheirText) {
  const PageScreenFrame up = Upright();  // own height 800
  const float textSize = 0.02f;           // 16 px
  const FloatRect box{0.2f, 0.3f, 0.25f, 0.32f};
  struct Case {
    std::wstring text;
    float width, height;
  } cases[] = {
      {L"", 32, 23.2f},                   // the placeholder's 16 + 9.6, raised to 2 f
      {L"a", 32, 23.2f},                  // never narrower than 2 f
      {L"abcdef", 57.6f, 23.2f},          // 48 + 9.6
      {L"abcdef\nxy", 57.6f, 46.4f},      // the widest line, two lines
  };
  for (const Case& c : cases) {
    FloatRect r = FitTextBoxToText(up, box, textSize, textSize, c.text, HalfEm).rect;
    EXPECT_FLOAT_EQ(r.x0, 0.2f);
    EXPECT_FLOAT_EQ(r.y0, 0.3f);
    EXPECT_NEAR((r.x1 - r.x0) * 600, c.width, 1e-3) << c.text.size();
    EXPECT_NEAR((r.y1 - r.y0) * 800, c.height, 1e-3);
  }
  // On a page turned a quarter, a text box made upright (its own rotation 3) keeps the corner
  // shown top-left and grows right and down on screen.
  const PageScreenFrame turned = MakePageScreenFrame(D2D1::RectF(100, 100, 900, 700), 1);  // own 600 x 800
  FloatRect start = ScreenRectToPage(turned, D2D1::RectF(300, 200, 310, 210));
  FloatRect fitted = FitTextBoxToText(turned, start, textSize, textSize, L"abcdef", HalfEm).rect;
  D2D1_RECT_F shown = PageRectToScreen(FrameRect(turned), 1, fitted);
  EXPECT_NEAR(shown.left, 300, 1e-3);
  EXPECT_NEAR(shown.top, 200, 1e-3);
  EXPECT_NEAR(shown.right - shown.left, 57.6f, 1e-3);
  EXPECT_NEAR(shown.bottom - shown.top, 23.2f, 1e-3);

  // Turned text keeps its centre; a mark turned an odd number of times exchanges the sides.
  FloatRect centred = FitTextBoxWidth(up, box, 0, textSize, textSize, L"abcdef", HalfEm).rect;
  EXPECT_FLOAT_EQ((centred.x0 + centred.x1) / 2, 0.225f);
  EXPECT_NEAR((centred.x1 - centred.x0) * 600, 57.6f, 1e-3);
  FloatRect odd = FitTextBoxWidth(up, box, 1, textSize, textSize, L"abcdef", HalfEm).rect;
  EXPECT_NEAR((odd.x1 - odd.x0) * 600, 23.2f, 1e-3);
  EXPECT_NEAR((odd.y1 - odd.y0) * 800, 57.6f, 1e-3);
  EXPECT_NEAR((odd.y0 + odd.y1) / 2, 0.31f, 1e-5);
  PageScreenFrame empty;
  FloatRect same = FitTextBoxWidth(empty, box, 0, textSize, textSize, L"abc", HalfEm).rect;
  EXPECT_EQ(same, box);
}

// Turned text stays on its page: a long line breaks at the page's edge along the text (the page's
// height for a mark turned a quarter), and a text the page cannot hold takes a smaller size.
TEST(MarkupGeometry, TurnedTextBoxesStayOnTheirPage) {
  const PageScreenFrame up = Upright();  // own 600 x 800
  const float textSize = 0.02f;           // 16 px
  const FloatRect nearBottom{0.45f, 0.9f, 0.55f, 0.92f};
  std::wstring many;
  for (int i = 0; i < 200; ++i) many += (i ? L"\n" : L"") + std::wstring(30, L'a');
  struct Case {
    const char* what;
    int rotation;
    std::wstring text;
    bool shrunk;
  } cases[] = {
      {"a long line, upside down", 2, std::wstring(300, L'a'), false},
      {"a long line, turned a quarter", 1, std::wstring(300, L'a'), false},
      {"too many lines", 3, many, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FittedTextBox fitted = FitTextBoxWidth(up, nearBottom, c.rotation, textSize, 0.001f, c.text, HalfEm);
    EXPECT_EQ(fitted.shrunk, c.shrunk);
    EXPECT_EQ(fitted.textSize < textSize, c.shrunk);
    for (float v : {fitted.rect.x0, fitted.rect.y0, fitted.rect.x1, fitted.rect.y1}) {
      EXPECT_GE(v, -1e-5f);
      EXPECT_LE(v, 1 + 1e-5f);
    }
    // The box holds every line it shows along its text.
    const float w = (fitted.rect.x1 - fitted.rect.x0) * 600, h = (fitted.rect.y1 - fitted.rect.y0) * 800;
    const float along = c.rotation & 1 ? h : w, across = c.rotation & 1 ? w : h;
    const float f = fitted.textSize * 800;
    EXPECT_NEAR(across, static_cast<float>(TextBoxLines(c.text, along / f, HalfEm).size()) * 1.45f * f, 1e-2);
  }
}

TEST(MarkupGeometry, NewBoxesNotesAndStamps) {
  D2D1_RECT_F text = NewTextBoxOnScreen(200, 300, 20, 40);
  EXPECT_FLOAT_EQ(text.left, 200);
  EXPECT_FLOAT_EQ(text.right, 252);
  EXPECT_FLOAT_EQ(text.top, 285.5f);
  EXPECT_FLOAT_EQ(text.bottom - text.top, 29);
  EXPECT_TRUE(IsTextTurned(1, 0));
  EXPECT_FALSE(IsTextTurned(1, 3));
  EXPECT_FALSE(IsTextTurned(2, 2));
  EXPECT_EQ(CountLines(L"a\nb\n"), 3);
  EXPECT_EQ(TrimTrailingSpace(L"ab \r\n\t "), L"ab");

  FloatRect note = NoteBox(0.5f, 0.02f, 550, 220);  // 22 points square, not clamped
  EXPECT_FLOAT_EQ(note.x1 - note.x0, 0.04f);
  EXPECT_FLOAT_EQ(note.y0, -0.03f);

  // 300 x 100 pixels on a page shown 600 wide: 180 x 60, centred at 72 % of the height.
  D2D1_RECT_F stamp = ImageStampBox(D2D1::RectF(100, 50, 700, 850), 300, 100);
  EXPECT_FLOAT_EQ(stamp.right - stamp.left, 180);
  EXPECT_FLOAT_EQ(stamp.bottom - stamp.top, 60);
  EXPECT_FLOAT_EQ((stamp.left + stamp.right) / 2, 400);
  EXPECT_FLOAT_EQ((stamp.top + stamp.bottom) / 2, 50 + 576);
}

TEST(MarkupGeometry, AStampGoesWhereThePageShowsOnScreen) {
  struct Case {
    const char* what;
    D2D1_RECT_F page, view;
    float cx, cy;  // where the stamp's centre goes
  } cases[] = {
      {"the whole page shown: at 72 % down", D2D1::RectF(100, 50, 700, 850), D2D1::RectF(0, 0, 1000, 1000), 400, 626},
      // 1800 x 2400 shown from 2050 down: 72 % down is 272 above the view; the stamp (540 x 180)
      // comes down to the top of the view, and left until its right edge is at the view's.
      {"zoomed in on the top of the page", D2D1::RectF(100, -2000, 1900, 400), D2D1::RectF(0, 0, 1000, 600), 730, 90},
      // Less of the page shows than the stamp needs: centred on what shows.
      {"only the page's foot shows", D2D1::RectF(-600, -2300, 1200, 100), D2D1::RectF(0, 0, 1000, 600), 300, 50},
      {"a narrow view", D2D1::RectF(100, 0, 1900, 2400), D2D1::RectF(0, 1500, 300, 1900), 200, 1728},
  };
  for (const Case& c : cases) {
    const D2D1_RECT_F stamp = ImageStampBox(c.page, c.view, 300, 100);
    EXPECT_FLOAT_EQ(stamp.right - stamp.left, 0.3f * (c.page.right - c.page.left)) << c.what;
    EXPECT_FLOAT_EQ((stamp.left + stamp.right) / 2, c.cx) << c.what;
    EXPECT_FLOAT_EQ((stamp.top + stamp.bottom) / 2, c.cy) << c.what;
  }
}

TEST(MarkupGeometry, WatermarkTilesCoverThePageInShiftedRows) {
  EXPECT_FLOAT_EQ(WatermarkFontSize(600, 800), 33);
  EXPECT_FLOAT_EQ(WatermarkFontSize(100, 842), 5.5f);
  EXPECT_FLOAT_EQ(WatermarkFontSize(30, 40), 4);
  EXPECT_LT(PageNumberTextSize(100, 842), 3);  // no page number on a tiny page
  EXPECT_FLOAT_EQ(PageNumberTextSize(842, 842), 10);

  const float w = 600, h = 800, cx = 400, cy = 500, tw = 120, n = WatermarkFontSize(w, h);
  const WatermarkTiling t = WatermarkTilingFor(w, h, tw, n);
  EXPECT_FLOAT_EQ(t.columnStep, tw + 3 * n);
  EXPECT_FLOAT_EQ(t.rowStep, 4.2f * n);
  std::vector<D2D1_POINT_2F> tiles = WatermarkTiles(w, h, cx, cy, tw, n);
  ASSERT_FALSE(tiles.empty());
  EXPECT_FLOAT_EQ(tiles[0].x, cx - t.half);
  EXPECT_FLOAT_EQ(tiles[0].y, cy - t.half);
  // The first tile of the second row is half a column further right.
  for (const D2D1_POINT_2F& p : tiles) {
    if (p.y > tiles[0].y) {
      EXPECT_FLOAT_EQ(p.x, cx - t.half + t.columnStep / 2);
      break;
    }
  }
  // Every corner of the page, turned into the tiles' frame, lies inside the tiled square.
  const float a = 30.0f * 3.14159265f / 180;
  for (float sx : {-1.0f, 1.0f}) {
    for (float sy : {-1.0f, 1.0f}) {
      const float x = sx * w / 2, y = sy * h / 2;
      const float u = x * std::cos(a) - y * std::sin(a), v = x * std::sin(a) + y * std::cos(a);
      EXPECT_LT(std::fabs(u), t.half - t.columnStep);
      EXPECT_LT(std::fabs(v), t.half - t.rowStep);
    }
  }
}

}  // namespace

// A long stroke is drawn in parts that share their end points and together hold every point once
// more at each seam; a short one is one part.
TEST(MarkupGeometry, LongStrokesAreDrawnInPartsThatMeet) {
  EXPECT_EQ(InkPartCount(0), 1u);
  EXPECT_EQ(InkPartCount(2), 1u);
  EXPECT_EQ(InkPartCount(kInkPartSegments + 1), 1u);
  EXPECT_EQ(InkPartCount(kInkPartSegments + 2), 2u);
  for (size_t points : {size_t{2}, size_t{300}, size_t{4990}, kInkPartSegments + 1, 2 * kInkPartSegments + 1}) {
    const size_t parts = InkPartCount(points);
    size_t expectFirst = 0;
    for (size_t k = 0; k < parts; ++k) {
      size_t first = 0, last = 0;
      InkPartRange(points, k, first, last);
      EXPECT_EQ(first, expectFirst) << points << " points, part " << k;
      EXPECT_GT(last, first);
      EXPECT_LE(last - first, kInkPartSegments);
      expectFirst = last;
    }
    EXPECT_EQ(expectFirst, points - 1) << "the parts end at the last point";
  }
}

// Points nearer than the tolerance to the last point kept are left out; the ends always stay.
TEST(MarkupGeometry, StrokesAreSimplifiedToTheScreensResolution) {
  auto P = [](float x, float y) { return D2D1::Point2F(x, y); };
  const std::vector<D2D1_POINT_2F> stroke = {P(0, 0), P(0.2f, 0),    P(0.4f, 0.1f), P(0.6f, 0),
                                             P(3, 0), P(3.1f, 0.1f), P(3.2f, 0)};
  const std::vector<D2D1_POINT_2F> kept = SimplifyStroke(stroke, 0.5f);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[1].x, 0.6f);
  EXPECT_EQ(kept[2].x, 3.0f);
  EXPECT_EQ(kept[3].x, 3.2f);  // the last point stays, however near
  EXPECT_EQ(SimplifyStroke({P(1, 1), P(1, 1)}, 0.5f).size(), 2u);
  EXPECT_TRUE(SimplifyStroke({}, 0.5f).empty());
  // Scattered points a pixel or more apart all stay.
  std::vector<D2D1_POINT_2F> scattered;
  for (int i = 0; i < 100; ++i) scattered.push_back(P(static_cast<float>(i * 37 % 101), static_cast<float>(i % 2)));
  EXPECT_EQ(SimplifyStroke(scattered, 0.5f).size(), scattered.size());
}

// A stroke's path made in page heights serves a band of heights (each zoom step within it draws
// the same path) and is simplified for the band's largest height: at every height it serves, a
// point left out lies within the tolerance of a kept one on screen, and no point a pixel or more
// from the last kept is left out.
TEST(MarkupGeometry, AStrokesPathServesABandOfHeightsWithinTheTolerance) {
  EXPECT_EQ(InkPathScaleFor(1100, 0.5f).band, InkPathScaleFor(1375, 0.5f).band) << "zoom steps share a path";
  EXPECT_NE(InkPathScaleFor(1100, 0.5f).band, InkPathScaleFor(2200, 0.5f).band);
  for (float h : {0.3f, 1.0f, 100.0f, 511.9f, 512.0f, 513.0f, 777.7f, 1023.9f, 1024.0f, 1216.0f, 4096.0f, 9999.0f}) {
    const InkPathScale scale = InkPathScaleFor(h, 0.5f);
    // The heights that share the band: from half its top up to (not including) its top.
    const float top = std::ldexp(1.0f, scale.band);
    EXPECT_LT(std::max(h, 1.0f), top) << h;
    EXPECT_GE(std::max(h, 1.0f), top / 2) << h;
    EXPECT_NE(InkPathScaleFor(top, 0.5f).band, scale.band) << h;
    for (float served : {top / 2, std::max(h, 1.0f), top * 0.9999f}) {
      EXPECT_EQ(InkPathScaleFor(served, 0.5f).band, scale.band) << h << " and " << served;
      EXPECT_LE(scale.tolerance * served, 0.5f) << "a point moves by more than the tolerance at " << served;
      EXPECT_GE(scale.tolerance * served, 0.25f) << "a point a pixel away is left out at " << served;
    }
  }
  // On a page 1,000 pixels high, points 0.2 px apart (in page heights) fold into fewer,
  // and every point left out is within 0.5 px of the one kept before it.
  const InkPathScale scale = InkPathScaleFor(1000, 0.5f);
  std::vector<D2D1_POINT_2F> stroke;
  for (int i = 0; i < 200; ++i) stroke.push_back(D2D1::Point2F(0.0002f * static_cast<float>(i), 0.5f));
  const std::vector<D2D1_POINT_2F> kept = SimplifyStroke(stroke, scale.tolerance);
  EXPECT_LT(kept.size(), stroke.size());
  size_t k = 0;
  for (const D2D1_POINT_2F& p : stroke) {
    while (k + 1 < kept.size() && kept[k + 1].x <= p.x) ++k;
    EXPECT_LE((p.x - kept[k].x) * 1000, 0.5f + 1e-3f) << "the point at " << p.x;
  }
}

// The figures of a stroke's path: whatever its points (on one line across, down or aslant,
// turning straight back, repeated, closing on the start, all on one spot, one not a number), every
// point is a number inside the stroke's own bounds, no point repeats the one before it, and no
// point inside a figure lies on the line of its neighbours; the figures still pass through every
// corner of the stroke.
TEST(MarkupGeometry, StrokePathsHaveNoJoinOnAStraightLine) {
  auto P = [](float x, float y) { return D2D1::Point2F(x, y); };
  const float tolerance = 0.0005f;
  struct Case {
    const char* what;
    std::vector<D2D1_POINT_2F> points;
    size_t figures;
    std::vector<D2D1_POINT_2F> corners;  // points every drawing must pass through
  } cases[] = {
      {"across", {P(0.2f, 0.1f), P(0.3f, 0.1f), P(0.4f, 0.1f)}, 1, {P(0.2f, 0.1f), P(0.4f, 0.1f)}},
      {"down", {P(0.6f, 0.1f), P(0.6f, 0.2f), P(0.6f, 0.3f), P(0.6f, 0.4f)}, 1, {P(0.6f, 0.1f), P(0.6f, 0.4f)}},
      {"aslant", {P(0.2f, 0.4f), P(0.25f, 0.45f), P(0.3f, 0.5f)}, 1, {P(0.2f, 0.4f), P(0.3f, 0.5f)}},
      {"back on itself", {P(0.2f, 0.3f), P(0.4f, 0.3f), P(0.3f, 0.3f)}, 2, {P(0.4f, 0.3f), P(0.3f, 0.3f)}},
      {"closed", {P(0.5f, 0.4f), P(0.7f, 0.4f), P(0.6f, 0.55f), P(0.5f, 0.4f)}, 1, {P(0.7f, 0.4f), P(0.6f, 0.55f)}},
      {"repeated and closed",
       {P(0.2f, 0.65f), P(0.2f, 0.65f), P(0.3f, 0.7f), P(0.3f, 0.7f), P(0.2f, 0.65f)},
       2,
       {P(0.3f, 0.7f), P(0.2f, 0.65f)}},
      {"square closed and on", {P(0.6f, 0.65f), P(0.7f, 0.65f), P(0.7f, 0.75f), P(0.6f, 0.75f), P(0.6f, 0.65f),
                                P(0.65f, 0.65f), P(0.7f, 0.65f)},
       1,
       {P(0.7f, 0.75f), P(0.6f, 0.75f), P(0.7f, 0.65f)}},
      {"one spot", {P(0.8f, 0.85f), P(0.8f, 0.85f), P(0.8f, 0.85f)}, 1, {P(0.8f, 0.85f)}},
      {"not a number", {P(0.1f, 0.1f), P(NAN, 0.2f), P(0.3f, 0.1f)}, 1, {P(0.1f, 0.1f), P(0.3f, 0.1f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
    for (const D2D1_POINT_2F& p : c.points) {
      if (!std::isfinite(p.x)) continue;
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const std::vector<std::vector<D2D1_POINT_2F>> figures = InkPathFigures(c.points, tolerance);
    EXPECT_EQ(figures.size(), c.figures);
    std::vector<D2D1_POINT_2F> all;
    for (const std::vector<D2D1_POINT_2F>& f : figures) {
      ASSERT_GE(f.size(), 2u);
      for (size_t i = 0; i < f.size(); ++i) {
        const D2D1_POINT_2F& p = f[i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_GE(p.x, x0 - tolerance);
        EXPECT_LE(p.x, x1 + tolerance);
        EXPECT_GE(p.y, y0 - tolerance);
        EXPECT_LE(p.y, y1 + tolerance);
        if (i > 0) {
          EXPECT_FALSE(p.x == f[i - 1].x && p.y == f[i - 1].y) << "a repeated point at " << i;
        }
        if (i > 0 && i + 1 < f.size()) {
          const double cross = (static_cast<double>(p.x) - f[i - 1].x) * (f[i + 1].y - p.y) -
                               (static_cast<double>(p.y) - f[i - 1].y) * (f[i + 1].x - p.x);
          EXPECT_NE(cross, 0) << "a join on a straight line at " << i;
        }
        all.push_back(p);
      }
    }
    for (const D2D1_POINT_2F& corner : c.corners) {
      bool found = false;
      for (const D2D1_POINT_2F& p : all)
        found = found || (std::abs(p.x - corner.x) < 1e-4f && std::abs(p.y - corner.y) < 1e-4f);
      EXPECT_TRUE(found) << "the stroke no longer reaches (" << corner.x << ", " << corner.y << ")";
    }
  }
}
