// The whole program with real input: a drag with the mouse across the lines of a page selects
// them, Ctrl+C copies them, and the clipboard holds the lines in reading order.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"
#include "view/PageLayout.h"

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
  RECT client{};
  GetClientRect(window, &client);
  D2D1_RECT_F content{};
  ThumbArea strip, sheet;
  LayoutAreasFor(ViewMode::Thumbnails, static_cast<float>(client.right), static_cast<float>(client.bottom),
                 TopBarHeightFor(1, 1, false, true), 1, content, strip, sheet);
  ViewGeometry g;
  g.content = content;
  PageLayout layout = LayoutPagesFor({static_cast<float>(kPageWidth / kPageHeight)}, g);
  D2D1_RECT_F r = PageRectFor(layout, 0, g);
  auto at = [&](double xPt, double yFromBottomPt) {
    POINT p{static_cast<LONG>(r.left + (r.right - r.left) * xPt / kPageWidth),
            static_cast<LONG>(r.top + (r.bottom - r.top) * (kPageHeight - yFromBottomPt) / kPageHeight)};
    ClientToScreen(window, &p);
    return p;
  };
  POINT from = at(66, baselines[0] + 6);  // just left of the first letter, halfway up the line
  POINT to = at(560, baselines[2] + 6);   // right of the last line's end

  // A slow start may not have the page's characters yet: then nothing is selected, the clipboard
  // stays empty and the gesture is made again, until the program's own deadline.
  std::wstring pasted;
  WaitUntil([&] {
    SetForegroundWindow(window);
    SetCursorPos(from.x, from.y);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; step <= 8; ++step) {
      SetCursorPos(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
      SendMouse(MOUSEEVENTF_MOVE);
    }
    SendMouse(MOUSEEVENTF_LEFTUP);
    SendKey(VK_CONTROL, false);
    SendKey('C', false);
    SendKey('C', true);
    SendKey(VK_CONTROL, true);
    return WaitUntil([&] { return !(pasted = ClipboardText()).empty(); }, 3000);
  }, kProgramWaitMs);
  EXPECT_EQ(pasted, expected);
}

}  // namespace
