// Reading order over synthetic pages: columns, a label/value form, word gaps in Latin and CJK
// text, line pieces drawn apart, empty and blank ranges, the row sorts on pages whose characters
// defeat a tolerance comparator, and the fast join of line pieces against the restarting scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/ReadingOrder.h"

namespace {

// Characters of a word laid out left to right from (x, y) (top edge), each w wide and h tall,
// `gap` apart; a space in the text only advances the pen by one character.
void Put(std::vector<TextChar>& chars, const std::wstring& text, float x, float y, float w = 0.01f,
         float h = 0.02f, float gap = 0) {
  for (wchar_t c : text) {
    if (c != L' ') chars.push_back(TextChar{c, FloatRect{x, y, x + w, y + h}});
    x += w + gap;
  }
}

std::wstring All(const std::vector<TextChar>& chars) {
  return GetOrderedText(chars, 0, static_cast<int32_t>(chars.size()) - 1);
}

TEST(ReadingOrder, TwoColumnsAreReadOneAfterTheOther) {
  std::vector<TextChar> chars;
  // Drawn row by row across both columns, as many pages' content streams do.
  for (int row = 0; row < 4; ++row) {
    float y = 0.1f + 0.04f * static_cast<float>(row);
    Put(chars, L"left" + std::to_wstring(row) + L" words of the first column", 0.08f, y);
    Put(chars, L"right" + std::to_wstring(row) + L" more text", 0.55f, y);
  }
  EXPECT_EQ(All(chars),
            L"left0 words of the first column\r\nleft1 words of the first column\r\n"
            L"left2 words of the first column\r\nleft3 words of the first column\r\n"
            L"right0 more text\r\nright1 more text\r\nright2 more text\r\nright3 more text");
}

TEST(ReadingOrder, LabelValueFormIsReadAcrossWithTabs) {
  std::vector<TextChar> chars;
  const wchar_t* labels[] = {L"Name", L"Street", L"City"};
  const wchar_t* values[] = {L"Ada Lovelace", L"12 Byron Road", L"London"};
  for (int row = 0; row < 3; ++row) Put(chars, labels[row], 0.08f, 0.1f + 0.05f * static_cast<float>(row));
  for (int row = 0; row < 3; ++row) Put(chars, values[row], 0.35f, 0.1f + 0.05f * static_cast<float>(row));
  std::vector<TextSeg> segs = OrderedSegments(chars, 0, static_cast<int32_t>(chars.size()) - 1);
  ASSERT_EQ(segs.size(), 6u);
  for (size_t i = 0; i < segs.size(); ++i) EXPECT_EQ(segs[i].continuesRow, i % 2 == 1) << i;
  EXPECT_EQ(All(chars), L"Name\tAda Lovelace\r\nStreet\t12 Byron Road\r\nCity\tLondon");
}

TEST(ReadingOrder, WordGapsGiveSpacesByScriptAndSize) {
  struct Case {
    const char* name;
    wchar_t a, b;
    float gapInHeights;
    const wchar_t* expected;
  } cases[] = {
      {"latin 0.2", L'a', L'b', 0.2f, L"a b"},
      {"latin 0.15", L'a', L'b', 0.15f, L"a b"},
      {"latin 0.1", L'a', L'b', 0.1f, L"ab"},
      {"cjk 0.5", 0x4E2D, 0x6587, 0.5f, L"\x4E2D\x6587"},
      {"cjk 1.2", 0x4E2D, 0x6587, 1.2f, L"\x4E2D \x6587"},
      {"cjk next to latin 0.5", 0x4E2D, L'x', 0.5f, L"\x4E2D x"},
  };
  for (const Case& c : cases) {
    const float h = 0.02f;
    std::vector<TextChar> chars{{c.a, {0.1f, 0.1f, 0.11f, 0.1f + h}}};
    float x = 0.11f + c.gapInHeights * h;
    chars.push_back({c.b, {x, 0.1f, x + 0.01f, 0.1f + h}});
    EXPECT_EQ(All(chars), c.expected) << c.name;
  }
}

// Text drawn without space characters (TeX, many PDF makers): the page's text layer marks the
// word breaks it reads with spaces of its own (with an empty box where the next word starts, or
// none), where the gap may be narrower than the kerning between letters elsewhere, or none at all
// in a script font. A space between neighbours in the page's order parts two words, never two
// CJK characters; a line break tells nothing.
TEST(ReadingOrder, BreaksMarkedBetweenNeighboursAreWordGaps) {
  const float h = 0.02f;
  const FloatRect none{-1, -1, -1, -1};
  struct Case {
    const char* name;
    wchar_t a, b;
    float gapInHeights;
    wchar_t mark;    // the white space between them in the page's order, 0 for none
    bool markBoxed;  // the mark has an empty box where b starts (else none)
    const wchar_t* expected;
  } cases[] = {
      {"marked space, 0.1", L'f', L'o', 0.1f, L' ', true, L"f o"},
      {"marked space without a box, 0.1", L'f', L'o', 0.1f, L' ', false, L"f o"},
      {"marked space, overlapping", L'f', L'o', -0.1f, L' ', true, L"f o"},
      {"no mark, 0.1 (kerned letters)", L'f', L'o', 0.1f, 0, false, L"fo"},
      {"marked line break, 0.1", L'x', L'2', 0.1f, L'\n', false, L"x2"},
      {"marked line break, 0.2", L'x', L'y', 0.2f, L'\r', false, L"x y"},
      {"cjk, marked space, 0.3", 0x4E2D, 0x6587, 0.3f, L' ', true, L"\x4E2D\x6587"},
      {"cjk, marked space, 1.2", 0x4E2D, 0x6587, 1.2f, L' ', true, L"\x4E2D \x6587"},
      {"cjk next to latin, marked, 0.1", 0x4E2D, L'x', 0.1f, L' ', true, L"\x4E2D x"},
  };
  for (const Case& c : cases) {
    std::vector<TextChar> chars{{c.a, {0.1f, 0.1f, 0.11f, 0.1f + h}}};
    const float x = 0.11f + c.gapInHeights * h;
    if (c.mark) chars.push_back({c.mark, c.markBoxed ? FloatRect{x, 0.1f, x, 0.1f + h} : none});
    chars.push_back({c.b, {x, 0.1f, x + 0.01f, 0.1f + h}});
    EXPECT_EQ(All(chars), c.expected) << c.name;
  }

  // A mark counts only between neighbours in the page's order: a letter drawn after a word on
  // another line, behind a break mark, and placed close after "ab" continues that word.
  std::vector<TextChar> chars;
  Put(chars, L"ab", 0.1f, 0.1f);
  chars.push_back({L'x', {0.5f, 0.3f, 0.51f, 0.32f}});
  chars.push_back({L' ', {0.122f, 0.1f, 0.122f, 0.12f}});
  chars.push_back({L'c', {0.122f, 0.1f, 0.132f, 0.12f}});
  EXPECT_EQ(All(chars), L"abc\r\nx");
}

// Cells of a table drawn as one line (neighbouring columns closer than the gap that ends a
// line): read for a spreadsheet, a gap wider than 0.8 of the taller character's height parts them
// into segments of their own (between two CJK characters, wider than its height, where a blank
// would part them); read as text, they stay one line.
TEST(ReadingOrder, CellsApartSplitsALineAtGapsWiderThanItsCharacters) {
  const float h = 0.02f;
  std::vector<TextChar> chars;
  Put(chars, L"21.7%", 0.1f, 0.1f);
  Put(chars, L"\x91CD\x70B9\x63A8\x5E7F", 0.15f + 1.3f * h, 0.1f, h, h, 0.003f);
  Put(chars, L"12.5", 0.1f, 0.14f);
  Put(chars, L"13.7", 0.14f + 0.85f * h, 0.14f);
  Put(chars, L"\x59D3", 0.1f, 0.18f, h);
  Put(chars, L"\x540D", 0.12f + 0.9f * h, 0.18f, h);
  Put(chars, L"of", 0.1f, 0.22f);  // words 0.7 heights apart
  Put(chars, L"the", 0.134f, 0.22f);
  Put(chars, L"text", 0.178f, 0.22f);
  const int32_t last = static_cast<int32_t>(chars.size()) - 1;
  EXPECT_EQ(All(chars), L"21.7% \x91CD\x70B9\x63A8\x5E7F\r\n12.5 13.7\r\n\x59D3\x540D\r\nof the text");
  std::vector<TextSeg> cells = OrderedSegments(chars, 0, last, 1, true);
  const wchar_t* texts[] = {L"21.7%", L"\x91CD\x70B9\x63A8\x5E7F", L"12.5", L"13.7", L"\x59D3\x540D", L"of the text"};
  ASSERT_EQ(cells.size(), std::size(texts));
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].text, texts[i]) << i;
    EXPECT_EQ(cells[i].continuesRow, i == 1 || i == 3) << i;
  }
  EXPECT_FLOAT_EQ(cells[0].box.x1, 0.15f);
  EXPECT_FLOAT_EQ(cells[1].box.x0, 0.15f + 1.3f * h);
  EXPECT_FLOAT_EQ(cells[1].charHeight, h);
}

