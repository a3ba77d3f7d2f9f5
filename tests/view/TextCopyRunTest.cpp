// The whole program with real input: a drag with the mouse across the lines of a page selects
// them, Ctrl+C copies them, and the clipboard holds the lines in reading order.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;

TEST(TextCopyRun, DragAcrossTextThenCtrlCPutsItOnTheClipboard) {
  const char* lines[] = {"Selected by dragging, line one", "then the second line", "and the third line ends it"};
  const double baselines[] = {700, 670, 640};
  TestPage page;
  std::wstring expected;
  for (int i = 0; i < 3; ++i) {
    page.texts.push_back({72, baselines[i], 20, lines[i]});
    if (i > 0) expected += L"\r\n";
    expected += std::wstring(lines[i], lines[i] + strlen(lines[i]));
  }
  TestPdfOptions options;
  options.pages = {page};
  std::wstring folder = MakeTestFolder(L"textcopy");
  std::wstring pdf = folder + L"\\drag.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();

  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForDocument(run, L"drag"));

  // Where the page lies: the program's own layout for this client size (thumbnail strip at the
  // left, one tab, no markup bar, zoom 100 %, not scrolled).
  const D2D1_RECT_F r = PageViewOf(window, {static_cast<float>(kPageWidth / kPageHeight)}).page;
  auto at = [&](double xPt, double yFromBottomPt) {
    POINT p = PointOnPage(r, kPageWidth, kPageHeight, xPt, yFromBottomPt);
    ClientToScreen(window, &p);
    return p;
  };
  POINT from = at(66, baselines[0] + 6);  // just left of the first letter, halfway up the line
  POINT to = at(560, baselines[2] + 6);   // right of the last line's end

  // A slow start may not have the page's characters yet: then nothing is selected, the clipboard
  // stays empty and the gesture is made again, until the program's own deadline.
  std::wstring pasted = DragAndCopy(window, from, to, [](const std::wstring& text) { return !text.empty(); });
  EXPECT_EQ(pasted, expected);
}

}  // namespace
