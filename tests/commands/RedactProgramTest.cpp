// The whole program redacting a line with real input: the mouse drags across one line of the
// first page, 工具 › 涂黑 is chosen from the menu bar, Ctrl+S saves the file in place. The saved
// file has no text left of that page (it is one picture now) while the second page keeps its
// text; poppler on the host reads it. Then 工具 › 认字 is refused, as Wine cannot recognise text.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "shell/AppState.h"
#include "support/HostTools.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;

TEST(RedactProgram, ASelectedLineRedactedFromTheMenuIsGoneFromTheSavedFile) {
  ASSERT_TRUE(MeasureLikeTheProgram());

  const double baselines[] = {700, 600, 500};
  TestPage first;
  first.texts = {{72, baselines[0], 20, "Keep this first line"},
                 {72, baselines[1], 20, "REDACT THIS SECRET LINE"},
                 {72, baselines[2], 20, "Keep the last line too"}};
  TestPage second;
  second.texts = {{72, 700, 20, "Second page stays searchable"}};
  TestPdfOptions options;
  options.pages = {first, second};
  std::wstring folder = MakeTestFolder(L"redactprogram");
  std::wstring pdf = folder + L"\\redact.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));
  std::string before;
  ASSERT_TRUE(ReadTestFile(pdf, before));

  // The script's shot comes once the document reached the view and no job runs.
  const std::wstring ready = folder + L"\\ready.png";
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"idle;shot:" + ready + L";wait:240000;quit", {pdf})))
      << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForDocument(run, L"redact")) << "the document did not open";
  ASSERT_TRUE(WaitForCompleteFile(ready)) << "the program did not come to rest";

  const float aspect = static_cast<float>(kPageWidth / kPageHeight);
  const D2D1_RECT_F r = PageViewOf(window, {aspect, aspect}).page;
  auto at = [&](double xPt, double yFromBottomPt) {
    POINT p = PointOnPage(r, kPageWidth, kPageHeight, xPt, yFromBottomPt);
    ClientToScreen(window, &p);
    return p;
  };

  // Across the second line only. A slow start may not have the page's characters yet: then
  // nothing is selected, and the drag is made again until the selection shows on the screen.
  POINT from = at(66, baselines[1] + 6), to = at(500, baselines[1] + 6);
  const POINT lineStart = PointOnPage(r, kPageWidth, kPageHeight, 66, baselines[1] + 6);
  const POINT lineEnd = PointOnPage(r, kPageWidth, kPageHeight, 500, baselines[1] + 6);
  auto selectionShown = [&](const Screen& c) {
    int n = 0;
    for (LONG y = lineStart.y - 6; y <= lineStart.y + 6; ++y)
      for (LONG x = lineStart.x; x < lineEnd.x; ++x) {
        const unsigned p = c.Pixel(x, y);
        n += std::abs(static_cast<int>(p >> 16 & 255) - 164) < 16 && std::abs(static_cast<int>(p >> 8 & 255) - 201) < 16 &&
             std::abs(static_cast<int>(p & 255) - 246) < 16;
      }
    return n > 200;
  };
  Screen screen;
  const bool selected = WaitUntil(
      [&] {
        BringToFront(window, 5000);
        DragScreen(from, to, 8);
        return CaptureUntil(window, folder, 3000, &screen, selectionShown);
      },
      kProgramWaitMs);
  ASSERT_TRUE(selected) << "the drag selected no text";

  // 工具 › 涂黑, where the overlay menu puts it under its title; the document is edited then.
  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  context.textSelection = true;
  ASSERT_TRUE(ChooseShownBarMenuItem(window, 5, L"涂黑", context, folder));
  WaitForDocument(run, L"redact", 1);

  std::string after;
  bool saved = SaveWithCtrlS(run, pdf, L"redact", before, &after);  // the saved file is opened again in place

  // 工具 › 认字: Wine has no recognition engine, so the switch stays off and a toast says so
  // (the screen at rest is kept in the test folder). With nothing changed the window closes at
  // once, without asking to save.
  if (saved) {
    context.textSelection = false;
    EXPECT_TRUE(ChooseShownBarMenuItem(window, 5, L"认字：存储时让扫描页能搜索", context, folder));
    CaptureSteady(window, folder, kStateWaitMs, &screen);
  }
  const long closed = EndProgram(run, 20000);
  ASSERT_TRUE(saved) << "Ctrl+S did not write the redacted file";
  EXPECT_NE(closed, -1) << "the window asked to save: the OCR layer was switched on";

  std::string host = HostPathOf(pdf);
  if (host.empty()) GTEST_SKIP() << "not under Wine: no poppler check";
  std::string text;
  int code = -1;
  ASSERT_TRUE(RunHostCommand("pdftotext '" + host + "' -", text, code));
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page stays searchable"), std::string::npos) << text;
  std::string images;
  ASSERT_TRUE(RunHostCommand("pdfimages -list -f 1 -l 1 '" + host + "'", images, code));
  size_t rows = 0;
  for (size_t at = images.find(" image "); at != std::string::npos; at = images.find(" image ", at + 1)) ++rows;
  EXPECT_EQ(rows, 1u) << images;
}

}  // namespace