TEST(ReadingOrder, LinePiecesDrawnApartAreJoined) {
  std::vector<TextChar> chars;
  Put(chars, L"first half", 0.1f, 0.1f);
  Put(chars, L"next line", 0.1f, 0.2f);
  Put(chars, L"second half", 0.1f + 0.01f * 11, 0.1f);  // one character width after "half"
  std::vector<TextSeg> segs = OrderedSegments(chars, 0, static_cast<int32_t>(chars.size()) - 1);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].text, L"first half second half");
  EXPECT_FALSE(segs[0].continuesRow);
  EXPECT_FLOAT_EQ(segs[0].box.x1, 0.1f + 0.01f * 22);
  EXPECT_FLOAT_EQ(segs[0].charHeight, 0.02f);
  EXPECT_EQ(segs[1].text, L"next line");
}

TEST(ReadingOrder, EmptyRangesBlankCharactersAndCutRanges) {
  std::vector<TextChar> chars;
  Put(chars, L"ab", 0.1f, 0.1f);
  chars.push_back({L'x', {-1, -1, -1, -1}});                  // no box
  chars.push_back({0, {0.13f, 0.1f, 0.14f, 0.12f}});          // zero code unit
  chars.push_back({0x3000, {0.14f, 0.1f, 0.15f, 0.12f}});     // ideographic space
  chars.push_back({0x00A0, {0.15f, 0.1f, 0.16f, 0.12f}});     // no-break space
  chars.push_back({L'\n', {0.16f, 0.1f, 0.17f, 0.12f}});
  chars.push_back({L'y', {0.2f, 0.1f, NAN, 0.12f}});          // a box that is not a number
  Put(chars, L"cd", 0.125f, 0.1f);
  EXPECT_EQ(All(chars), L"ab cd");
  EXPECT_TRUE(OrderedSegments({}, 0, 10).empty());
  EXPECT_EQ(GetOrderedText(chars, 5, 2), L"");                // last before first
  EXPECT_EQ(GetOrderedText(chars, 3, 7), L"");                // nothing visible in the range
  EXPECT_EQ(GetOrderedText(chars, -5, 1), L"ab");             // first below 0
  EXPECT_EQ(GetOrderedText(chars, 9, 1000), L"d");            // last beyond the end
  for (wchar_t c : {L' ', L'\t', L'\r', wchar_t(0x2003), wchar_t(0x2028), wchar_t(0x3000)})
    EXPECT_TRUE(IsReadingOrderSpace(c)) << int(c);
  for (wchar_t c : {L'a', L'-', wchar_t(0x4E2D), wchar_t(0x200B)}) EXPECT_FALSE(IsReadingOrderSpace(c)) << int(c);
}

