// Full screen on a real (hidden) window: entering covers the whole monitor without the frame,
// leaving returns the window to its size and place, also when it was maximised. A tab's place
// handed to another tab carries full screen with the place to return to; the tab that takes it
// is in full screen and leaves it for that place, and a tab hidden in full screen goes back there
// at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <thread>
#include <string>

#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "shell/FullScreenWindow.h"
#include "shell/TabWindows.h"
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

namespace {

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

bool Framed(HWND w) {
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) && !(style & WS_POPUP);
}

RECT RectOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// A window of the class the program's main windows have, at `r`: a hand-over is taken only from
// one of them.
HWND MakeMainClassWindow(const RECT& r) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NimbrelTessaro";
  RegisterClassW(&wc);  // fails harmlessly once registered
  return CreateWindowExW(0, L"NimbrelTessaro", L"", WS_OVERLAPPEDWINDOW, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(FullScreen, TheHandedOverPlaceCarriesFullScreenAndThePlaceBeforeIt) {
  WINDOWPLACEMENT shown{sizeof(shown)};
  shown.rcNormalPosition = RECT{0, 0, 1920, 1080};  // a full-screen window's own placement
  WINDOWPLACEMENT before{sizeof(before)};
  before.rcNormalPosition = RECT{100, 80, 1100, 760};
  before.showCmd = SW_SHOWNORMAL;
  PlaceRequest plain = PlaceToHandOver(shown, true, nullptr);
  EXPECT_TRUE(EqualRect(&plain.normal, &shown.rcNormalPosition));
  EXPECT_TRUE(plain.maximised);
  EXPECT_FALSE(plain.fullScreen);
  PlaceRequest full = PlaceToHandOver(shown, true, &before);
  EXPECT_TRUE(EqualRect(&full.normal, &before.rcNormalPosition)) << Describe(full.normal);
  EXPECT_FALSE(full.maximised) << "the window leaves full screen restored, as it entered";
  EXPECT_TRUE(full.fullScreen);
  before.showCmd = SW_SHOWMAXIMIZED;
  EXPECT_TRUE(PlaceToHandOver(shown, false, &before).maximised);

  // Through the posted message's two parameters and back.
  for (bool fullScreen : {false, true}) {
    PlaceRequest request;
    request.normal = RECT{-300, 40, 900, 1000};
    request.fullScreen = fullScreen;
    request.activate = false;
    request.sender = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    request.hideSender = fullScreen;
    request.number = 0x0abcdef1;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    PackPlaceRequest(request, &wParam, &lParam);
    PlaceRequest back = UnpackPlaceRequest(wParam, lParam);
    EXPECT_TRUE(EqualRect(&back.normal, &request.normal));
    EXPECT_EQ(back.fullScreen, fullScreen);
    EXPECT_FALSE(back.maximised);
    EXPECT_FALSE(back.activate);
    EXPECT_EQ(back.sender, request.sender);
    EXPECT_EQ(back.hideSender, fullScreen);
    EXPECT_EQ(back.number, request.number);
    EXPECT_EQ(PlaceRequestMark(back), PlaceRequestMark(request));
  }
}

// A flood of posted hand-overs (any program may post them) is taken as its last one: the window
// is placed once, where the last one says, and its queue is free again for drawing and input.
// One with an empty place is left alone.
TEST(FullScreen, AFloodOfPostedHandOversIsTakenAsItsLast) {
  gMainWnd =
      CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 50, 60, 700, 500, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(gMainWnd);
  gFullScreen = false;
  HWND sender = MakeMainClassWindow(RECT{0, 0, 300, 200});
  ASSERT_TRUE(sender);
  auto post = [sender](const RECT& normal, bool fullScreen) {
    PlaceRequest request;
    request.normal = normal;
    request.fullScreen = fullScreen;
    request.activate = false;
    request.sender = sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    PackPlaceRequest(request, &wParam, &lParam);
    return PostMessageW(gMainWnd, PlaceMessage(), wParam, lParam) != FALSE;
  };
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(post(RECT{10 + i % 50, 20, 610, 420}, i % 2 == 0));
  const RECT last{120, 130, 120 + 640, 130 + 480};
  ASSERT_TRUE(post(last, false));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, gMainWnd, PlaceMessage(), PlaceMessage(), PM_REMOVE));
  EXPECT_TRUE(HandlePlaceMessage(gMainWnd, msg.message, msg.wParam, msg.lParam));
  EXPECT_FALSE(PeekMessageW(&msg, gMainWnd, PlaceMessage(), PlaceMessage(), PM_NOREMOVE))
      << "hand-overs are still waiting in the queue";
  EXPECT_FALSE(gFullScreen);
  RECT r = RectOf(gMainWnd);
  EXPECT_TRUE(EqualRect(&r, &last)) << Describe(r);

  ASSERT_TRUE(post(RECT{300, 300, 300, 900}, true));  // no width
  ASSERT_TRUE(PeekMessageW(&msg, gMainWnd, PlaceMessage(), PlaceMessage(), PM_REMOVE));
  EXPECT_TRUE(HandlePlaceMessage(gMainWnd, msg.message, msg.wParam, msg.lParam));
  EXPECT_FALSE(gFullScreen);
  r = RectOf(gMainWnd);
  EXPECT_TRUE(EqualRect(&r, &last)) << Describe(r);
  DestroyWindow(sender);
  DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
}

