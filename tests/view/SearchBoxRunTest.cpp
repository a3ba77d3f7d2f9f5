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

void Click() {
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &input[0], sizeof(INPUT));
  Sleep(60);
  SendInput(1, &input[1], sizeof(INPUT));
  Sleep(60);
}

// Types text as the keyboard's characters.
void Type(const std::wstring& text) {
  for (wchar_t c : text) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wScan = input[1].ki.wScan = c;
    input[0].ki.dwFlags = KEYEVENTF_UNICODE;
    input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
    Sleep(40);
  }
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{sizeof(info)};
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

template <typename Done>
bool WaitFor(Done done, DWORD ms = 5000) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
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

  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"wait:60000;quit\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  Sleep(2000);
  SetForegroundWindow(window);
  Sleep(200);
  EXPECT_EQ(FindWindowExW(window, nullptr, L"Edit", nullptr), nullptr);

  SendKey(VK_CONTROL, false);
  Press('F');
  SendKey(VK_CONTROL, true);
  HWND edit = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (edit = FindWindowExW(window, nullptr, L"Edit", nullptr)) != nullptr; }));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgCtrlID(edit), 902);
  EXPECT_TRUE(IsWindowVisible(edit));
  EXPECT_TRUE(WaitFor([&] { return FocusOf(window) == edit; }));
  RECT box{};
  GetWindowRect(edit, &box);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
  EXPECT_GT(box.right - box.left, 40);
  EXPECT_EQ(box.bottom - box.top, 20);
  Screen screen;
  ASSERT_TRUE(CaptureClient(window, folder, &screen));
  int before = BrightPixels(screen, box);  // the caret at most

  Type(L"fox");
  Sleep(1500);  // the pause, the search on the worker and a few frames
  ASSERT_TRUE(CaptureClient(window, folder, &screen));
  EXPECT_GT(BrightPixels(screen, box), before + 15) << "the typed text is not on the screen";
  wchar_t text[32] = {};
  SendMessageTimeoutW(edit, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  EXPECT_EQ(std::wstring(text), L"fox");
  Press(VK_RETURN);
  Sleep(500);

  // A press on the page takes the keys back from the box: Ctrl+A and Ctrl+C copy the page's text.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  RECT client{};
  GetClientRect(window, &client);
  POINT onPage{(client.right + 188) / 2, client.bottom / 2};
  ClientToScreen(window, &onPage);
  SetCursorPos(onPage.x, onPage.y);
  Sleep(100);
  Click();
  EXPECT_TRUE(WaitFor([&] { return FocusOf(window) == window; }));
  EXPECT_TRUE(IsWindow(edit));
  SendKey(VK_CONTROL, false);
  Press('A');
  Press('C');
  SendKey(VK_CONTROL, true);
  std::wstring copied;
  WaitFor([&] { return !(copied = ClipboardText()).empty(); });
  std::wstring lines = L"Page 1";
  for (int i = 1; i <= 6; ++i)
    lines += L"\r\nLine " + std::to_wstring(i) + L": the quick brown fox jumps over the lazy dog";
  EXPECT_EQ(copied, lines);

  // Esc in the view: the first clears the text selection, the second closes the search.
  Press(VK_ESCAPE);
  Sleep(200);
  EXPECT_TRUE(IsWindow(edit));
  Press(VK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(edit); }));
  EXPECT_EQ(FindWindowExW(window, nullptr, L"Edit", nullptr), nullptr);
  EXPECT_TRUE(WaitFor([&] { return FocusOf(window) == window; }));
  Sleep(300);
  ASSERT_TRUE(CaptureClient(window, folder, &screen));
  EXPECT_LE(BrightPixels(screen, box), before) << "the box's text stays on the screen";

  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  CoUninitialize();
}

