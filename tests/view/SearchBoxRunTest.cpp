// The whole program's search box: Ctrl+F puts a real EDIT child over the toolbar's search button
// and gives it the focus; what is typed shows on the screen (which the test reads from the X
// display, as the frames may lie above child windows); a press on the page gives the keys back to
// the view, so Ctrl+A and Ctrl+C copy the page; Esc removes the box and leaves the focus with the
// window. With the window away from the screen's corner, and again after it was moved, Ctrl+F
// and typing keep the program answering and show the typed text in the box. Runs alone (no other
// window on the display).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"

namespace {

void Press(WORD vk) {
  SendKey(vk, false);
  SendKey(vk, true);
}

// Bright pixels (the box's light text and caret) inside a client rectangle of the screen.
int BrightPixels(const Screen& s, const RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      unsigned c = s.Pixel(x, y);
      if (((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 200 && (c & 255) > 200) ++n;
    }
  return n;
}

TEST(SearchBoxRun, CtrlFShowsAFocusedEditThatEscRemoves) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = MakeTestFolder(L"searchbox");
  std::wstring pdf = folder + L"\\search.pdf";
  TestPdfOptions options;
  for (int i = 0; i < 3; ++i) {
    TestPage page;
    page.text = "Page " + std::to_string(i + 1);
    page.textLines = 6;
    options.pages.push_back(page);
  }
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));

  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:120000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForDocument(run, L"search")) << "the document did not open";
  ASSERT_TRUE(BringToFront(window)) << "the window did not take the keys";
  EXPECT_EQ(FindWindowExW(window, nullptr, L"Edit", nullptr), nullptr);

  HWND edit = OpenSearchBox(window);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgCtrlID(edit), 902);
  // The box is placed before it shows, which may come a moment after it is made.
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(edit) != FALSE; }));
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; }));
  RECT box =
      WaitForChildPlace(window, edit, [](const RECT& r) { return r.right - r.left > 40 && r.bottom - r.top == 20; });
  EXPECT_GT(box.right - box.left, 40);
  EXPECT_EQ(box.bottom - box.top, 20);
  // The box as the screen shows it once it has drawn itself (a child window just shown may be
  // black for a moment).
  Screen screen;
  ASSERT_TRUE(CaptureSteady(window, folder, kStateWaitMs, &screen, [&](const Screen& s) {
    return s.Pixel((box.left + box.right) / 2, (box.top + box.bottom) / 2) != 0;
  })) << "the box was not drawn";
  int before = BrightPixels(screen, box);  // the caret at most

  TypeText(L"fox");
  // The pause, the search on the worker and a few frames.
  CaptureUntil(window, folder, kStateWaitMs, &screen,
               [&](const Screen& s) { return BrightPixels(s, box) > before + 15; });
  EXPECT_GT(BrightPixels(screen, box), before + 15) << "the typed text is not on the screen";
  EXPECT_TRUE(WaitUntil([&] { return ControlText(edit) == L"fox"; }));
  EXPECT_EQ(ControlText(edit), L"fox");
  Press(VK_RETURN);

  // A press on the page takes the keys back from the box: Ctrl+A and Ctrl+C copy the page's text.
  // The click is the system's input, taken after the Enter before it.
  EmptyTheClipboard();
  RECT client{};
  GetClientRect(window, &client);
  POINT onPage{(client.right + 188) / 2, client.bottom / 2};
  ClientToScreen(window, &onPage);
  ClickScreenAt(onPage);
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) == window; }));
  EXPECT_TRUE(IsWindow(edit));
  SendKey(VK_CONTROL, false);
  Press('A');
  Press('C');
  SendKey(VK_CONTROL, true);
  std::wstring copied;
  WaitUntil([&] { return !(copied = ClipboardText()).empty(); });
  std::wstring lines = L"Page 1";
  for (int i = 1; i <= 6; ++i)
    lines += L"\r\nLine " + std::to_wstring(i) + L": the quick brown fox jumps over the lazy dog";
  EXPECT_EQ(copied, lines);

  // Esc in the view: the first clears the text selection, the second closes the search.
  // The first Esc is taken once the window has come to rest without the page's selection.
  Press(VK_ESCAPE);
  CaptureSteady(window, folder, kStateWaitMs, &screen);
  EXPECT_TRUE(IsWindow(edit));
  Press(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); }));
  EXPECT_EQ(FindWindowExW(window, nullptr, L"Edit", nullptr), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) == window; }));
  CaptureUntil(window, folder, kStateWaitMs, &screen, [&](const Screen& s) { return BrightPixels(s, box) <= before; });
  EXPECT_LE(BrightPixels(screen, box), before) << "the box's text stays on the screen";

  EndProgram(run);
  CoUninitialize();
}

