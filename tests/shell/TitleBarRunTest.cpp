// The whole program's title bar driven with the mouse: the system sees the drawn bar as caption
// and buttons, the maximise button maximises the window without spilling over the work area and
// restores it, the minimise button minimises it, and the close button closes it (the document is
// unedited, so the process ends with exit code 0).
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

// Where a client point lies on the screen.
POINT ScreenPoint(HWND window, double x, double y) {
  POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
  ClientToScreen(window, &p);
  return p;
}

LRESULT HitTestAt(HWND window, POINT screen) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y), SMTO_ABORTIFHUNG, 5000, &answer);
  return static_cast<LRESULT>(answer);
}

// A left click with real input at a screen point: the system hit-tests it like a user's click.
void ClickAt(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  Sleep(100);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &input[0], sizeof(INPUT));
  Sleep(60);
  SendInput(1, &input[1], sizeof(INPUT));
}

template <typename Done>
bool WaitFor(Done done, DWORD ms = 5000) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

RECT ClientOnScreen(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class TitleBarRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    pdf_ = std::wstring(tmp) + L"tess-titlebar-" + std::to_wstring(GetCurrentProcessId()) + L".pdf";
    ASSERT_TRUE(WriteTestFile(pdf_, MakeSimplePdf(2)));
    // Script mode keeps the settings file untouched; the script only ends a run that went wrong.
    ASSERT_TRUE(StartProgram(L"--script \"wait:90000;quit\" \"" + pdf_ + L"\"", &pi_));
    window_ = FindMainWindow(pi_.dwProcessId);
    ASSERT_TRUE(window_) << "no visible main window";
    Sleep(1500);  // let the document open
    SetForegroundWindow(window_);
    float scale = GetDpiForWindow(window_) / 96.0f;
    bw_ = std::lround(46 * scale);
    bh_ = std::lround(32 * scale);
    scale_ = scale;
  }

  void TearDown() override {
    if (pi_.hProcess) {
      if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
      CloseHandle(pi_.hProcess);
    }
    DeleteFileW(pdf_.c_str());
  }

  // Centre of caption button i (1 minimise, 2 maximise or restore, 3 close) on the screen.
  POINT ButtonCentre(int i) {
    RECT c{};
    GetClientRect(window_, &c);
    return ScreenPoint(window_, c.right - (4 - i) * bw_ + bw_ / 2.0, bh_ / 2.0);
  }

  std::wstring pdf_;
  PROCESS_INFORMATION pi_{};
  HWND window_ = nullptr;
  long bw_ = 46, bh_ = 32;
  float scale_ = 1;
};

TEST_F(TitleBarRun, TheDrawnBarIsTheCaption) {
  RECT frame{}, client = ClientOnScreen(window_);
  GetWindowRect(window_, &frame);
  EXPECT_EQ(client.top, frame.top) << "the client area reaches the window's top edge";
  RECT c{};
  GetClientRect(window_, &c);

  EXPECT_EQ(HitTestAt(window_, ButtonCentre(1)), HTMINBUTTON);
  EXPECT_EQ(HitTestAt(window_, ButtonCentre(2)), HTMAXBUTTON);
  EXPECT_EQ(HitTestAt(window_, ButtonCentre(3)), HTCLOSE);
  // The menu bar's band right of its titles is empty: it drags the window.
  EXPECT_EQ(HitTestAt(window_, ScreenPoint(window_, c.right - 3 * bw_ - 40 * scale_, 15 * scale_)), HTCAPTION);
  EXPECT_EQ(HitTestAt(window_, ScreenPoint(window_, c.right / 2.0, 1)), HTTOP);
  EXPECT_EQ(HitTestAt(window_, ScreenPoint(window_, 2, 1)), HTTOPLEFT);
  EXPECT_EQ(HitTestAt(window_, ScreenPoint(window_, c.right / 2.0, c.bottom / 2.0)), HTCLIENT);
}

TEST_F(TitleBarRun, MaximiseRestoreMinimiseAndCloseFromTheMouse) {
  RECT normal{};
  GetWindowRect(window_, &normal);
  ASSERT_FALSE(IsZoomed(window_));

  ClickAt(ButtonCentre(2));
  ASSERT_TRUE(WaitFor([&] { return IsZoomed(window_) != FALSE; })) << "the maximise button did not maximise";
  Sleep(300);
  MONITORINFO monitor{sizeof(monitor)};
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT client = ClientOnScreen(window_);
  // What the window shows is exactly the work area: nothing spills over the screen's edge.
  EXPECT_EQ(Describe(client), Describe(monitor.rcWork));
  // Maximised, the top edge has no resize band and the buttons sit at the screen's top.
  RECT c{};
  GetClientRect(window_, &c);
  EXPECT_EQ(HitTestAt(window_, ScreenPoint(window_, c.right / 2.0, 1)), HTCAPTION);
  EXPECT_EQ(HitTestAt(window_, ButtonCentre(3)), HTCLOSE);

  ClickAt(ButtonCentre(2));  // now the restore button
  ASSERT_TRUE(WaitFor([&] { return !IsZoomed(window_); })) << "the restore button did not restore";
  Sleep(300);
  RECT restored{};
  GetWindowRect(window_, &restored);
  EXPECT_EQ(Describe(restored), Describe(normal));

  // A double click on the empty bar maximises and restores through the system.
  RECT c0{};
  GetClientRect(window_, &c0);
  POINT empty = ScreenPoint(window_, c0.right - 3 * bw_ - 40 * scale_, 15 * scale_);
  ClickAt(empty);
  ClickAt(empty);
  EXPECT_TRUE(WaitFor([&] { return IsZoomed(window_) != FALSE; })) << "a double click on the bar did not maximise";
  Sleep(300);
  empty = ScreenPoint(window_, c0.right / 2.0, 15 * scale_);
  ClickAt(empty);
  ClickAt(empty);
  EXPECT_TRUE(WaitFor([&] { return !IsZoomed(window_); })) << "a double click on the bar did not restore";
  Sleep(300);

  ClickAt(ButtonCentre(1));
  EXPECT_TRUE(WaitFor([&] { return IsIconic(window_) != FALSE; })) << "the minimise button did not minimise";
  ShowWindow(window_, SW_RESTORE);
  ASSERT_TRUE(WaitFor([&] { return !IsIconic(window_); }));
  SetForegroundWindow(window_);
  Sleep(500);

  // Pressing close, sliding off and releasing keeps the window.
  POINT close = ButtonCentre(3);
  SetCursorPos(close.x, close.y);
  Sleep(100);
  INPUT press{};
  press.type = INPUT_MOUSE;
  press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &press, sizeof(INPUT));
  Sleep(100);
  SetCursorPos(close.x, close.y + bh_ * 3);
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &move, sizeof(INPUT));
  Sleep(100);
  INPUT release{};
  release.type = INPUT_MOUSE;
  release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &release, sizeof(INPUT));
  EXPECT_EQ(WaitForSingleObject(pi_.hProcess, 1500), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(IsWindow(window_));

  ClickAt(ButtonCentre(3));
  DWORD waited = WaitForSingleObject(pi_.hProcess, 30000);
  ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the close button did not close the window";
  DWORD code = 99;
  GetExitCodeProcess(pi_.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

}  // namespace