// A hand-over acts only with a place of some size from another of the program's main windows:
// one posted by any other program, or naming the window itself, is left alone.
TEST(FullScreen, AHandOverActsOnlyFromAnotherMainWindow) {
  HWND self = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x100));
  HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x200));
  const RECT place{10, 20, 810, 620};
  const struct {
    const char* what;
    RECT normal;
    HWND sender;
    bool senderIsMain;
    bool acts;
  } cases[] = {
      {"from another main window", place, other, true, true},
      {"from a window of another kind", place, other, false, false},
      {"from no window", place, nullptr, false, false},
      {"from the window itself", place, self, true, false},
      {"a place without width", RECT{300, 300, 300, 900}, other, true, false},
      {"a place turned inside out", RECT{800, 600, 10, 20}, other, true, false},
  };
  for (const auto& c : cases) {
    PlaceRequest request;
    request.normal = c.normal;
    request.sender = c.sender;
    request.fullScreen = true;
    EXPECT_EQ(PlaceRequestActs(request, self, c.senderIsMain), c.acts) << c.what;
  }
}

// This window as a tab: it takes a full-screen place (hidden, as tabs are before they are shown),
// leaves full screen for the place the other tab had before it, takes a plain place while in
// full screen, and, hidden in full screen, goes back to the place it had before.
TEST(FullScreen, ATabTakesAndLeavesAFullScreenPlace) {
  gMainWnd =
      CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 50, 60, 700, 500, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(gMainWnd);
  gFullScreen = false;
  RECT monitor{};
  ASSERT_TRUE(MonitorRectOfWindow(gMainWnd, &monitor));
  const RECT before{80, 90, 80 + 760, 90 + 540};
  HWND sender = MakeMainClassWindow(RECT{0, 0, 300, 200});
  ASSERT_TRUE(sender);
  auto post = [sender](const RECT& normal, bool fullScreen) {
    PlaceRequest request;
    request.normal = normal;
    request.fullScreen = fullScreen;
    request.sender = sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    PackPlaceRequest(request, &wParam, &lParam);
    return HandlePlaceMessage(gMainWnd, PlaceMessage(), wParam, lParam);
  };

  ASSERT_TRUE(post(before, true));
  EXPECT_TRUE(gFullScreen);
  EXPECT_TRUE(IsWindowVisible(gMainWnd));
  EXPECT_TRUE(GetWindowLongPtrW(gMainWnd, GWL_STYLE) & WS_POPUP);
  EXPECT_FALSE(Framed(gMainWnd));
  RECT r = RectOf(gMainWnd);
  EXPECT_TRUE(EqualRect(&r, &monitor)) << Describe(r);
  ToggleFullScreen();  // F11 here leaves full screen for the place before it
  EXPECT_FALSE(gFullScreen);
  EXPECT_TRUE(Framed(gMainWnd));
  r = RectOf(gMainWnd);
  EXPECT_TRUE(EqualRect(&r, &before)) << Describe(r);

  // In full screen again, a plain place ends it there.
  ToggleFullScreen();
  ASSERT_TRUE(gFullScreen);
  const RECT other{120, 100, 120 + 800, 100 + 600};
  ASSERT_TRUE(post(other, false));
  EXPECT_FALSE(gFullScreen);
  EXPECT_TRUE(Framed(gMainWnd));
  r = RectOf(gMainWnd);
  EXPECT_TRUE(EqualRect(&r, &other)) << Describe(r);

  // Hidden in full screen: framed at the place before it, still hidden.
  ToggleFullScreen();
  ASSERT_TRUE(gFullScreen);
  ShowWindow(gMainWnd, SW_HIDE);
  EndFullScreenWhenHidden(gMainWnd);
  EXPECT_FALSE(gFullScreen);
  EXPECT_FALSE(IsWindowVisible(gMainWnd));
  EXPECT_TRUE(Framed(gMainWnd));
  r = RectOf(gMainWnd);
  EXPECT_TRUE(EqualRect(&r, &other)) << Describe(r);
  WINDOWPLACEMENT none{sizeof(none)};
  EXPECT_FALSE(FullScreenReturnPlacement(&none));

  DestroyWindow(sender);
  DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
}

