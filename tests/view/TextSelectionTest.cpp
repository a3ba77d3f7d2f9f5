// The decisions of text selection, search and links as plain functions: the character under a
// point, the selected range of a page, the line rectangles of a selection, the word of a double
// click, the flat hit list and where stepping through it goes, and which link addresses reach the
// system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/Links.h"
#include "view/TextSelection.h"

namespace {

TextChar Char(wchar_t c, float x0, float y0, float x1, float y1) { return TextChar{c, FloatRect{x0, y0, x1, y1}}; }

TEST(TextSelection, FindNearestChar) {
  std::vector<TextChar> chars{
      Char(L'a', 0.1f, 0.1f, 0.2f, 0.2f),  // 0
      Char(L'x', -1, -1, -1, -1),          // 1: no box, never found
      Char(L'b', 0.2f, 0.1f, 0.3f, 0.2f),  // 2: shares an edge with 0
      Char(L'c', 0.1f, 0.5f, 0.2f, 0.6f),  // 3
  };
  struct Case {
    const char* name;
    float x, y;
    bool nearest;
    int expected;
  } cases[] = {
      {"inside", 0.15f, 0.15f, false, 0},
      {"shared edge: the first wins", 0.2f, 0.15f, false, 0},
      {"bottom edge included", 0.25f, 0.2f, false, 2},
      {"outside, strict", 0.5f, 0.15f, false, -1},
      {"right of b", 0.5f, 0.15f, true, 2},
      {"dy weighs six times dx", 0.6f, 0.45f, true, 3},  // b: 0.3 + 6*0.25 = 1.8; c: 0.4 + 6*0.05 = 0.7
      {"below both rows", 0.15f, 0.9f, true, 3},
      {"tie: the earliest", 0.2f, 0.05f, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindNearestChar(chars, c.x, c.y, c.nearest), c.expected) << c.name;
  std::vector<TextChar> unplaced{Char(L'x', -1, -1, -1, -1)};
  EXPECT_EQ(FindNearestChar(unplaced, -1, -1, true), -1);
  EXPECT_EQ(FindNearestChar({}, 0.5f, 0.5f, true), -1);
}

TEST(TextSelection, RangeOnPage) {
  struct Case {
    const char* name;
    TextPos anchor, focus;
    int page, count;
    bool selected;
    int first, last;
  } cases[] = {
      {"forwards on one page", {2, 3}, {2, 7}, 2, 10, true, 3, 6},
      {"backwards gives the same", {2, 7}, {2, 3}, 2, 10, true, 3, 6},
      {"same position: nothing", {2, 3}, {2, 3}, 2, 10, false, 0, 0},
      {"unset end", {-1, -1}, {2, 3}, 2, 10, false, 0, 0},
      {"first page of three", {1, 4}, {3, 2}, 1, 10, true, 4, 9},
      {"middle page whole", {1, 4}, {3, 2}, 2, 6, true, 0, 5},
      {"last page up to the end", {1, 4}, {3, 2}, 3, 10, true, 0, 1},
      {"backwards across pages", {3, 2}, {1, 4}, 1, 10, true, 4, 9},
      {"ends at char 0: nothing there", {1, 4}, {3, 0}, 3, 10, false, 0, 0},
      {"ends beyond the count: to the end", {1, 4}, {3, 99}, 3, 10, true, 0, 9},
      {"page outside", {1, 4}, {3, 2}, 4, 10, false, 0, 0},
      {"page without characters", {1, 4}, {3, 2}, 2, 0, false, 0, 0},
      {"whole page as Ctrl+A makes it", {5, 0}, {5, 10}, 5, 10, true, 0, 9},
  };
  for (const Case& c : cases) {
    int first = 0, last = 0;
    bool got = SelectionRangeOnPage(c.anchor, c.focus, c.page, c.count, first, last);
    EXPECT_EQ(got, c.selected) << c.name;
    if (got && c.selected) {
      EXPECT_EQ(first, c.first) << c.name;
      EXPECT_EQ(last, c.last) << c.name;
    }
  }
}

TEST(TextSelection, RectanglesMergeRunsOnALine) {
  const float h = 0.02f;
  std::vector<TextChar> chars{
      Char(L'a', 0.10f, 0.1f, 0.11f, 0.1f + h),
      Char(L'b', 0.11f, 0.1f, 0.12f, 0.1f + h),
      Char(L'x', -1, -1, -1, -1),                         // no box: skipped, does not break the run
      Char(L'c', 0.12f + 1.4f * h, 0.1f, 0.16f, 0.1f + h),  // gap below 1.5 h: same rectangle
      Char(L'd', 0.16f + 1.6f * h, 0.1f, 0.21f, 0.1f + h),  // gap above 1.5 h: a new one
      Char(L'e', 0.10f, 0.2f, 0.11f, 0.2f + h),           // next line
      Char(L'f', 0.05f, 0.2f, 0.06f, 0.2f + h),           // far left of the run: a new one
  };
  std::vector<FloatRect> rects = GetSelectionRects(chars, 0, 6);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_TRUE((rects[0] == FloatRect{0.10f, 0.1f, 0.16f, 0.1f + h}));
  EXPECT_TRUE((rects[1] == FloatRect{0.16f + 1.6f * h, 0.1f, 0.21f, 0.1f + h}));
  EXPECT_TRUE((rects[2] == FloatRect{0.10f, 0.2f, 0.11f, 0.2f + h}));
  EXPECT_TRUE((rects[3] == FloatRect{0.05f, 0.2f, 0.06f, 0.2f + h}));
  EXPECT_EQ(GetSelectionRects(chars, 1, 1).size(), 1u);
  EXPECT_TRUE(GetSelectionRects(chars, 2, 2).empty());
  EXPECT_EQ(GetSelectionRects(chars, 5, 100).size(), 2u);  // cut at the end
}

TEST(TextSelection, WordAroundADoubleClick) {
  std::vector<TextChar> chars;
  std::wstring text = L"ab1 \x4E2D\x6587x-yz";
  for (size_t i = 0; i < text.size(); ++i) {
    float x = 0.01f * static_cast<float>(i);
    chars.push_back(Char(text[i], x, 0.1f, x + 0.01f, 0.12f));
  }
  chars[8].box = FloatRect{-1, -1, -1, -1};  // 'y' without a box ends the word
  struct Case {
    int c, first, last;
  } cases[] = {{0, 0, 2}, {2, 0, 2}, {3, 0, 6}, {4, 4, 6}, {6, 4, 6}, {7, 4, 7}, {9, 9, 9}};
  for (const Case& c : cases) {
    int first = -1, last = -1;
    WordAround(chars, c.c, first, last);
    EXPECT_EQ(first, c.first) << c.c;
    EXPECT_EQ(last, c.last) << c.c;
  }
}

TEST(Search, FlatHitListAndStepping) {
  std::map<int32_t, std::vector<std::vector<FloatRect>>> hits;
  hits[30] = {{FloatRect{}}, {FloatRect{}}};  // page index 2
  hits[10] = {{FloatRect{}}};                 // page index 0
  hits[99] = {{FloatRect{}}};                 // a page no longer in the list
  std::vector<int32_t> pages{10, 20, 30, 40};
  auto flat = FlattenSearchHits(pages, hits);
  ASSERT_EQ(flat, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {2, 1}}));

