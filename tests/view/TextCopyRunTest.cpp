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

std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data))) text = p;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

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

  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"wait:60000;quit\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  Sleep(2500);  // the document opens and the page's characters arrive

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
  // stays empty and the gesture is made again.
  std::wstring pasted;
  for (int attempt = 0; attempt < 3 && pasted.empty(); ++attempt) {
    SetForegroundWindow(window);
    Sleep(200);
    SetCursorPos(from.x, from.y);
    Sleep(100);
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
    for (int waited = 0; waited < 3000 && pasted.empty(); waited += 100) {
      Sleep(100);
      pasted = ClipboardText();
    }
  }
  EXPECT_EQ(pasted, expected);

  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
}

}  // namespace
