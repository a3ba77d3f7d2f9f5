// The whole program redacting a line with real input: the mouse drags across one line of the
// first page, 工具 › 涂黑 is chosen from the menu bar, Ctrl+S saves the file in place. The saved
// file has no text left of that page (it is one picture now) while the second page keeps its
// text; poppler on the host reads it. Then 工具 › 认字 is refused, as Wine cannot recognise text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/UiText.h"
#include "support/HostTools.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"
#include "view/PageLayout.h"

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  ReadTestFile(path, bytes);
  return bytes;
}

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
  const std::string before = Bytes(pdf);

  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForDocument(run, L"redact"));

  RECT client{};
  GetClientRect(window, &client);
  D2D1_RECT_F content{};
  ThumbArea strip, sheet;
  LayoutAreasFor(ViewMode::Thumbnails, static_cast<float>(client.right), static_cast<float>(client.bottom),
                 TopBarHeightFor(1, 1, false, true), 1, content, strip, sheet);
  ViewGeometry g;
  g.content = content;
  const float aspect = static_cast<float>(kPageWidth / kPageHeight);
  PageLayout layout = LayoutPagesFor({aspect, aspect}, g);
  D2D1_RECT_F r = PageRectFor(layout, 0, g);
  auto at = [&](double xPt, double yFromBottomPt) {
    POINT p{static_cast<LONG>(r.left + (r.right - r.left) * xPt / kPageWidth),
            static_cast<LONG>(r.top + (r.bottom - r.top) * (kPageHeight - yFromBottomPt) / kPageHeight)};
    ClientToScreen(window, &p);
    return p;
  };

  // Across the second line only, then 工具 › 涂黑, where the overlay menu puts it under its title.
  // The selection needs the page's characters, which arrive from the worker a while after the
  // page: until the redaction has made the document edited, the line is selected again.
  POINT from = at(66, baselines[1] + 6), to = at(500, baselines[1] + 6);
  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  context.textSelection = true;
  bool redacted = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        SetForegroundWindow(window);
        SetCursorPos(from.x, from.y);
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        for (int step = 1; step <= 8; ++step) {
          SetCursorPos(from.x + (to.x - from.x) * step / 8, from.y);
          SendMouse(MOUSEEVENTF_MOVE);
        }
        SendMouse(MOUSEEVENTF_LEFTUP);
        // The menu clicked with real input too: taken after the selection, in order.
        redacted = ChooseBarMenuItem(window, 5, L"涂黑", context, true);
        return !redacted || WaitForDocument(run, L"redact", 1, 3000);
      },
      kProgramWaitMs));
  ASSERT_TRUE(redacted) << "no 涂黑 in the 工具 menu";

  SetForegroundWindow(window);
  PressKeyChord({VK_CONTROL, 'S'});
  bool saved = WaitUntil([&] {
    std::string now = Bytes(pdf);
    return !now.empty() && now != before;
  });
  WaitForDocument(run, L"redact", 0);  // the saved file is opened again in place

  // 工具 › 认字: Wine has no recognition engine, so the switch stays off and a toast says so
  // (the screenshot is kept in the test folder). With nothing changed the window closes at once,
  // without asking to save.
  if (saved) {
    context.textSelection = false;
    ASSERT_TRUE(ChooseBarMenuItem(window, 5, L"认字：存储时让扫描页能搜索", context));
    Screen screen;
    CaptureClient(window, folder, &screen);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  const bool closed = WaitForProgramExit(run) != -1;
  EndProgram(run);
  ASSERT_TRUE(saved) << "Ctrl+S did not write the redacted file";
  EXPECT_TRUE(closed) << "the window asked to save: the OCR layer was switched on";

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