// A hidden tab handed a maximised place is maximised where a window maximised by the system is,
// keeps the handed normal place to go back to, and is shown; also when it was maximised before it
// was hidden (a tab switched away from while maximised).
TEST(TabHandOver, AHiddenTabTakesAMaximisedPlace) {
  const RECT normal{150, 110, 150 + 1000, 110 + 660};
  for (bool wasMaximised : {false, true}) {
    HWND reference = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, normal.left, normal.top, 1000, 660,
                                     nullptr, nullptr, nullptr, nullptr);
    HWND tab = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 230, 170, 960, 600, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_TRUE(reference && tab);
    ShowWindow(reference, SW_SHOWMAXIMIZED);
    const RECT maximised = RectOf(reference);
    DestroyWindow(reference);
    if (wasMaximised) {
      ShowWindow(tab, SW_SHOWMAXIMIZED);
      ShowWindow(tab, SW_HIDE);
    }
    HWND sender = MakeMainClassWindow(RECT{0, 0, 300, 200});
    ASSERT_TRUE(sender);
    PlaceRequest request;
    request.normal = normal;
    request.maximised = true;
    request.sender = sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    PackPlaceRequest(request, &wParam, &lParam);
    ASSERT_TRUE(HandlePlaceMessage(tab, PlaceMessage(), wParam, lParam));
    DestroyWindow(sender);
    EXPECT_TRUE(IsWindowVisible(tab)) << wasMaximised;
    EXPECT_TRUE(IsZoomed(tab)) << wasMaximised;
    RECT r = RectOf(tab);
    EXPECT_TRUE(EqualRect(&r, &maximised))
        << wasMaximised << ": " << Describe(r) << ", maximised " << Describe(maximised);
    WINDOWPLACEMENT wp{sizeof(wp)};
    ASSERT_TRUE(GetWindowPlacement(tab, &wp));
    EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &normal)) << wasMaximised << ": " << Describe(wp.rcNormalPosition);
    DestroyWindow(tab);
  }
}

namespace {

// A tab of another thread whose showing takes longer than the hand-over waits: its window takes
// the first place message and returns only once the hand-over has been posted to it again (it
// answers messages sent meanwhile); the user moves it in between.
struct SlowTab {
  HWND window = nullptr;
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE marked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD thread = 0;
  int placesTaken = 0;
  bool repeatQueued = false;
  RECT moved{200, 150, 200 + 720, 150 + 520};
};
constexpr UINT kMarkMessage = WM_APP + 7;
SlowTab* gSlowTab = nullptr;

// The hand-over posted again is in the window's queue (a bound only so that a failure ends).
bool WaitForRepeatedPlace(HWND window) {
  const ULONGLONG end = GetTickCount64() + 60000;
  MSG queued;
  while (!PeekMessageW(&queued, window, PlaceMessage(), PlaceMessage(), PM_NOREMOVE)) {
    if (GetTickCount64() >= end) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_POSTMESSAGE | QS_SENDMESSAGE, 0);
  }
  return true;
}

LRESULT CALLBACK SlowTabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMarkMessage) {
    SetEvent(gSlowTab->marked);
    return 0;
  }
  if (message == PlaceMessage() && gSlowTab->placesTaken++ == 0) {
    HandlePlaceMessage(window, message, wParam, lParam);
    gSlowTab->repeatQueued = WaitForRepeatedPlace(window);
    const RECT& m = gSlowTab->moved;  // the user's move, before the repeat's turn comes
    SetWindowPos(window, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  if (HandlePlaceMessage(window, message, wParam, lParam)) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// A tab slow to take its place is posted the hand-over again; when the user has moved it between
// the two, the second one does not take it back.
TEST(TabHandOver, ATabSlowToTakeThePlaceTakesItOnce) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SlowTabProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TessSlowTab";
  RegisterClassW(&wc);
  SlowTab tab;
  gSlowTab = &tab;
  std::thread owner([&] {
    tab.thread = GetCurrentThreadId();
    tab.window = CreateWindowExW(0, L"TessSlowTab", L"", WS_OVERLAPPEDWINDOW, 400, 300, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
    SetEvent(tab.made);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(tab.window);
  });
  WaitForSingleObject(tab.made, INFINITE);
  ASSERT_TRUE(tab.window);

  const RECT handed{60, 70, 60 + 700, 70 + 500};
  HWND from = MakeMainClassWindow(handed);
  ASSERT_TRUE(from);
  RealTabWindows().handOver(from, tab.window);  // not answered in time: posted again
  PostMessageW(tab.window, kMarkMessage, 0, 0);  // behind the repeated hand-over
  WaitForSingleObject(tab.marked, INFINITE);

  EXPECT_TRUE(tab.repeatQueued) << "the hand-over was not posted again";
  EXPECT_EQ(tab.placesTaken, 2);
  RECT r = RectOf(tab.window);
  EXPECT_TRUE(EqualRect(&r, &tab.moved)) << "the repeated hand-over moved the tab back to " << Describe(r);
  EXPECT_TRUE(IsWindowVisible(tab.window));

  PostThreadMessageW(tab.thread, WM_QUIT, 0, 0);
  owner.join();
  DestroyWindow(from);
  gSlowTab = nullptr;
}
