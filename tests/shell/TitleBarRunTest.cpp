// The whole program's title bar driven with the mouse: the system sees the drawn bar as caption
// and buttons, the maximise button maximises the window without spilling over the work area and
// restores it, the minimise button minimises it, and the close button closes it (the document is
// unedited, so the process ends with exit code 0).
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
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

// Two left clicks with real input at a screen point, stamped with one time: the system takes
// them as a double click however long the test waits between sending them.
void DoubleClickAt(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  INPUT input[4] = {};
  const DWORD now = GetTickCount();
  for (int i = 0; i < 4; ++i) {
    input[i].type = INPUT_MOUSE;
    input[i].mi.dwFlags = i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
    input[i].mi.time = now;
  }
  SendInput(4, input, sizeof(INPUT));
}

bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, kStateWaitMs); }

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
    run_.cleanUp.push_back(pdf_);
    // Script mode keeps the settings file untouched; the script only ends a run that went wrong.
    ASSERT_TRUE(StartProgramWindow(run_, ScriptArguments(L"wait:180000;quit", {pdf_}))) << "no visible main window";
    window_ = run_.window;
    SetForegroundWindow(window_);
    float scale = GetDpiForWindow(window_) / 96.0f;
    bw_ = std::lround(46 * scale);
    bh_ = std::lround(32 * scale);
    scale_ = scale;
    // The window answers for its drawn bar once it is laid out.
    ASSERT_TRUE(ButtonsAnswer(false)) << "the caption buttons never answered the hit test";
  }

  void TearDown() override { EndProgram(run_, 0); }

  // Centre of caption button i (1 minimise, 2 maximise or restore, 3 close) on the screen.
  POINT ButtonCentre(int i) {
    RECT c{};
    GetClientRect(window_, &c);
    return ScreenPoint(window_, c.right - (4 - i) * bw_ + bw_ / 2.0, bh_ / 2.0);
  }

  // The system sees the caption buttons where they are drawn for the window's current size,
  // maximised or not: the window has taken its new size.
  bool ButtonsAnswer(bool maximised) {
    return WaitFor([&] {
      return (IsZoomed(window_) != FALSE) == maximised && HitTestAt(window_, ButtonCentre(2)) == HTMAXBUTTON &&
             HitTestAt(window_, ButtonCentre(3)) == HTCLOSE;
    });
  }

  std::wstring pdf_;
  ProgramRun run_;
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

  ClickScreenAt(ButtonCentre(2));
  ASSERT_TRUE(WaitFor([&] { return IsZoomed(window_) != FALSE; })) << "the maximise button did not maximise";
  MONITORINFO monitor{sizeof(monitor)};
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
  // What the window shows is exactly the work area: nothing spills over the screen's edge.
  WaitFor([&] { return Describe(ClientOnScreen(window_)) == Describe(monitor.rcWork); });
  RECT client = ClientOnScreen(window_);
  EXPECT_EQ(Describe(client), Describe(monitor.rcWork));
  ASSERT_TRUE(ButtonsAnswer(true)) << "the maximised window's buttons never answered the hit test";
  // Maximised, the top edge has no resize band and the buttons sit at the screen's top.
  RECT c{};
  GetClientRect(window_, &c);
  EXPECT_EQ(HitTestAt(window_, ScreenPoint(window_, c.right / 2.0, 1)), HTCAPTION);
  EXPECT_EQ(HitTestAt(window_, ButtonCentre(3)), HTCLOSE);

  ClickScreenAt(ButtonCentre(2));  // now the restore button
  ASSERT_TRUE(WaitFor([&] { return !IsZoomed(window_); })) << "the restore button did not restore";
  WaitFor([&] {
    RECT r{};
    GetWindowRect(window_, &r);
    return Describe(r) == Describe(normal);
  });
  ASSERT_TRUE(ButtonsAnswer(false)) << "the restored window's buttons never answered the hit test";
  RECT restored{};
  GetWindowRect(window_, &restored);
  EXPECT_EQ(Describe(restored), Describe(normal));

  // A double click on the empty bar maximises and restores through the system.
  RECT c0{};
  GetClientRect(window_, &c0);
  POINT empty = ScreenPoint(window_, c0.right - 3 * bw_ - 40 * scale_, 15 * scale_);
  DoubleClickAt(empty);
  EXPECT_TRUE(WaitFor([&] { return IsZoomed(window_) != FALSE; })) << "a double click on the bar did not maximise";
  ButtonsAnswer(true);
  empty = ScreenPoint(window_, c0.right / 2.0, 15 * scale_);
  DoubleClickAt(empty);
  EXPECT_TRUE(WaitFor([&] { return !IsZoomed(window_); })) << "a double click on the bar did not restore";
  ButtonsAnswer(false);

  ClickScreenAt(ButtonCentre(1));
  EXPECT_TRUE(WaitFor([&] { return IsIconic(window_) != FALSE; })) << "the minimise button did not minimise";
  ShowWindow(window_, SW_RESTORE);
  ASSERT_TRUE(WaitFor([&] { return !IsIconic(window_); }));
  SetForegroundWindow(window_);
  ASSERT_TRUE(ButtonsAnswer(false)) << "the window shown again never answered the hit test";

  // Pressing close, sliding off and releasing keeps the window.
  POINT close = ButtonCentre(3);
  MoveCursorTo(close);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  MoveCursorTo(POINT{close.x, close.y + bh_ * 3});
  SendMouse(MOUSEEVENTF_MOVE);
  SendMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(WaitForProgramExit(run_, 1500), -1) << "releasing off the close button closed the window";
  ASSERT_TRUE(IsWindow(window_));

  ClickScreenAt(ButtonCentre(3));
  long code = WaitForProgramExit(run_, kProgramWaitMs);
  ASSERT_NE(code, -1) << "the close button did not close the window";
  EXPECT_EQ(code, 0);
}

}  // namespace