// Tops that climb by 0.6 of the tolerance from one character to the next make "same row" chain
// without end under a tolerance comparator, which is then no ordering at all; x runs backwards
// so that every pair compared the other way disagrees.
std::vector<TextChar> ChainPage(size_t count, unsigned seed) {
  std::vector<TextChar> chars;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> jitter(0.0f, 0.004f);
  for (size_t i = 0; i < count; ++i) {
    float h = 0.01f;
    float y = 0.003f * static_cast<float>(i % 300) + jitter(random);
    float x = 0.9f - 0.0025f * static_cast<float>(i % 331);
    chars.push_back(TextChar{static_cast<wchar_t>(L'a' + i % 26), FloatRect{x, y, x + 0.002f, y + h}});
  }
  return chars;
}

void ExpectSameCharacters(const std::vector<TextChar>& in, const std::wstring& out) {
  std::wstring a, b;
  for (const TextChar& c : in) a += c.ch;
  for (wchar_t c : out)
    if (c != L' ' && c != L'\r' && c != L'\n' && c != L'\t') b += c;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b) << "characters lost or repeated";
}

TEST(ReadingOrder, InconsistentTolerancesStillGiveOneFixedOrder) {
  // Above 60000 characters they are sorted into rows first, and so many lines are ordered by the
  // row sort too.
  std::vector<TextChar> many = ChainPage(60500, 7);
  std::wstring once = All(many);
  EXPECT_EQ(once, All(many));
  ExpectSameCharacters(many, once);
  // A smaller page of the same kind goes through the line joins and the recursive split.
  std::vector<TextChar> few = ChainPage(1200, 11);
  std::wstring text = All(few);
  EXPECT_EQ(text, All(few));
  ExpectSameCharacters(few, text);
}

