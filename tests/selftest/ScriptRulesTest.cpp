// The script's argument reading, grid points, drag steps and dump lines, and the self-test's
// report lines and folder rule, as plain functions.
#include <gtest/gtest.h>

#include <stdexcept>

#include "output/TextUtf8.h"
#include "selftest/ScriptRules.h"
#include "selftest/SelfTestFolder.h"
#include "selftest/SelfTestReport.h"
#include "selftest/SelfTestSupport.h"
#include "support/SelfTestFixtures.h"
#include "support/TestPdfs.h"

namespace {

bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(ScriptArguments, NumbersAndLists) {
  struct Case {
    const wchar_t* text;
    int asInt;
    double asReal;
  } cases[] = {
      {L"12", 12, 12}, {L"  -3x", -3, -3}, {L"", 0, 0}, {L"abc", 0, 0}, {L"1.75", 1, 1.75}, {L"+8,2", 8, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptInt(c.text), c.asInt) << c.asInt;
    EXPECT_DOUBLE_EQ(ScriptReal(c.text), c.asReal);
  }
  EXPECT_TRUE(SplitScriptArgument(L"", L',').empty());
  EXPECT_EQ(SplitScriptArgument(L"1,,3", L','), (std::vector<std::wstring>{L"1", L"", L"3"}));
  EXPECT_EQ(SplitScriptArgument(L"2,0.1,0.2,0.3", L',').size(), 4u);  // "tdrag" wants five
  // With five pages: 99 does not exist, the order given is kept.
  EXPECT_EQ(PagesToSelect(L"3,99,1", 5), (std::vector<int>{3, 1}));
  EXPECT_TRUE(PagesToSelect(L"", 5).empty());
  EXPECT_TRUE(PagesToSelect(L"0,-1,6", 5).empty());
  int a = 0, b = 0;
  EXPECT_TRUE(ParseScriptPair(L"2>1", a, b));
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_FALSE(ParseScriptPair(L"2-1", a, b));
}

// Two columns of 100 x 140 cells, gaps 10 x 20, origin (8, 50), scrolled by 30.
GridGeometry Grid() {
  GridGeometry g;
  g.w = 100;
  g.h = 140;
  g.gx = 10;
  g.gy = 20;
  g.x0 = 8;
  g.y0 = 50;
  g.c = 2;
  g.s = 30;
  return g;
}

TEST(ScriptGrid, CellAndDropPoints) {
  GridGeometry g = Grid();
  struct Case {
    int i;
    POINT expected;
  } cells[] = {
      {0, {58, 70}},    // x0 + w/2; y0 + w/2 (half the width, not the height) - scroll
      {1, {168, 70}},   // next column: + w + gx
      {2, {58, 230}},   // next row: + h + gy
      {5, {168, 390}},
  };
  for (const Case& c : cells) EXPECT_TRUE(GridCellPoint(g, c.i) == c.expected) << c.i;
  g.x0 = 8.9f;  // truncated toward zero
  EXPECT_EQ(GridCellPoint(g, 0).x, 58);
  g = Grid();
  // Five pages: before page 2 is half a gap left of cell 1; past the end is half a gap right of
  // the last cell (cell 4: column 0, row 2).
  EXPECT_TRUE(DragInsertPoint(g, 2, 5) == (POINT{113, 70}));
  EXPECT_TRUE(DragInsertPoint(g, 1, 5) == (POINT{3, 70}));
  EXPECT_TRUE(DragInsertPoint(g, 99, 5) == (POINT{113, 390}));
  EXPECT_TRUE(RubberStartPoint(g, 3) == (POINT{3, 170}));
  // "rubber" takes any numbers: with five pages, from cell 7's corner, and to cell 99 (column 0,
  // row 49) far below the list.
  POINT from{}, to{};
  ASSERT_TRUE(RubberDrag(L"7>2", g, from, to));
  EXPECT_TRUE(from == (POINT{3, 490}));
  EXPECT_TRUE(to == (POINT{168, 70}));
  ASSERT_TRUE(RubberDrag(L"1>99", g, from, to));
  EXPECT_TRUE(from == (POINT{3, 10}));
  EXPECT_TRUE(to == (POINT{58, 7910}));
  EXPECT_TRUE(RubberDrag(L"0>0", g, from, to));
  EXPECT_FALSE(RubberDrag(L"3", g, from, to));
  EXPECT_TRUE(DragShowPoint(g, 2, 5) == (POINT{113, 70}));
  EXPECT_TRUE(DragShowPoint(g, 99, 5) == (POINT{3, 390}));
  // Drop positions are kept inside the page list; below page 1 there is none.
  EXPECT_EQ(ScriptDropIndex(1, 5), 0);
  EXPECT_EQ(ScriptDropIndex(6, 5), 5);
  EXPECT_EQ(ScriptDropIndex(99, 5), 5);
  EXPECT_EQ(ScriptDropIndex(0, 5), -1);
}

TEST(ScriptDrag, StepsEndAtTheTarget) {
  std::vector<POINT> steps = DragSteps({0, 0}, {10, -7}, 3, false);
  ASSERT_EQ(steps.size(), 3u);
  // Integer steps multiply first and truncate toward zero: 10*1/3 = 3, -7*1/3 = -2.
  EXPECT_TRUE(steps[0] == (POINT{3, -2}));
  EXPECT_TRUE(steps[1] == (POINT{6, -4}));
  EXPECT_TRUE(steps[2] == (POINT{10, -7}));
  std::vector<POINT> real = DragSteps({100, 100}, {101, 110}, 6, true);
  ASSERT_EQ(real.size(), 6u);
  EXPECT_TRUE(real[0] == (POINT{100, 101}));  // 100 + 10/6 = 101.67
  EXPECT_TRUE(real[5] == (POINT{101, 110}));
  EXPECT_TRUE(DragSteps({1, 1}, {2, 2}, 0, false).empty());
  LPARAM p = ScriptPointParam(300, 20);
  EXPECT_EQ(LOWORD(p), 300);
  EXPECT_EQ(HIWORD(p), 20);
  EXPECT_EQ(static_cast<short>(LOWORD(ScriptPointParam(-5, 7))), -5);
}

TEST(ScriptDumps, LineFormats) {
  EXPECT_EQ(PageDumpLine({{L"thirty", 0, 0, false}, {L"thirty", 1, 1, true}, {L"thirty", 2, 0, false}}, true),
            L"thirty#1 thirty#2r1* thirty#3 | dirty\r\n");
  EXPECT_EQ(PageDumpLine({{L"?", 4, 3, false}}, false), L"?#5r3 | clean\r\n");
  EXPECT_EQ(PageDumpLine({}, false), L"| clean\r\n");
  EXPECT_EQ(MarkDumpLine(2, 1, L"你好"), L"2\t1\t你好\r\n");
  EXPECT_EQ(MarkDumpLine(0, 8, L""), L"0\t8\t\r\n");
  EXPECT_EQ(LinkDumpLine(1, -1, L"https://example.com/"), L"1\t-1\thttps://example.com/\r\n");
  EXPECT_EQ(LinkDumpLine(3, 0, L""), L"3\t0\t\r\n");
  EXPECT_EQ(FieldDumpLine(L"info.color", 2, L"blue", true), L"info.color\t2\tblue\ton\r\n");
  EXPECT_EQ(FieldDumpLine(L"name", 0, L"", false), L"name\t0\t\toff\r\n");
}

TEST(SelfTestReport, LineFormats) {
  EXPECT_EQ(SelfTestSectionLine(L"1. 合并"), L"……1. 合并\r\n");
  EXPECT_EQ(SelfTestResultLine(true, L"读出 thirty.pdf 的页数", L"30"), L"通过  读出 thirty.pdf 的页数（30）\r\n");
  EXPECT_EQ(SelfTestResultLine(false, L"合并两个 PDF", L""), L"失败  合并两个 PDF\r\n");
  EXPECT_EQ(SelfTestSummary(0), L"\r\n全部通过\r\n");
  EXPECT_EQ(SelfTestSummary(3), L"\r\n有 3 项失败\r\n");
  // A check that could not run is neither passed nor failed, and the summary names it.
  EXPECT_EQ(SelfTestSkippedLine(L"认出页面上的字", L"这台电脑没有 Windows 离线文字识别"),
            L"跳过  认出页面上的字（这台电脑没有 Windows 离线文字识别）\r\n");
  EXPECT_EQ(SelfTestSummary(0, {L"认出页面上的字", L"扫描页存成能搜索的 PDF"}),
            L"\r\n没有失败，跳过 2 项：认出页面上的字、扫描页存成能搜索的 PDF\r\n");
  EXPECT_EQ(SelfTestSummary(1, {L"打印 3 页"}), L"\r\n有 1 项失败，跳过 1 项：打印 3 页\r\n");
  EXPECT_EQ(SelfTestReportBytes(L"……a\r\n"), "\xEF\xBB\xBF\xE2\x80\xA6\xE2\x80\xA6" "a\r\n");
}

TEST(SelfTestFolder, EmptyAndRootFoldersAreRefused) {
  for (const wchar_t* bad : {L"", L"  ", L"C:", L"C:\\", L"c:/", L"\\\\server\\share", L"\\\\server\\share\\",
                             L"\\\\?\\C:\\", L"\\\\server"})
    EXPECT_FALSE(SelfTestFolderProblem(bad).empty()) << static_cast<int>(wcslen(bad));
  for (const wchar_t* good : {L"C:\\work", L"C:\\work\\", L"D:\\a\\b", L"\\\\server\\share\\tests", L"relative"})
    EXPECT_TRUE(SelfTestFolderProblem(good).empty());
}

TEST(SelfTestChecks, ColumnsMustBeReadOneAfterTheOther) {
  std::wstring left, right, across;
  const wchar_t* words[] = {L"one", L"two", L"three"};
  for (const wchar_t* w : words) {
    left += std::wstring(L"Left ") + w + L" of the first column\r\n";
    right += std::wstring(L"Right ") + w + L" of the second column\r\n";
    across += std::wstring(L"Left ") + w + L" of the first column Right " + w + L" of the second column\r\n";
  }
  std::wstring title = L"Title Across\r\n";
  EXPECT_TRUE(ColumnsReadInOrder(title + left + right));
  EXPECT_FALSE(ColumnsReadInOrder(title + across));        // lines read across both columns
  EXPECT_FALSE(ColumnsReadInOrder(title + right + left));  // the right column first
  EXPECT_FALSE(ColumnsReadInOrder(left + title + right));  // the title not first
  EXPECT_FALSE(ColumnsReadInOrder(title + left));          // a column missing
  EXPECT_FALSE(ColumnsReadInOrder(title + L"Left two\r\nLeft one\r\n" + right));
}

TEST(SelfTestSources, NamesAndImageFlag) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    bool image;
  } cases[] = {
      {L"C:\\f\\thirty.pdf", L"thirty", false},
      {L"C:\\f\\photo.PDF", L"photo", true},  // the extension is compared with case
      {L"C:\\f\\a.b.pdf", L"a.b", false},
      {L"C:\\f\\shot.png", L"shot", true},
      {L"C:\\f.d\\noext", L"noext", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TestDisplayName(c.path), c.name);
    EXPECT_EQ(IsTestImagePath(c.path), c.image);
  }
  Source missing = OpenTestSource(7, L"C:\\nowhere\\missing.pdf");
  EXPECT_EQ(missing.pageCount, 0);
  EXPECT_TRUE(ListSourcePages(missing).empty());
  EXPECT_EQ(CountMatchingFiles(L"C:\\nowhere-at-all", L"*.pdf"), 0);
}