// The program's UI thread answers a message within a few seconds (a frozen window does not).
bool Answers(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

std::wstring EditText(HWND edit) {
  wchar_t text[64] = {};
  SendMessageTimeoutW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

std::wstring Caption(HWND window) {
  wchar_t text[256] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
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

// Ctrl+F until the box shows (the first frames of a document lay the toolbar out); the box.
HWND OpenSearchWithCtrlF(HWND window) {
  HWND edit = nullptr;
  for (int attempt = 0; attempt < 10 && !edit; ++attempt) {
    PressKeyChord({VK_CONTROL, 'F'});
    WaitFor([&] { return (edit = FindWindowExW(window, nullptr, L"Edit", nullptr)) != nullptr; }, 2000);
  }
  return edit;
}

// The box's place in the window's client area.
RECT BoxInClient(HWND window, HWND edit) {
  RECT box{};
  GetWindowRect(edit, &box);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
  return box;
}

// Ends the program when a test stops early, so that no window is left for the next test.
struct EndProgram {
  const PROCESS_INFORMATION& pi;
  ~EndProgram() {
    if (pi.hProcess && WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 99);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    if (pi.hProcess) CloseHandle(pi.hProcess);
  }
};

TEST(SearchBoxRun, CtrlFAndTypingInAMovedWindow) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = MakeTestFolder(L"searchbox-moved");
  std::wstring pdf = folder + L"\\moved.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(3)));
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"wait:120000;quit\" \"" + pdf + L"\"", &pi));
  EndProgram end{pi};
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  // Away from the screen's corner, restored, at the smallest size the window allows.
  ShowWindow(window, SW_RESTORE);
  SetWindowPos(window, nullptr, 170, 130, 1000, 640, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitFor([&] {
    RECT r{};
    GetWindowRect(window, &r);
    return r.left == 170 && r.top == 130;
  }));
  ASSERT_TRUE(WaitFor([&] { return Answers(window); }, 20000));
  ASSERT_TRUE(WaitFor([&] { return Caption(window).find(L"moved") != std::wstring::npos; }, 20000))
      << "the document did not open";
  SetForegroundWindow(window);
  // Activated: the window has the keys (its activation would take them back from the box).
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == window && FocusOf(window) == window; }));

  HWND edit = OpenSearchWithCtrlF(window);
  ASSERT_TRUE(edit) << "Ctrl+F shows no search box";
  ASSERT_TRUE(WaitFor([&] { return FocusOf(window) == edit; }));
  Type(L"fox");
  ASSERT_TRUE(Answers(window)) << "Ctrl+F and typing froze the window";
  EXPECT_TRUE(WaitFor([&] { return EditText(edit) == L"fox"; }));
  RECT client{};
  GetClientRect(window, &client);
  RECT box = BoxInClient(window, edit);
  EXPECT_GT(box.left, client.right / 2) << "the box sits over the toolbar's search button, right of the middle";
  EXPECT_GT(box.top, 28);
  EXPECT_LT(box.bottom, 80);
  EXPECT_TRUE(WaitFor([&] { return LastCharacterShown(window, edit, folder); }))
      << "the last letter typed is not on the screen";

  // Moved with the box open: the box stays where the window's toolbar has it and takes keys.
  SetWindowPos(window, nullptr, 260, 200, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitFor([&] {
    RECT r{};
    GetWindowRect(window, &r);
    return r.left == 260 && r.top == 200;
  }));
  ASSERT_TRUE(Answers(window)) << "moving the window froze it";
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == window && FocusOf(window) == edit; }));
  Type(L"es");
  ASSERT_TRUE(Answers(window)) << "typing after the move froze the window";
  EXPECT_TRUE(WaitFor([&] { return EditText(edit) == L"foxes"; }));
  RECT moved = BoxInClient(window, edit);
  EXPECT_TRUE(EqualRect(&moved, &box)) << "the box moved inside the window";
  EXPECT_TRUE(WaitFor([&] { return LastCharacterShown(window, edit, folder); }))
      << "the last letter typed is not on the screen after the move";
  PressKeyChord({VK_CONTROL, 'F'});  // again: the box keeps the focus and the program answers
  ASSERT_TRUE(Answers(window));
  EXPECT_TRUE(WaitFor([&] { return FocusOf(window) == edit; }));

  PostMessageW(window, WM_CLOSE, 0, 0);
  WaitForSingleObject(pi.hProcess, 20000);
  CoUninitialize();
}

}  // namespace