  struct Case {
    const char* name;
    int index, current, direction, expected;
  } cases[] = {
      {"first move forward from page 1", -1, 1, +1, 1},
      {"first move forward from page 2", -1, 2, +1, 1},
      {"first move forward past the last hit", -1, 3, +1, 0},
      {"first move back from page 1", -1, 1, -1, 0},
      {"first move back from page 3", -1, 3, -1, 2},
      {"first move back before every hit", -1, -1, -1, 2},
      {"next", 0, 0, +1, 1},
      {"wraps forward", 2, 0, +1, 0},
      {"wraps back", 0, 2, -1, 2},
      {"stale index outside the list", 7, 0, +1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NextSearchHit(flat, c.index, c.current, c.direction), c.expected) << c.name;
  EXPECT_EQ(NextSearchHit({}, -1, 0, +1), -1);
}

// The first move of a search waits for the hit it goes to: one at or after the current page, or
// the search's end when there is none after it.
TEST(Search, FirstMoveWaitsForAHitAtOrAfterTheCurrentPage) {
  using Flat = std::vector<std::pair<int, int>>;
  struct Case {
    const char* name;
    Flat flat;
    int current;
    bool done;
    int expected;
  } cases[] = {
      {"nothing yet", {}, 0, false, -1},
      {"nothing at all", {}, 0, true, -1},
      {"only hits before the current page so far", {{0, 0}, {188, 0}}, 369, false, -1},
      {"a hit on the current page", {{0, 0}, {369, 0}, {369, 1}}, 369, false, 1},
      {"a hit after the current page", {{0, 0}, {188, 0}, {370, 0}, {400, 0}}, 369, false, 2},
      {"none after it and the search ended: the first hit", {{0, 0}, {188, 0}}, 369, true, 0},
      {"from the first page", {{3, 0}}, 0, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstSearchJumpHit(c.flat, c.current, c.done), c.expected) << c.name;
  // Hits of an earlier page arriving later move the current hit down the list; its index follows.
  const Flat flat{{369, 0}, {369, 1}, {400, 0}};
  EXPECT_EQ(HitIndexAfterNewHits(flat, 1, 188, 3), 4);
  EXPECT_EQ(HitIndexAfterNewHits(flat, 0, 380, 2), 0);  // after the current hit's page
  EXPECT_EQ(HitIndexAfterNewHits(flat, -1, 188, 3), -1);
  // The pages are searched from the current one on, then from the first.
  EXPECT_EQ(SearchPageOrder(6, 3), (std::vector<int>{3, 4, 5, 0, 1, 2}));
  EXPECT_EQ(SearchPageOrder(3, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(SearchPageOrder(3, 7), (std::vector<int>{2, 0, 1}));  // a current page past the end
  EXPECT_TRUE(SearchPageOrder(0, 0).empty());
}

TEST(Links, AddressesThatReachTheSystem) {
  struct Case {
    const wchar_t* uri;
    bool accepted;
    const wchar_t* target;
  } cases[] = {
      {L"https://example.com/a?b=c", true, L"https://example.com/a?b=c"},
      {L"HTTPS://Example.COM/Path", true, L"HTTPS://Example.COM/Path"},
      {L"Http://example.com", true, L"Http://example.com"},
      {L"mailto:ada@example.com", true, L"mailto:ada@example.com"},
      {L"MailTo:Ada@Example.com", true, L"MailTo:Ada@Example.com"},
      {L"www.Example.com/x", true, L"https://www.Example.com/x"},
      {L"WWW.example.com", true, L"https://WWW.example.com"},
      {L"ftp://example.com/file", false, L""},
      {L"file:///C:/Windows/System32/calc.exe", false, L""},
      {L"javascript:alert(1)", false, L""},
      {L"JavaScript:alert(1)", false, L""},
      {L"docs/readme.html", false, L""},
      {L"//example.com/x", false, L""},
      {L"", false, L""},
      {L"https:", false, L""},
      {L"https://example.com/a\" --evil", false, L""},
      {L"https://example.com/it's", false, L""},
      {L"https://example.com/a b", false, L""},
      {L"www.example.com\t-x", false, L""},
      {L"mailto:a@b.c\r\nx", false, L""},
      {L"https://example.com/\x202Etxt.exe", false, L""},  // direction override
      {L"https://example.com/\x3000x", false, L""},
  };
  for (const Case& c : cases) {
    std::wstring target = L"left over";
    EXPECT_EQ(LinkTargetOf(c.uri, target), c.accepted) << std::string(c.uri, c.uri + wcslen(c.uri));
    EXPECT_EQ(target, c.target);
  }
}

TEST(Links, InternalLinkGoesToTheFirstCopyOfItsPage) {
  auto page = [](int32_t id, int32_t source, int32_t index) {
    PageItem p;
    p.id = id;
    p.sourceId = source;
    p.pageIndex = index;
    return p;
  };
  std::vector<PageItem> pages{page(1, 7, 0), page(2, 8, 4), page(3, 7, 4), page(4, 7, 4)};
  EXPECT_EQ(InternalLinkPage(pages, 7, 4), 2);
  EXPECT_EQ(InternalLinkPage(pages, 8, 4), 1);
  EXPECT_EQ(InternalLinkPage(pages, 7, 5), -1);  // deleted or never added
}

}  // namespace