// The box's last character is on the screen: light pixels just left of where the caret stands
// now (a picture of the box from before the last key has its caret there instead).
bool LastCharacterShown(HWND window, HWND edit, const std::wstring& folder) {
  GUITHREADINFO info{sizeof(info)};
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || info.hwndCaret != edit) return false;
  POINT p{info.rcCaret.left, info.rcCaret.top};
  MapWindowPoints(edit, window, &p, 1);
  Screen screen;
  if (!CaptureClient(window, folder, &screen)) return false;
  RECT glyph{p.x - 4, p.y, p.x - 1, p.y + (info.rcCaret.bottom - info.rcCaret.top)};
  return BrightPixels(screen, glyph) > 0;
}

TEST(SearchBoxRun, CtrlFAndTypingInAMovedWindow) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = MakeTestFolder(L"searchbox-moved");
  std::wstring pdf = folder + L"\\moved.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(3)));
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:120000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  // Away from the screen's corner, restored, at the smallest size the window allows.
  ShowWindow(window, SW_RESTORE);
  SetWindowPos(window, nullptr, 170, 130, 1000, 640, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitUntil([&] {
    RECT r{};
    GetWindowRect(window, &r);
    return r.left == 170 && r.top == 130;
  }));
  ASSERT_TRUE(WaitUntil([&] { return Answers(window); }));
  ASSERT_TRUE(WaitForDocument(run, L"moved")) << "the document did not open";
  // Activated: the window has the keys (its activation would take them back from the box).
  ASSERT_TRUE(BringToFront(window));

  HWND edit = OpenSearchBox(window);
  ASSERT_TRUE(edit) << "Ctrl+F shows no search box";
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; }));
  TypeText(L"fox");
  ASSERT_TRUE(Answers(window)) << "Ctrl+F and typing froze the window";
  EXPECT_TRUE(WaitUntil([&] { return ControlText(edit) == L"fox"; }));
  RECT client{};
  GetClientRect(window, &client);
  RECT box = WaitForChildPlace(window, edit,
                               [&](const RECT& r) { return r.left > client.right / 2 && r.top > 28 && r.bottom < 80; });
  EXPECT_GT(box.left, client.right / 2) << "the box sits over the toolbar's search button, right of the middle";
  EXPECT_GT(box.top, 28);
  EXPECT_LT(box.bottom, 80);
  EXPECT_TRUE(WaitUntil([&] { return LastCharacterShown(window, edit, folder); }))
      << "the last letter typed is not on the screen";

  // Moved with the box open: the box stays where the window's toolbar has it and takes keys.
  SetWindowPos(window, nullptr, 260, 200, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitUntil([&] {
    RECT r{};
    GetWindowRect(window, &r);
    return r.left == 260 && r.top == 200;
  }));
  ASSERT_TRUE(Answers(window)) << "moving the window froze it";
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window && FocusOf(window) == edit; }));
  TypeText(L"es");
  ASSERT_TRUE(Answers(window)) << "typing after the move froze the window";
  EXPECT_TRUE(WaitUntil([&] { return ControlText(edit) == L"foxes"; }));
  RECT moved = WaitForChildPlace(window, edit, [&](const RECT& r) { return EqualRect(&r, &box) != FALSE; });
  EXPECT_TRUE(EqualRect(&moved, &box)) << "the box moved inside the window";
  EXPECT_TRUE(WaitUntil([&] { return LastCharacterShown(window, edit, folder); }))
      << "the last letter typed is not on the screen after the move";
  PressKeyChord({VK_CONTROL, 'F'});  // again: the box keeps the focus and the program answers
  ASSERT_TRUE(Answers(window));
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; }));

  EndProgram(run);
  CoUninitialize();
}

}  // namespace