TEST(SelfTestLimit, AStepPastItsLimitIsLeftAndReported) {
  int out = 0;
  EXPECT_TRUE(RunWithTimeLimit<int>([] { return 5; }, 5000, out));
  EXPECT_EQ(out, 5);
  EXPECT_FALSE(SelfTestStepAbandoned());
  EXPECT_FALSE(RunWithTimeLimit<int>(
      [] {
        Sleep(3000);
        return 1;
      },
      100, out));
  EXPECT_TRUE(SelfTestStepAbandoned());
  // A step left running may hold the worker: later steps get the short limit.
  EXPECT_EQ(EffectiveStepLimit(kSelfTestStepLimitMs), kSelfTestLimitAfterHangMs);
  EXPECT_EQ(EffectiveStepLimit(5000), 5000u);
  EXPECT_THROW(RunWithTimeLimit<int>([]() -> int { throw std::runtime_error("boom"); }, 5000, out),
               std::runtime_error);
  EXPECT_EQ(TimeLimitMessage(180000), L"没有在 180 秒内做完");
}

TEST(SelfTestLimit, ASaveThatDoesNotReturnInTimeFailsWithTheMessage) {
  std::wstring folder = MakeTestFolder(L"selftest-limit");
  ASSERT_TRUE(WriteTestFile(folder + L"\\thirty.pdf", MakeThirtyPdf()));
  Source thirty = OpenTestSource(1, folder + L"\\thirty.pdf");
  ASSERT_EQ(thirty.pageCount, 30);
  std::vector<Source> sources;
  std::vector<PageItem> pages;
  for (int i = 0; i < 200; ++i) {
    thirty.id = 100 + i;
    sources.push_back(thirty);
    for (const PageItem& p : ListSourcePages(thirty)) pages.push_back(p);
  }
  bool timedOut = false;
  Job r = RunTestJob(MakeSaveJob(sources, pages, folder + L"\\big.pdf"), 20, &timedOut);
  EXPECT_TRUE(timedOut);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, TimeLimitMessage(20));
  EXPECT_EQ(r.output, folder + L"\\big.pdf");
  // Within its limit the same kind of job comes back with its own result.
  Job small = RunTestJob(MakeSaveJob({thirty}, ListSourcePages(thirty), folder + L"\\small.pdf"), 0, &timedOut);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(small.ok) << ToUtf8(small.error);
}

}  // namespace
