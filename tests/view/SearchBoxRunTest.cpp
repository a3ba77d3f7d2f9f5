// The whole program's search box: Ctrl+F puts a real EDIT child over the toolbar's search button
// and gives it the focus; typing searches after a pause and Enter steps to the next hit; Esc removes
// the box and gives the focus back to the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

void SendKey(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof(INPUT));
  Sleep(40);
}

void Press(WORD vk) {
  SendKey(vk, false);
  SendKey(vk, true);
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

// Saves the screen as a 24-bit BMP (for looking at by hand).
void GrabScreen(const std::wstring& path) {
  HDC screen = GetDC(nullptr);
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFOHEADER bi{sizeof(bi), w, h, 1, 24, BI_RGB};
  int stride = ((w * 3 + 3) / 4) * 4;
  std::string pixels(static_cast<size_t>(stride) * h, '\0');
  GetDIBits(mem, bmp, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof(fh) + sizeof(bi) + pixels.size()), 0, 0,
                      sizeof(fh) + sizeof(bi)};
  std::string out(reinterpret_cast<const char*>(&fh), sizeof(fh));
  out.append(reinterpret_cast<const char*>(&bi), sizeof(bi));
  out += pixels;
  WriteTestFile(path, out);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

TEST(SearchBoxRun, CtrlFShowsAFocusedEditThatEscRemoves) {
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

  std::wstring exe = ProgramFolder() + L"\\Tessaro.exe";
  std::wstring line = L"\"" + exe + L"\" --script \"wait:60000;quit\" \"" + pdf + L"\"";
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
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
  EXPECT_GT(box.right - box.left, 40);
  EXPECT_EQ(box.bottom - box.top, 20);

  Type(L"fox");
  Sleep(1500);  // the pause, the search on the worker and a few frames
  GrabScreen(L"Z:\\tmp\\textsel-shots\\search-typed.bmp");
  wchar_t text[32] = {};
  SendMessageTimeoutW(edit, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  EXPECT_EQ(std::wstring(text), L"fox");
  Press(VK_RETURN);
  Sleep(500);
  GrabScreen(L"Z:\\tmp\\textsel-shots\\search-enter.bmp");

  Press(VK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(edit); }));
  EXPECT_EQ(FindWindowExW(window, nullptr, L"Edit", nullptr), nullptr);
  EXPECT_TRUE(WaitFor([&] { return FocusOf(window) == window; }));
  Sleep(300);
  GrabScreen(L"Z:\\tmp\\textsel-shots\\search-closed.bmp");

  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
}

}  // namespace
