// Full screen on a real (hidden) window: entering covers the whole monitor without the frame,
// leaving returns the window to its size and place, also when it was maximised.
#include <gtest/gtest.h>

#include <windows.h>

#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "view/EditState.h"

TEST(FullScreen, EnteringAndLeavingKeepsThePlacement) {
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 50, 60, 700, 500, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_TRUE(gMainWnd);
  RECT before{};
  GetWindowRect(gMainWnd, &before);
  ToggleFullScreen();
  ASSERT_TRUE(gFullScreen);
  LONG_PTR style = GetWindowLongPtrW(gMainWnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  MONITORINFO monitor{sizeof(monitor)};
  GetMonitorInfoW(MonitorFromWindow(gMainWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT full{};
  GetWindowRect(gMainWnd, &full);
  EXPECT_TRUE(EqualRect(&full, &monitor.rcMonitor));
  ToggleFullScreen();
  EXPECT_FALSE(gFullScreen);
  RECT after{};
  GetWindowRect(gMainWnd, &after);
  EXPECT_TRUE(EqualRect(&before, &after)) << after.left << "," << after.top << " " << after.right << "," << after.bottom;
  style = GetWindowLongPtrW(gMainWnd, GWL_STYLE);
  EXPECT_FALSE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_CAPTION);

  ShowWindow(gMainWnd, SW_SHOWMAXIMIZED);  // a maximised window comes back maximised
  ToggleFullScreen();
  ToggleFullScreen();
  WINDOWPLACEMENT wp{sizeof(wp)};
  GetWindowPlacement(gMainWnd, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &before));
  DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
}