TEST(ReadingOrder, RowSortGroupsRowsThenOrdersThemLeftToRight) {
  // Tops 0, 0.004, 0.008 with tolerance 0.005: the first two share a row, the third starts one,
  // although it lies within the tolerance of the second.
  std::vector<FloatRect> boxes{{0.5f, 0.008f, 0.6f, 0.02f}, {0.3f, 0.004f, 0.4f, 0.02f}, {0.1f, 0, 0.2f, 0.02f},
                               {0.0f, 0.3f, 0.1f, 0.31f}};
  std::vector<int32_t> ids{3, 0, 1, 2};
  SortInRows(ids, boxes, 0.005f, false);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 1, 0, 3}));
}

// The join as the restarting scan does it: the first pair (k, l) in list order that qualifies is
// merged, and the scan starts again.
void JoinByRestartingScan(const std::vector<TextChar>& kept, std::vector<TextLine>& lines, float h) {
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t k = 0; k < lines.size() && !merged; ++k) {
      for (size_t l = 0; l < lines.size() && !merged; ++l) {
        if (k == l || !LineContinues(lines[k].box, lines[l].box, h)) continue;
        TextLine& line = lines[k];
        line.chars.insert(line.chars.end(), lines[l].chars.begin(), lines[l].chars.end());
        std::stable_sort(line.chars.begin(), line.chars.end(),
                         [&](int32_t a, int32_t b) { return kept[a].box.x0 < kept[b].box.x0; });
        const FloatRect& b = lines[l].box;
        line.box = FloatRect{std::min(line.box.x0, b.x0), std::min(line.box.y0, b.y0), std::max(line.box.x1, b.x1),
                             std::max(line.box.y1, b.y1)};
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(l));
        merged = true;
      }
    }
  }
}

TEST(ReadingOrder, FastJoinMatchesTheRestartingScan) {
  size_t merges = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Short pieces scattered over a few rows, in random drawing order, with sizes that vary, so
    // that joins cascade and pieces compete for the same neighbour.
    std::vector<TextChar> kept;
    int pieces = 20 + static_cast<int>(seed % 5) * 20;
    for (int p = 0; p < pieces; ++p) {
      float h = 0.015f + 0.01f * unit(random);
      float y = 0.05f + 0.03f * static_cast<float>(static_cast<int>(unit(random) * 6)) + 0.006f * unit(random);
      float x = 0.9f * unit(random);
      int len = 1 + static_cast<int>(unit(random) * 4);
      for (int i = 0; i < len; ++i, x += h * 0.6f)
        kept.push_back(TextChar{static_cast<wchar_t>(L'a' + p % 26), FloatRect{x, y, x + h * 0.5f, y + h}});
    }
    float h = 0.02f;
    std::vector<TextLine> fast = BuildTextLines(kept, h);
    std::vector<TextLine> slow = fast;
    JoinLinePieces(kept, fast, h);
    JoinByRestartingScan(kept, slow, h);
    merges += BuildTextLines(kept, h).size() - slow.size();
    ASSERT_EQ(fast.size(), slow.size()) << "seed " << seed;
    for (size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].chars, slow[i].chars) << "seed " << seed << " line " << i;
      EXPECT_TRUE(fast[i].box == slow[i].box) << "seed " << seed << " line " << i;
    }
  }
  EXPECT_GT(merges, 100u);  // the pages do make the join work
}

}  // namespace
