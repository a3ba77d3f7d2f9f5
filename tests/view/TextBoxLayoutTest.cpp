// How a text box breaks its lines and where a box fitted to its text lies on its page, with a
// measurer of the test's own: a narrow character is half an em, an East Asian one a whole em.
#include <gtest/gtest.h>

#include "view/MarkupGeometry.h"
#include "view/PageGeometry.h"
#include "output/TextBoxLayout.h"

namespace {

float Em(const std::wstring& c) { return !c.empty() && c[0] >= 0x2E80 ? 1.0f : 0.5f; }

using Lines = std::vector<std::wstring>;

TEST(TextBoxLayout, LinesBreakWhereTheyRunPastTheBox) {
  struct Case {
    const char* what;
    std::wstring text;
    float boxEm;  // the box's width; its lines run up to 0.6 em less
    Lines lines;
  } cases[] = {
      {"empty", L"", 2, {L""}},
      {"own lines kept", L"ab\ncd\n", 10, {L"ab", L"cd", L""}},
      {"as wide as its widest line", L"abcdef", 3.6f, {L"abcdef"}},
      {"after a space, the space kept", L"aaaa bbbb cccc", 5.6f, {L"aaaa bbbb ", L"cccc"}},
      {"spaces hang at the edge", L"aaaa      bb", 2.6f, {L"aaaa      ", L"bb"}},
      {"a word longer than the line",
       std::wstring(24, L'a'),
       5.6f,
       {std::wstring(10, L'a'), std::wstring(10, L'a'), L"aaaa"}},
      {"between wide characters", L"一二三四五六七", 3.6f, {L"一二三", L"四五六", L"七"}},
      {"closing punctuation stays", L"一二三，四", 3.6f, {L"一二", L"三，四"}},
      {"a word after wide text", L"一二abcd", 3.6f, {L"一二", L"abcd"}},
      {"narrower than a character", L"一二", 0.5f, {L"一", L"二"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextBoxLines(c.text, c.boxEm, Em), c.lines);
  }
  EXPECT_EQ(TextBoxShownText(L"aaaa bbbb cccc", 5.6f, Em), L"aaaa bbbb \ncccc");
  EXPECT_FLOAT_EQ(TextWidthEm(L"ab\n一二三", Em), 3);
}

// A page 600 x 800 pixels on screen at (100, 100); text 16 px high: a line is 23.2 px, the room
// beside the text 9.6 px.
TEST(TextBoxLayout, BoxesStayOnTheirPage) {
  const D2D1_RECT_F page = D2D1::RectF(100, 100, 700, 900);
  const float f = 16;
  std::wstring sixtyLines;
  for (int i = 0; i < 60; ++i) sixtyLines += (i ? L"\n" : L"") + std::wstring(20, L'a');
  struct Case {
    const char* what;
    float left, top;
    std::wstring text;
    D2D1_RECT_F box;  // left, top, right, bottom; a negative right: only the left checked
    bool shrunk;
  } cases[] = {
      {"mid page, as wide as the text", 200, 300, L"abcdef", {200, 300, 257.6f, 323.2f}, false},
      {"empty: the placeholder's width", 200, 300, L"", {200, 300, 241.6f, 323.2f}, false},
      {"never narrower than 2 em", 200, 300, L"a", {200, 300, 232, 323.2f}, false},
      {"near the right edge, moved left whole", 650, 300, std::wstring(20, L'a'), {530.4f, 300, 700, 323.2f}, false},
      {"near the right edge, broken there", 500, 300, std::wstring(100, L'a'), {500, 300, 700, 416}, false},
      {"near the bottom, moved up", 200, 880, L"a\nb\nc", {200, 830.4f, 232, 900}, false},
      {"corner off the page, put on it", 50, 50, L"abcdef", {100, 100, 157.6f, 123.2f}, false},
      {"many lines, a smaller size", 200, 300, sixtyLines, {200, 100, -1, 0}, true},
      {"one line longer than the page holds", 200, 300, std::wstring(25000, L'x'), {100, 100, -1, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextBoxPlacement p = PlaceTextBox(page, c.left, c.top, f, 1, c.text, Em);
    EXPECT_EQ(p.shrunk, c.shrunk);
    EXPECT_TRUE(p.fits);
    EXPECT_NEAR(p.box.left, c.box.left, 1e-3);
    if (c.box.right >= 0) {
      EXPECT_NEAR(p.box.top, c.box.top, 1e-3);
      EXPECT_NEAR(p.box.right, c.box.right, 1e-3);
      EXPECT_NEAR(p.box.bottom, c.box.bottom, 1e-3);
      EXPECT_FLOAT_EQ(p.pixels, f);
    }
    EXPECT_GE(p.box.left, page.left);
    EXPECT_GE(p.box.top, page.top);
    EXPECT_LE(p.box.right, page.right + 1e-3);
    EXPECT_LE(p.box.bottom, page.bottom + 1e-3);
    // The box holds every line it shows at the size it took.
    const float lines = static_cast<float>(TextBoxLines(c.text, (p.box.right - p.box.left) / p.pixels, Em).size());
    EXPECT_NEAR(p.box.bottom - p.box.top, lines * 1.45f * p.pixels, 1e-2);
  }
  // Sixty lines take the largest size at which they fit: 800 / 60 / 1.45 px.
  EXPECT_NEAR(PlaceTextBox(page, 200, 300, f, 1, sixtyLines, Em).pixels, 800.0f / 60 / 1.45f, 0.02f);
  // A text that fits at no size down to the smallest fills the page from its top and says so.
  const TextBoxPlacement tooMuch = PlaceTextBox(page, 200, 300, f, 12, sixtyLines, Em);
  EXPECT_FALSE(tooMuch.fits);
  EXPECT_FLOAT_EQ(tooMuch.pixels, 12);
  EXPECT_FLOAT_EQ(tooMuch.box.top, page.top);
}

// On a page turned a quarter, a box made upright (its own rotation 3) fits on the page as shown:
// near the shown right edge it breaks its lines there, and its text size stays.
TEST(TextBoxLayout, TurnedPageKeepsTheBoxOnThePageAsShown) {
  const PageScreenFrame turned = MakePageScreenFrame(D2D1::RectF(100, 100, 900, 700), 1);  // own 600 x 800
  const float textSize = 0.02f;                                                            // 16 px
  const FloatRect start = ScreenRectToPage(turned, D2D1::RectF(600, 200, 610, 210));
  const FittedTextBox fitted = FitTextBoxToText(turned, start, textSize, 0.001f, std::wstring(100, L'a'), Em);
  EXPECT_FALSE(fitted.shrunk);
  EXPECT_FLOAT_EQ(fitted.textSize, textSize);
  const D2D1_RECT_F shown = PageRectToScreen(FrameRect(turned), 1, fitted.rect);
  EXPECT_NEAR(shown.left, 600, 1e-2);
  EXPECT_NEAR(shown.top, 200, 1e-2);
  EXPECT_NEAR(shown.right, 900, 1e-2);
  EXPECT_NEAR(shown.bottom - shown.top, 3 * 23.2f, 1e-2);  // 36 characters a line in 300 px
  for (float v : {fitted.rect.x0, fitted.rect.y0, fitted.rect.x1, fitted.rect.y1}) {
    EXPECT_GE(v, -1e-5f);
    EXPECT_LE(v, 1 + 1e-5f);
  }
}

}  // namespace

namespace {
// `lines` numbered lines of about `chars` characters each, some wide.
std::wstring NumberedLines(int lines, int chars) {
  std::wstring text;
  for (int i = 1; i <= lines; ++i) {
    std::wstring line = L"第 " + std::to_wstring(i) + L" 行：";
    while (static_cast<int>(line.size()) < chars) line += L"item ";
    text += (i > 1 ? L"\n" : L"") + line.substr(0, static_cast<size_t>(chars));
  }
  return text;
}
}  // namespace

// A text too long for its page clicked in near the page's right edge moves left, keeping the
// width of its lines, before it takes a smaller size: it takes the size it would take clicked in at
// the page's left edge, and never one smaller than its lines broken at the page's width need.
TEST(TextBoxLayout, ATallTextNearTheRightEdgeMovesLeftBeforeItShrinks) {
  const D2D1_RECT_F page = D2D1::RectF(100, 100, 695, 942);  // 595 x 842
  const float f = 14;
  for (int chars : {12, 30, 60, 90, 200}) {
    for (int lines : {60, 200}) {
      SCOPED_TRACE(std::to_string(lines) + " lines of " + std::to_string(chars) + " characters");
      const std::wstring text = NumberedLines(lines, chars);
      const TextBoxPlacement atLeft = PlaceTextBox(page, page.left, 300, f, 1, text, Em);
      for (float left : {page.right - 100, page.right - 20, page.left + 300}) {
        const TextBoxPlacement p = PlaceTextBox(page, left, 300, f, 1, text, Em);
        EXPECT_NEAR(p.pixels, atLeft.pixels, 0.02f * atLeft.pixels) << "clicked in at " << left;
        EXPECT_NEAR(p.box.right - p.box.left, atLeft.box.right - atLeft.box.left, 0.5f) << "clicked in at " << left;
        EXPECT_LE(p.box.right, page.right + 1e-3);
        EXPECT_GE(p.box.left, page.left);
      }
    }
  }
}
