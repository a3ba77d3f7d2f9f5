// The whole program on pages of millions of cheap operators, each page within the content bound in
// bytes but building gigabytes in PDFium (a picture drawn, a shading painted, a line of text
// shown, a rectangle added to a path, over and over, or marked content thousands of levels deep
// in a few hundred kilobytes): each opens, says its page is too large to
// draw, stays within the memory budget and ends at once when closed. Pages just under the bound,
// weighed as the guard weighs them, draw in full with no note within the same budget.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "engine/guards/Bounds.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/OperatorPdfs.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

// The memory budget of the whole program.
constexpr uint64_t kMemoryBudget = 1536ull << 20;

// As many of the operator as the content bound holds in bytes, less a megabyte.
size_t FillingTheBound(CheapOperator kind) {
  return (kMaxPageContentBytes - (1u << 20)) / CheapOperatorText(kind).size();
}

// Opens the file in the program, draws its page, and checks the memory it took and what it showed:
// the page blank with the note when `blank`, else drawn in full without it.
void OpenAndLook(const std::wstring& folder, const wchar_t* name, const std::string& pdf, bool blank) {
  SCOPED_TRACE(testing::Message() << "file " << std::string(name, name + wcslen(name)));
  const std::wstring path = folder + L"\\" + name + L".pdf";
  ASSERT_TRUE(WriteTestFile(path, pdf));
  const std::wstring texts = folder + L"\\" + name + L"-texts.txt", shot = folder + L"\\" + name + L"-shot.png";
  const std::wstring pages = folder + L"\\" + name + L"-pages.txt";
  const std::wstring script = L"size:1000,760;idle;toastdump:" + texts + L";settled;dump:" + pages + L";toastdump:" +
                              texts + L";shot:" + shot + L";wait:600000;quit";
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {path}), {{L"TESSARO_LANG", L"en"}}));
  const bool drawn = WaitForFile(shot, 300000);
  const uint64_t peak = PeakMemoryOf(run.pi.hProcess);
  const ULONGLONG closedAt = GetTickCount64();
  const long code = EndProgram(run, 20000);
  const ULONGLONG tookMs = GetTickCount64() - closedAt;
  std::printf("%ls: %llu MB at the peak\n", name, static_cast<unsigned long long>(peak >> 20));
  ASSERT_TRUE(drawn) << "the window did not draw the page";
  EXPECT_EQ(code, 0) << "ended " << tookMs << " ms after the close";
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, kMemoryBudget) << peak / 1048576 << " MB at the peak";
  std::string dump, toasts;
  ASSERT_TRUE(ReadTestFile(pages, dump));
  EXPECT_NE(dump.find(std::string(name, name + wcslen(name)) + "#1"), std::string::npos) << dump;
  ASSERT_TRUE(ReadTestFile(texts, toasts));
  EXPECT_EQ(toasts.find("too large to draw here") != std::string::npos, blank) << toasts;
  // The page's blue square: drawn with the rest of an honest page, blank on a page too large.
  Png picture;
  ASSERT_TRUE(ReadPng(shot, &picture));
  size_t blue = 0;
  for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4)
    blue += picture.bgra[i] > 200 && picture.bgra[i + 1] < 60 && picture.bgra[i + 2] < 60;
  EXPECT_EQ(blue > 2000, !blank) << blue << " blue pixels";
}

TEST(CheapOperatorsRun, PagesOfMillionsOfCheapOperatorsStayWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"cheap-operators");
  const struct {
    const wchar_t* name;
    CheapOperator kind;
    size_t count;
    bool blank;  // the page is too large to draw
  } files[] = {
      {L"pictures", CheapOperator::PictureDraw, FillingTheBound(CheapOperator::PictureDraw), true},
      {L"shadings", CheapOperator::Shading, FillingTheBound(CheapOperator::Shading), true},
      {L"quotes", CheapOperator::NextLineText, FillingTheBound(CheapOperator::NextLineText), true},
      {L"rectangles", CheapOperator::Rectangles, FillingTheBound(CheapOperator::Rectangles), true},
      // Just under the bound as the guard weighs them: 22 and 36 bytes of content each.
      {L"pictures-under", CheapOperator::PictureDraw, 4200000, false},
      {L"rectangles-under", CheapOperator::Rectangles, 2600000, false},
  };
  for (const auto& f : files) OpenAndLook(folder, f.name, MakeCheapOperatorPdf(f.kind, f.count), f.blank);
}

// Marked content nested deep in a few hundred kilobytes: each level begun copies those it is
// inside. Past the bound (20,000 levels one inside another; 2,000 around 100,000 tagged lines),
// and just under it; tagged text as documents write it draws.
TEST(CheapOperatorsRun, MarkedContentNestedDeepStaysWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"nested-marks");
  const struct {
    const wchar_t* name;
    size_t depth, runs;
    bool blank;
  } files[] = {
      {L"marks-deep", 20000, 1, true},
      {L"marks-deep-lines", 2000, 100000, true},
      {L"marks-under", 9500, 1, false},
      {L"marks-tagged", 3, 20000, false},
  };
  for (const auto& f : files) OpenAndLook(folder, f.name, MakeNestedMarksPdf(f.depth, f.runs, true), f.blank);
}

}  // namespace
