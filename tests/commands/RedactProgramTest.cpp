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
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"
#include "view/PageLayout.h"

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;

void Click(HWND window, float x, float y) {
  LPARAM at = MAKELPARAM(static_cast<int>(x), static_cast<int>(y));
  PostMessageW(window, WM_MOUSEMOVE, 0, at);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
}

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  ReadTestFile(path, bytes);
  return bytes;
}

TEST(RedactProgram, ASelectedLineRedactedFromTheMenuIsGoneFromTheSavedFile) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  const float s = gScale;
  CreateUiFactories();
  ASSERT_TRUE(gDWriteFactory);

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

  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"wait:120000;quit\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  Sleep(4000);  // the document opens and the first page's characters arrive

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

  // Across the second line only.
  POINT from = at(66, baselines[1] + 6), to = at(500, baselines[1] + 6);
  SetForegroundWindow(window);
  Sleep(200);
  SetCursorPos(from.x, from.y);
  Sleep(100);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  for (int step = 1; step <= 8; ++step) {
    SetCursorPos(from.x + (to.x - from.x) * step / 8, from.y);
    SendMouse(MOUSEEVENTF_MOVE);
  }
  SendMouse(MOUSEEVENTF_LEFTUP);
  Sleep(300);

  // 工具 › 涂黑, where the overlay menu puts it under its title.
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.scale = s;
  in.hasPages = true;
  ToolbarLayout bar =
      LayoutToolbarFor(in, [](const std::wstring& text, int format) { return MeasureUiText(text, format); });
  const BarTitle& tools = bar.titles[5];
  Click(window, (tools.l + tools.r) / 2, (tools.t + tools.b) / 2);
  Sleep(600);
  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  context.textSelection = true;
  MenuState menu;
  MenuMetrics metrics{s, static_cast<float>(client.right), static_cast<float>(client.bottom),
                      [](const std::wstring& text) { return MeasureUiText(text, 4); }};
  OpenMenu(menu, static_cast<int32_t>(tools.l), static_cast<int32_t>(28 * s), BarMenuFor(5, context), metrics);
  size_t redact = 0;
  while (redact < menu.items.size() && menu.items[redact].label != L"涂黑") ++redact;
  ASSERT_LT(redact, menu.items.size());
  const UiRect& item = menu.itemRects[redact];
  Click(window, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
  Sleep(500);

  SetForegroundWindow(window);
  Sleep(200);
  PressKeyChord({VK_CONTROL, 'S'});
  bool saved = false;
  for (int waited = 0; waited < 30000 && !saved; waited += 250) {
    Sleep(250);
    std::string now = Bytes(pdf);
    saved = !now.empty() && now != before;
  }
  Sleep(1500);  // the saved file is opened again in place

  // 工具 › 认字: Wine has no recognition engine, so the switch stays off and a toast says so
  // (the screenshot is kept in the test folder). With nothing changed the window closes at once,
  // without asking to save.
  if (saved) {
    context.textSelection = false;
    OpenMenu(menu, static_cast<int32_t>(tools.l), static_cast<int32_t>(28 * s), BarMenuFor(5, context), metrics);
    size_t ocr = 0;
    while (ocr < menu.items.size() && menu.items[ocr].label != L"认字：存储时让扫描页能搜索") ++ocr;
    ASSERT_LT(ocr, menu.items.size());
    Click(window, (tools.l + tools.r) / 2, (tools.t + tools.b) / 2);
    Sleep(600);
    const UiRect& ocrItem = menu.itemRects[ocr];
    Click(window, (ocrItem.left + ocrItem.right) / 2, (ocrItem.top + ocrItem.bottom) / 2);
    Sleep(1500);
    Screen screen;
    CaptureClient(window, folder, &screen);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD closed = WaitForSingleObject(pi.hProcess, 20000);
  if (closed != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(saved) << "Ctrl+S did not write the redacted file";
  EXPECT_EQ(closed, WAIT_OBJECT_0) << "the window asked to save: the OCR layer was switched on";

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
