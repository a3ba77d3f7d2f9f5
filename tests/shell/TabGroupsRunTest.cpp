// Tab groups of real Tessaro processes: a file opened while a window is shown becomes its tab
// (one group, one shown window, the strip drawn); three started at once form one group with
// distinct orders and one shown window; Ctrl+Tab switches, taking full screen along and leaving
// no tab in it after F11; closing the shown tab shows the other; "把标签移到新窗口" makes a
// second group and "合并所有窗口" brings it back; a page dragged onto the tab strip stays where
// it was. Screenshots of a window with three tabs, plain and hovered, go to TESSARO_SHOT_DIR when
// it is set. An idle window of this process in a group with two real tabs draws nothing and uses
// no CPU; a file opened beside that window while it is busy does not wait for it. The pointer and the keyboard are real input on the shared display, so these tests
// run alone.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/MainWindow.h"
#include "shell/Menus.h"
#include "shell/Settings.h"
#include "shell/TabGroups.h"
#include "shell/TabStrip.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/HostTools.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"
#include "support/WindowLoop.h"
#include "view/Document.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

bool WaitFor(const std::function<bool()>& done, DWORD ms = kStateWaitMs) { return WaitUntil(done, ms); }

BOOL CALLBACK CollectMain(HWND w, LPARAM p) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (wcscmp(cls, L"NimbrelTessaro") == 0) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
  return TRUE;
}

std::vector<HWND> AllMainWindows() {
  std::vector<HWND> out;
  EnumWindows(CollectMain, reinterpret_cast<LPARAM>(&out));
  return out;
}

UINT_PTR Group(HWND w) { return reinterpret_cast<UINT_PTR>(GetPropW(w, L"TessGroup")); }
UINT_PTR Order(HWND w) { return reinterpret_cast<UINT_PTR>(GetPropW(w, L"TessOrder")); }
bool Shown(HWND w) { return IsWindowVisible(w) != FALSE; }

int ShownCount(const std::vector<HWND>& windows) {
  int n = 0;
  for (HWND w : windows) n += Shown(w) ? 1 : 0;
  return n;
}

// The main window of the process, shown or hidden; null once the process has ended without one
// (a failure then says how it ended).
HWND WindowOf(const PROCESS_INFORMATION& pi, DWORD ms = kProgramWaitMs) {
  HWND found = nullptr;
  bool ended = false;
  WaitFor(
      [&] {
        for (HWND w : AllMainWindows()) {
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (owner == pi.dwProcessId) found = w;
        }
        ended = !found && WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
        return found != nullptr || ended;
      },
      ms);
  DWORD code = 0;
  if (ended && GetExitCodeProcess(pi.hProcess, &code))
    ADD_FAILURE() << "the program ended with exit code 0x" << std::hex << code << " before its window was made";
  return found;
}

// Asked without taking messages meanwhile: a window of this test's thread that is kept busy
// stays busy while the test asks.
LRESULT HitTestAt(HWND window, float x, float y) {
  POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
  ClientToScreen(window, &p);
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y), SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &answer);
  return static_cast<LRESULT>(answer);
}

float ScaleOf(HWND window) { return GetDpiForWindow(window) / 96.0f; }

// The strip's left margin lies in the top bar (the caption) only while a strip is drawn; below
// the toolbar without a strip it is the page view.
bool StripDrawn(HWND window) {
  const float s = ScaleOf(window);
  return HitTestAt(window, 3 * s, 92 * s) == HTCAPTION;
}

// The first tab of a strip of two or three takes clicks: the strip has been drawn. A window that
// joins a group may read its group while its device is still being made (its own title's
// notice) and make room for the strip before any frame lays out the tabs.
bool TabsTakeClicks(HWND window) {
  const float s = ScaleOf(window);
  return HitTestAt(window, 40 * s, 92 * s) == HTCLIENT;
}

void Click(HWND window, float x, float y) {
  LPARAM at = MAKELPARAM(static_cast<int>(x), static_cast<int>(y));
  PostMessageW(window, WM_MOUSEMOVE, 0, at);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
}


// The window shows one of the test's documents.
bool ShowsDocument(HWND window) {
  return WaitFor([&] { return WindowTitle(window).rfind(L"tab-", 0) == 0; });
}

class TabGroupsRun : public testing::Test {
 protected:
  void SetUp() override {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ASSERT_TRUE(AllMainWindows().empty()) << "another program window is open";
    // The pointer waits in the screen's corner, away from where the windows open.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    folder_ = ShotFolder(L"tess-tabs");
    for (const wchar_t* name : {L"a", L"b", L"c"}) {
      std::wstring path = folder_ + L"\\tab-" + name + L".pdf";
      ASSERT_TRUE(WriteTestFile(path, MakeSimplePdf(2)));
      pdfs_.push_back(path);
    }
  }

  void TearDown() override {
    runs_.clear();  // a process still running is ended
    for (const std::wstring& p : pdfs_) DeleteFileW(p.c_str());
  }

  // Starts Tessaro with the arguments as a shell would (no script: a file joins the frontmost
  // shown window); the index of the process.
  size_t Start(const std::wstring& args) {
    runs_.emplace_back();
    EXPECT_TRUE(StartProgramRun(runs_.back(), args));
    return runs_.size() - 1;
  }

  std::wstring Pdf(int i) { return L"\"" + pdfs_[i] + L"\""; }
  DWORD Pid(size_t i) { return runs_[i].pi.dwProcessId; }
  bool Ended(size_t i, DWORD ms = kProgramWaitMs) { return WaitForProgramExit(runs_[i], ms) != -1; }

  // Opens pdf i beside the shown window `beside`: its window joins that group, is shown in its
  // place and has drawn its strip. The new window, or null when that did not happen.
  HWND JoinTab(HWND beside, int i) {
    HWND w = WindowOf(runs_[Start(Pdf(i))].pi);
    return WaitFor([&] { return w && Group(w) == Group(beside) && Shown(w) && !Shown(beside) && TabsTakeClicks(w); })
               ? w
               : nullptr;
  }

  // A started window that shows its document.
  HWND StartShown(const std::wstring& args) {
    size_t i = Start(args);
    HWND w = FindMainWindow(Pid(i));
    if (w) ShowsDocument(w);
    return w;
  }

  // Chooses an entry of the 显示 menu of the shown window by clicking its title and the entry.
  void ChooseShowMenuEntry(HWND window, const wchar_t* label, int tabCount) {
    const float s = ScaleOf(window);
    gScale = s;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!gDWriteFactory) CreateUiFactories();
    RECT client{};
    GetClientRect(window, &client);
    ToolbarInputs in;
    in.width = client.right;
    in.height = client.bottom;
    in.scale = s;
    in.hasPages = true;
    in.tabCount = tabCount;
    ToolbarLayout layout =
        LayoutToolbarFor(in, [](const std::wstring& text, int format) { return MeasureUiText(text, format); });
    const BarTitle& show = layout.titles[3];
    Click(window, (show.l + show.r) / 2, (show.t + show.b) / 2);  // the item's click follows in order
    MenuContext context;
    context.pageCount = 2;
    context.tabCount = tabCount;
    MenuState menu;
    MenuMetrics metrics{s, static_cast<float>(client.right), static_cast<float>(client.bottom),
                        [](const std::wstring& text) { return MeasureUiText(text, 4); }};
    OpenMenu(menu, static_cast<int32_t>(show.l), static_cast<int32_t>(28 * s), BarMenuFor(3, context), metrics);
    for (size_t i = 0; i < menu.items.size(); ++i) {
      if (menu.items[i].label != label) continue;
      const UiRect& r = menu.itemRects[i];
      Click(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return;
    }
    ADD_FAILURE() << "no such menu entry";
  }

  std::wstring folder_;
  std::vector<std::wstring> pdfs_;
  std::deque<ProgramRun> runs_;
};

TEST_F(TabGroupsRun, AFileOpenedBesideAShownWindowBecomesItsTab) {
  HWND a = StartShown(Pdf(0));
  ASSERT_TRUE(a);
  EXPECT_FALSE(StripDrawn(a)) << "a window alone draws no strip";
  size_t ib = Start(Pdf(1));
  HWND b = WindowOf(runs_[ib].pi);
  ASSERT_TRUE(b);
  ASSERT_TRUE(WaitFor([&] { return Group(b) == Group(a) && Shown(b) && !Shown(a); }))
      << "the second window did not take the first one's place as its tab";
  EXPECT_NE(Group(a), 0u);
  EXPECT_EQ(Order(a), 1u);
  EXPECT_EQ(Order(b), 2u);
  EXPECT_EQ(ShownCount(AllMainWindows()), 1);
  RECT ra{}, rb{};
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  EXPECT_TRUE(EqualRect(&ra, &rb)) << "the new tab sits where the old one was";
  // Two tabs: the shown window draws the strip, its tabs are controls, its margin the caption.
  ASSERT_TRUE(WaitFor([&] { return StripDrawn(b); })) << "no tab strip";
  EXPECT_TRUE(WaitFor([&] { return TabsTakeClicks(b); })) << "the tabs take no clicks";

  // Ctrl+Tab on the last tab shows the first.
  PressKeysIn(b, {VK_CONTROL, VK_TAB});
  ASSERT_TRUE(WaitFor([&] { return Shown(a) && !Shown(b); })) << "Ctrl+Tab did not switch";
  EXPECT_EQ(ShownCount(AllMainWindows()), 1);
  PressKeysIn(a, {VK_CONTROL, VK_TAB});
  ASSERT_TRUE(WaitFor([&] { return Shown(b) && !Shown(a); })) << "Ctrl+Tab did not switch back";

  // Closing the shown tab shows the other, which then stands alone without a strip.
  PostMessageW(b, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Ended(ib)) << "the closed tab's process did not end";
  EXPECT_TRUE(Shown(a));
  EXPECT_TRUE(WaitFor([&] { return !StripDrawn(a); })) << "the strip stayed after the other tab closed";
  PostMessageW(a, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForProgramExit(runs_[0]), 0);
}

bool RectIs(HWND w, const RECT& want) {
  RECT r{};
  return GetWindowRect(w, &r) && EqualRect(&r, &want);
}

std::string Describe(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top) + (IsZoomed(w) ? " maximised" : "") + (Shown(w) ? " shown" : " hidden");
}

// The colours (0xRRGGBB) of screen points as the X display shows them, not as the windows' own
// rectangles say; empty when the screen could not be read.
std::vector<unsigned> ScreenColours(const std::wstring& folder, const std::vector<POINT>& points) {
  const std::string picture = HostPathOf(folder + L"\\screen.png");
  std::string format;
  for (const POINT& p : points) format += "%[hex:p{" + std::to_string(p.x) + "," + std::to_string(p.y) + "}] ";
  std::string output;
  int code = -1;
  const std::string command =
      "import -window root '" + picture + "' && convert '" + picture + "' -format '" + format + "' info:";
  if (!RunHostCommand(command, output, code) || code != 0) return {};
  std::vector<unsigned> colours;
  size_t at = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (at < output.size() && output[at] == ' ') ++at;
    if (at + 6 > output.size()) return {};
    const std::string hex = output.substr(at, 6);  // the red, green and blue of a pixel
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
    colours.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
    while (at < output.size() && output[at] != ' ') ++at;
  }
  return colours;
}

std::string Colours(const std::vector<unsigned>& colours) {
  std::string out;
  char hex[8];
  for (unsigned c : colours) {
    snprintf(hex, sizeof(hex), "%06x", c);
    out += std::string(out.empty() ? "" : " ") + hex;
  }
  return out;
}

// Points near the corners of the primary monitor's work area.
std::vector<POINT> WorkAreaCorners() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const LONG in = 12;
  return {{work.left + in, work.top + in},
          {work.right - in, work.top + in},
          {work.left + in, work.bottom - in},
          {work.right - in, work.bottom - in}};
}

// The display's root window, seen wherever no window is mapped, takes a plain colour.
bool PaintScreenBackground(const std::wstring& folder, const char* colour) {
  const std::string tile = HostPathOf(folder + L"\\background.png");
  std::string output;
  int code = -1;
  return RunHostCommand(std::string("convert -size 8x8 xc:'") + colour + "' '" + tile + "' && display -window root '" +
                            tile + "'; true",
                        output, code);
}

// The colour no program window shows, put on the screen's background while a maximised tab is
// looked for.
constexpr unsigned kBackground = 0xff00ff;

// The shown window's place goes with the switch: the window shown by Ctrl+Tab takes the
// position, size and maximised state of the one it replaces, and so does the neighbour shown
// when the shown tab closes. Under Wine without a window manager, a shown window's maximised
// state is kept on its X window only when it was set while hidden, and any later change made
// while shown is undone by the window's next move; so the close is tried before anything is
// maximised. A maximised tab shown by a switch covers the screen as the display shows it (the X
// window of a tab placed and then maximised kept its old place and size, and the window itself
// went back there when the X event of the place came in), and keeps the other tab's normal place
// to go back to, which it writes on closing (Wine tells another process a maximised window's
// present rectangle as its normal place).
TEST_F(TabGroupsRun, ASwitchAndACloseHandOverPlaceAndSize) {
  HWND a = StartShown(Pdf(0));
  ASSERT_TRUE(a);
  HWND b = JoinTab(a, 1);
  ASSERT_TRUE(b);

  const RECT first{150, 110, 150 + 1000, 110 + 660};
  SetWindowPos(b, nullptr, first.left, first.top, 1000, 660, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitFor([&] { return RectIs(b, first); })) << Describe(b);
  PressKeysIn(b, {VK_CONTROL, VK_TAB});
  ASSERT_TRUE(WaitFor([&] { return Shown(a) && !Shown(b); })) << "Ctrl+Tab did not switch";
  EXPECT_TRUE(WaitFor([&] { return RectIs(a, first); })) << "the switched-to tab is at " << Describe(a);
  EXPECT_FALSE(IsZoomed(a));

  // Closing the shown tab shows the other one in its place.
  const RECT last{230, 170, 230 + 960, 170 + 600};
  SetWindowPos(a, nullptr, last.left, last.top, 960, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitFor([&] { return RectIs(a, last); })) << Describe(a);
  PostMessageW(a, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Ended(0)) << "the closed tab's process did not end";
  EXPECT_TRUE(WaitFor([&] { return Shown(b) && RectIs(b, last); })) << "the tab shown on close is at " << Describe(b);
  EXPECT_FALSE(IsZoomed(b)) << Describe(b);

  // Maximised, the switch hands over the maximised state and the normal place under it. The tab
  // to be shown was moved while hidden, so its last place differs from the one it is handed.
  HWND c = JoinTab(b, 2);
  ASSERT_TRUE(c);
  SetWindowPos(b, nullptr, first.left, first.top, 1000, 660, SWP_NOZORDER | SWP_NOACTIVATE);
  // The screen's corners show the background while the tab shown is not maximised.
  const std::vector<POINT> corners = WorkAreaCorners();
  std::vector<unsigned> seen;
  auto cornersShow = [&](bool background) {
    seen = ScreenColours(folder_, corners);
    if (seen.size() != corners.size()) return false;
    for (unsigned colour : seen)
      if ((colour == kBackground) != background) return false;
    return true;
  };
  ASSERT_TRUE(PaintScreenBackground(folder_, "#ff00ff"));
  ASSERT_TRUE(WaitFor([&] { return cornersShow(true); })) << "no background at the corners: " << Colours(seen);
  // Without a window manager, Wine keeps only a window shown maximised from hidden maximised (a
  // shown window maximised is restored again by its next move); the lock keeps the group watch
  // from showing another tab meanwhile.
  HANDLE lock = LockTabGroups();
  ShowWindow(c, SW_HIDE);
  ShowWindow(c, SW_SHOWMAXIMIZED);
  UnlockTabGroups(lock);
  ASSERT_TRUE(WaitFor([&] { return IsZoomed(c) && Shown(c); }));
  PressKeysIn(c, {VK_CONTROL, VK_TAB});
  ASSERT_TRUE(WaitFor([&] { return Shown(b) && !Shown(c); })) << "Ctrl+Tab did not switch";
  EXPECT_TRUE(WaitFor([&] { return IsZoomed(b) != FALSE; })) << Describe(b);
  EXPECT_EQ(ShownCount(AllMainWindows()), 1);
  EXPECT_TRUE(WaitFor([&] { return cornersShow(false); }))
      << "the maximised tab does not cover the screen's corners: " << Describe(b) << "; they show " << Colours(seen);
  PaintScreenBackground(folder_, "#000000");
  PostMessageW(b, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Ended(1)) << "the maximised tab's process did not end";
  const RECT kept{ReadSettingInt(L"window", L"x"), ReadSettingInt(L"window", L"y"),
                  ReadSettingInt(L"window", L"x") + ReadSettingInt(L"window", L"w"),
                  ReadSettingInt(L"window", L"y") + ReadSettingInt(L"window", L"h")};
  EXPECT_TRUE(EqualRect(&kept, &last)) << "restored, the tab would not go back to the normal place the other one had: "
                                       << kept.left << "," << kept.top << " " << kept.right - kept.left << "x"
                                       << kept.bottom - kept.top;
  EXPECT_EQ(ReadSettingInt(L"window", L"max"), 1);
}

// Framed as a normal window (the caption with its buttons, a sizing frame, no popup style).
bool Framed(HWND w) {
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) && !(style & WS_POPUP);
}

bool FullScreenStyled(HWND w) {
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  return (style & WS_POPUP) && !(style & WS_CAPTION) && !(style & WS_THICKFRAME);
}

std::string Styled(HWND w) {
  return Describe(w) + (Framed(w) ? " framed" : FullScreenStyled(w) ? " full-screen" : " other");
}

// F11 in the shown tab, then Ctrl+Tab: the tab shown next is in full screen too, and the hidden
// one is framed again at its place; F11 there leaves full screen for the place the first tab had
// before it. Then every window of the group is framed at that place and size, not maximised, the
// shown one answers for its caption buttons, and Ctrl+Tab shows the other one there.
TEST_F(TabGroupsRun, FullScreenGoesWithATabSwitchAndEndsWhereItBegan) {
  HWND a = StartShown(Pdf(0));
  ASSERT_TRUE(a);
  HWND b = JoinTab(a, 1);
  ASSERT_TRUE(b);
  ASSERT_TRUE(ShowsDocument(b));
  const RECT place{150, 110, 150 + 1000, 110 + 660};
  SetWindowPos(b, nullptr, place.left, place.top, 1000, 660, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitFor([&] { return RectIs(b, place); })) << Describe(b);
  MONITORINFO info{sizeof(info)};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(b, MONITOR_DEFAULTTONEAREST), &info));
  const RECT monitor = info.rcMonitor;

  PressKeysIn(b, {VK_F11});
  ASSERT_TRUE(WaitFor([&] { return FullScreenStyled(b) && RectIs(b, monitor); })) << "F11: " << Styled(b);
  PressKeysIn(b, {VK_CONTROL, VK_TAB});
  ASSERT_TRUE(WaitFor([&] { return Shown(a) && !Shown(b); })) << "Ctrl+Tab did not switch";
  EXPECT_TRUE(WaitFor([&] { return FullScreenStyled(a) && RectIs(a, monitor); }))
      << "the tab shown by the switch is not in full screen: " << Styled(a);
  EXPECT_TRUE(WaitFor([&] { return Framed(b) && RectIs(b, place); })) << "the hidden tab: " << Styled(b);

  PressKeysIn(a, {VK_F11});
  EXPECT_TRUE(WaitFor([&] { return Framed(a) && RectIs(a, place); })) << "F11 after the switch: " << Styled(a);
  const std::vector<HWND> windows = AllMainWindows();
  EXPECT_EQ(windows.size(), 2u);
  for (HWND w : windows) {
    EXPECT_TRUE(Framed(w)) << Styled(w);
    EXPECT_TRUE(RectIs(w, place)) << Styled(w);
    EXPECT_FALSE(IsZoomed(w)) << Styled(w);
  }
  // The shown tab's caption buttons answer where they are drawn (close, then maximise).
  const float s = ScaleOf(a);
  RECT client{};
  GetClientRect(a, &client);
  EXPECT_TRUE(WaitFor([&] {
    return HitTestAt(a, client.right - 23 * s, 16 * s) == HTCLOSE &&
           HitTestAt(a, client.right - (46 + 23) * s, 16 * s) == HTMAXBUTTON;
  })) << "no caption buttons";

  PressKeysIn(a, {VK_CONTROL, VK_TAB});
  ASSERT_TRUE(WaitFor([&] { return Shown(b) && !Shown(a); })) << "Ctrl+Tab did not switch back";
  EXPECT_TRUE(WaitFor([&] { return Framed(b) && RectIs(b, place); })) << Styled(b);
  EXPECT_TRUE(Framed(a)) << Styled(a);
}

TEST_F(TabGroupsRun, ThreeStartedAtOnceFormOneGroup) {
  for (int i = 0; i < 3; ++i) Start(Pdf(i));
  std::vector<HWND> windows;
  auto settled = [&] {
    windows = AllMainWindows();
    if (windows.size() != 3 || ShownCount(windows) != 1) return false;
    for (HWND w : windows)
      if (Group(w) == 0 || Group(w) != Group(windows[0])) return false;
    return true;
  };
  ASSERT_TRUE(WaitFor(settled, kProgramWaitMs)) << windows.size() << " windows, " << ShownCount(windows) << " shown";
  Sleep(2500);  // a round of the group watch changes nothing
  ASSERT_TRUE(settled());
  std::set<UINT_PTR> orders;
  for (HWND w : windows) orders.insert(Order(w));
  EXPECT_EQ(orders, (std::set<UINT_PTR>{1, 2, 3}));

  // Closing the shown tab each time leaves exactly one of the rest shown.
  for (int left = 3; left > 0; --left) {
    windows = AllMainWindows();
    ASSERT_EQ(static_cast<int>(windows.size()), left);
    ASSERT_EQ(ShownCount(windows), 1);
    HWND shown = *std::find_if(windows.begin(), windows.end(), Shown);
    PostMessageW(shown, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(AllMainWindows().size()) == left - 1; }));
  }
}

TEST_F(TabGroupsRun, MovingATabOutAndMergingBack) {
  HWND a = StartShown(Pdf(0));
  ASSERT_TRUE(a);
  HWND b = JoinTab(a, 1);
  ASSERT_TRUE(b);
  ShowsDocument(b);
  HWND c = JoinTab(b, 2);
  ASSERT_TRUE(c);
  ShowsDocument(c);
  WaitFor([&] { return Order(c) == 3u; });
  ASSERT_EQ(Order(c), 3u);
  RECT before{};
  GetWindowRect(c, &before);

  ChooseShowMenuEntry(c, L"把标签移到新窗口", 3);
  // A window's group and its order in it are two properties, set one after the other.
  ASSERT_TRUE(WaitFor([&] { return Group(c) != Group(a) && Order(c) == 1u && Shown(b); }))
      << "the tab did not move out: order " << Order(c) << (Shown(b) ? "" : ", the neighbour not shown");
  EXPECT_EQ(Group(a), Group(b));
  EXPECT_TRUE(Shown(c));
  // Each window answers the group's change in its own process: b may show before a has hidden.
  EXPECT_TRUE(WaitFor([&] { return !Shown(a); })) << "the old group shows two windows";
  // The moved window steps 36 px (scaled) right and down, in front of its old group.
  RECT moved{};
  const LONG offset = static_cast<LONG>(36 * ScaleOf(c));
  WaitFor([&] { return GetWindowRect(c, &moved) && moved.left == before.left + offset; });
  EXPECT_EQ(moved.left, before.left + offset);
  EXPECT_EQ(moved.top, before.top + offset);
  EXPECT_EQ(moved.right - moved.left, before.right - before.left);
  ASSERT_TRUE(WaitFor([&] { return !StripDrawn(c) && StripDrawn(b); })) << "the strips did not follow";

  ChooseShowMenuEntry(c, L"合并所有窗口", 1);
  ASSERT_TRUE(WaitFor([&] {
    return Group(a) == Group(c) && Group(b) == Group(c) && Order(a) == 2u && Order(b) == 3u;
  })) << "no merge: the orders are " << Order(c) << ", " << Order(a) << ", " << Order(b);
  EXPECT_EQ(Order(c), 1u);
  EXPECT_EQ(Order(a), 2u);  // the other group follows in its own order
  EXPECT_EQ(Order(b), 3u);
  EXPECT_TRUE(WaitFor([&] { return ShownCount(AllMainWindows()) == 1 && Shown(c); }));
  EXPECT_TRUE(WaitFor([&] { return StripDrawn(c); }));
}

TEST_F(TabGroupsRun, ThreeTabsPlainAndHovered) {
  HWND a = StartShown(Pdf(0));
  ASSERT_TRUE(a);
  HWND b = JoinTab(a, 1);
  ASSERT_TRUE(b);
  ShowsDocument(b);
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  auto shot = [&](const wchar_t* name) { return folder_ + L"\\tabs-" + lang + L"-" + name + L".png"; };
  const std::wstring shots[] = {shot(L"plain"), shot(L"hover"), shot(L"close-hover")};
  // The second and third shots wait for the test to have moved the pointer.
  const std::wstring pointed[] = {folder_ + L"\\tabs-pointed-1", folder_ + L"\\tabs-pointed-2"};
  for (const std::wstring& n : shots) DeleteFileW(n.c_str());
  for (const std::wstring& n : pointed) DeleteFileW(n.c_str());
  std::wstring script = L"size:1000,640;settled;shot:" + shots[0] + L";waitfile:" + pointed[0] + L";settled;shot:" +
                        shots[1] + L";waitfile:" + pointed[1] + L";settled;shot:" + shots[2] + L";wait:90000;quit";
  // The third tab joins the second with --tab-of, as a window opening files in a new tab does.
  size_t ic = Start(L"--script \"" + script + L"\" --tab-of " +
                    std::to_wstring(reinterpret_cast<UINT_PTR>(b)) + L" " + Pdf(2));
  HWND c = WindowOf(runs_[ic].pi);
  ASSERT_TRUE(WaitFor([&] { return c && Shown(c) && !Shown(b); }));
  EXPECT_EQ(Order(c), 3u);
  SetForegroundWindow(c);
  ASSERT_TRUE(WaitForFile(shots[0], kProgramWaitMs));

  const float s = ScaleOf(c);
  RECT client{};
  GetClientRect(c, &client);
  std::vector<TabHit> hits = LayoutTabStrip({a, b, c}, 76 * s, client.right, s);
  auto pointTo = [&](float x, float y) {
    POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
    ClientToScreen(c, &p);
    SetCursorPos(p.x, p.y);
    PostMessageW(c, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<int>(x), static_cast<int>(y)));
  };
  const UiRect& first = hits[0].tab;
  pointTo((first.left + first.right) / 2, (first.top + first.bottom) / 2);
  ASSERT_TRUE(TellScript(pointed[0]));
  ASSERT_TRUE(WaitForFile(shots[1], kStateWaitMs));
  const UiRect& box = hits[0].close;
  pointTo((box.left + box.right) / 2 + 1, (box.top + box.bottom) / 2 + 1);
  ASSERT_TRUE(TellScript(pointed[1]));
  ASSERT_TRUE(WaitForFile(shots[2], kStateWaitMs));
  for (const std::wstring& n : pointed) DeleteFileW(n.c_str());

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Png plain, hover, closeHover;
  ASSERT_TRUE(ReadPng(shots[0], &plain));
  ASSERT_TRUE(ReadPng(shots[1], &hover));
  ASSERT_TRUE(ReadPng(shots[2], &closeHover));
  CoUninitialize();
  ASSERT_EQ(plain.width, static_cast<UINT>(client.right));
  auto grey = [](const Png& png, float x, float y) {
    const BYTE* p = &png.bgra[(static_cast<size_t>(y) * png.width + static_cast<size_t>(x)) * 4];
    return (p[0] + p[1] + p[2]) / 3;
  };
  const float midY = (first.top + first.bottom) / 2;
  const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // The strip's background, this window's tab lighter than the others.
  EXPECT_NEAR(grey(plain, 2 * s, 78 * s), 24, 6);
  const int own = grey(plain, hits[2].tab.left + 3 * s, midY), other = grey(plain, first.left + 3 * s, midY);
  EXPECT_GT(own, other + 8) << "this window's tab is not highlighted";
  EXPECT_GT(other, grey(plain, 2 * s, 78 * s)) << "the other tabs are not drawn";
  // Hovered, the first tab lightens and shows its ×; its box lights up under the pointer.
  EXPECT_GT(grey(hover, first.left + 3 * s, midY), other + 3);
  EXPECT_LT(grey(plain, cx, cy), 60);
  EXPECT_GT(grey(hover, cx, cy), 120) << "no × on the hovered tab";
  EXPECT_GT(grey(closeHover, cx, cy - 6 * s), grey(hover, cx, cy - 6 * s) + 8) << "the close box did not light up";
  // A pointer on the × of another tab closes nothing by itself.
  EXPECT_EQ(AllMainWindows().size(), 3u);
}

// The page list of the window at its client size, as the program lays it out with a tab strip of
// `tabs` tabs: the centre of page i's tile and a point in the gap above it.
struct StripCells {
  std::vector<POINT> centre, above;
};
StripCells StripCellsOf(HWND window, int pages, int tabs) {
  RECT client{};
  GetClientRect(window, &client);
  gScale = ScaleOf(window);
  gTabCount = tabs;
  gDoc.pages.assign(static_cast<size_t>(pages), PageItem{});
  gViewMode = ViewMode::Thumbnails;
  LayoutViewAreas(client.right, client.bottom);
  const ThumbLayout l = ComputeThumbLayout(*gThumbArea);
  StripCells cells;
  for (int i = 0; i < pages; ++i) {
    const float x = l.originX + l.cellWidth / 2, y = i * (l.cellHeight + l.rowGap) + l.originY;
    cells.centre.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y + l.cellWidth / 2)});
    cells.above.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y - l.rowGap / 2)});
  }
  gDoc.pages.clear();
  gTabCount = 1;
  return cells;
}

// A page thumbnail of the shown tab dragged up with the mouse onto the other tab in the strip and
// released there stays where it was: the strip takes no pages (the script's page dump says so).
// The same drag released in the gap above the first page moves the page there.
TEST_F(TabGroupsRun, APageDroppedOnTheTabStripStaysInPlace) {
  HWND a = StartShown(Pdf(0));
  ASSERT_TRUE(a);
  const std::wstring gates[] = {folder_ + L"\\dropped.gate", folder_ + L"\\moved.gate"};
  const std::wstring dumps[] = {folder_ + L"\\dropped.txt", folder_ + L"\\moved.txt"};
  for (const std::wstring& f : gates) DeleteFileW(f.c_str());
  for (const std::wstring& f : dumps) DeleteFileW(f.c_str());
  const std::wstring script = L"size:1100,720;settled;waitfile:" + gates[0] + L";dump:" + dumps[0] + L";waitfile:" +
                              gates[1] + L";dump:" + dumps[1] + L";wait:120000;quit";
  size_t ib =
      Start(L"--script \"" + script + L"\" --tab-of " + std::to_wstring(reinterpret_cast<UINT_PTR>(a)) + L" " + Pdf(1));
  HWND b = WindowOf(runs_[ib].pi);
  ASSERT_TRUE(WaitFor([&] { return b && Group(b) == Group(a) && Shown(b) && !Shown(a); }));
  ASSERT_TRUE(ShowsDocument(b));
  const float s = ScaleOf(b);
  auto sized = [&] {
    RECT r{};
    return GetWindowRect(b, &r) && r.right - r.left == static_cast<LONG>(1100 * s) &&
           r.bottom - r.top == static_cast<LONG>(720 * s);
  };
  ASSERT_TRUE(WaitFor(sized)) << "not at its size: " << Describe(b);
  ASSERT_TRUE(WaitFor([&] { return StripDrawn(b); })) << "no tab strip";
  // Wholly on the screen, in front, with the keys.
  SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(BringToFront(b));

  RECT client{};
  GetClientRect(b, &client);
  const StripCells cells = StripCellsOf(b, 2, 2);
  const std::vector<TabHit> hits = LayoutTabStrip({a, b}, 76 * s, client.right, s);
  ASSERT_EQ(hits.size(), 2u);
  const UiRect& other = hits[0].tab;
  POINT from = cells.centre[1];
  // Onto the first tab, away from its close box.
  POINT onTab{static_cast<LONG>((other.left + other.right) / 2), static_cast<LONG>((other.top + other.bottom) / 2)};
  POINT gap = cells.above[0];
  for (POINT* p : {&from, &onTab, &gap}) ClientToScreen(b, p);

  DragScreen(from, onTab, 10);
  ASSERT_TRUE(TellScript(gates[0]));
  ASSERT_TRUE(WaitForFile(dumps[0], kStateWaitMs));
  std::string dropped;
  ASSERT_TRUE(ReadTestFile(dumps[0], dropped));
  EXPECT_EQ(dropped, "tab-b#1 tab-b#2* | clean\r\n") << "the page moved when dropped on the tab strip";
  EXPECT_TRUE(Shown(b)) << "the drop switched tabs";

  DragScreen(from, gap, 10);
  ASSERT_TRUE(TellScript(gates[1]));
  ASSERT_TRUE(WaitForFile(dumps[1], kStateWaitMs));
  std::string moved;
  ASSERT_TRUE(ReadTestFile(dumps[1], moved));
  EXPECT_EQ(moved, "tab-b#2* tab-b#1 | dirty\r\n") << "the drag did not move the page in the list";
  for (const std::wstring& f : gates) DeleteFileW(f.c_str());
  for (const std::wstring& f : dumps) DeleteFileW(f.c_str());
}

// Runs this window's message loop until `done` holds or the deadline passed; true when it held.
bool RunLoopUntil(const std::function<bool()>& done, DWORD ms = kStateWaitMs) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    RunLoopFor(100);
  }
  return true;
}

// A main window of this test process in a group of its own, shown, with its device and the group
// watch, as the program's start makes one; its thread is the test's, so it takes messages only
// while the test runs its loop. Null when it could not be made.
HWND OpenOwnMainWindow() {
  OleInitialize(nullptr);
  if (!gDWriteFactory) CreateUiFactories();
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NimbrelTessaro";
  RegisterClassExW(&wc);
  gScale = GetDpiForSystem() / 96.0f;
  HWND self = CreateWindowExW(0, L"NimbrelTessaro", L"Tessaro", WS_OVERLAPPEDWINDOW, 40, 40,
                              static_cast<int>(1000 * gScale), static_cast<int>(640 * gScale), nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!self) return nullptr;
  gMainWnd = self;
  JoinTabGroup(self, nullptr);
  if (!CreateDeviceResources()) {
    LeaveTabGroup(self);
    gMainWnd = nullptr;
    DestroyWindow(self);
    return nullptr;
  }
  CreateTargetBitmap();
  ShowWindow(self, SW_SHOW);
  UpdateTabCount();
  SetTimer(self, TIMER_GROUP_WATCH, 2000, nullptr);
  return self;
}

void CloseOwnMainWindow(HWND self) {
  KillTimer(self, TIMER_GROUP_WATCH);
  LeaveTabGroup(self);
  ReleaseDeviceResources();
  ReleaseTextFormats();
  gMainWnd = nullptr;
  DestroyWindow(self);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// This test process's own window in a group with two real tabs: idle, it draws nothing.
TEST_F(TabGroupsRun, AnIdleWindowWithThreeTabsDrawsNothing) {
  HWND self = OpenOwnMainWindow();
  ASSERT_TRUE(self);

  const std::wstring tabOf = L"--tab-of " + std::to_wstring(reinterpret_cast<UINT_PTR>(self));
  auto groupSize = [&] { return ListGroupWindows(reinterpret_cast<UINT_PTR>(GetPropW(self, L"TessGroup"))).size(); };
  Start(tabOf + L" " + Pdf(0));
  // The joins hide this window through its own message loop.
  RunLoopUntil([&] { return groupSize() == 2 && !IsWindowVisible(self); });
  Start(tabOf + L" " + Pdf(1));
  // The second join ends with its window shown and the first one hidden.
  RunLoopUntil([&] { return groupSize() == 3 && ShownCount(AllMainWindows()) == 1 && !IsWindowVisible(self); });
  EXPECT_EQ(ListGroupWindows(reinterpret_cast<UINT_PTR>(GetPropW(self, L"TessGroup"))).size(), 3u);
  EXPECT_FALSE(IsWindowVisible(self));
  TakeOverVisibleTab();
  EXPECT_TRUE(IsWindowVisible(self));
  gNeedsRepaint = true;
  // First frames, paints and tab messages settle.
  RunLoopUntil([&] { return gTabCount == 3 && gTabHits.size() == 3u && ShownCount(AllMainWindows()) == 1; });
  RunLoopFor(1500);  // the last frames and tab messages settle before idling is measured
  EXPECT_EQ(gTabCount, 3);
  EXPECT_EQ(gTabHits.size(), 3u) << "the strip was not drawn";
  EXPECT_EQ(ShownCount(AllMainWindows()), 1);

  unsigned long long frames = gFrameCount;
  double own = CpuSecondsOf(GetCurrentProcess());
  double others = CpuSecondsOf(runs_[0].pi.hProcess) + CpuSecondsOf(runs_[1].pi.hProcess);
  DWORD start = GetTickCount();
  RunLoopFor(6000);  // three rounds of the group watch
  double elapsed = (GetTickCount() - start) / 1000.0;
  double usedOwn = CpuSecondsOf(GetCurrentProcess()) - own;
  double usedOthers = CpuSecondsOf(runs_[0].pi.hProcess) + CpuSecondsOf(runs_[1].pi.hProcess) - others;
  std::printf("idle window with three tabs: %llu frames, %.3f s of CPU here and %.3f s in the two hidden tabs "
              "in %.2f s\n",
              gFrameCount - frames, usedOwn, usedOthers, elapsed);
  EXPECT_GE(elapsed, 5.9);
  EXPECT_EQ(gFrameCount, frames);
  EXPECT_LT(usedOwn, 0.1);
  EXPECT_LT(usedOthers, 0.2);

  CloseOwnMainWindow(self);
}

// A file opened beside a window whose thread is busy (this test's own window: the test takes no
// message until the new window is up) still becomes its tab, and the new window shows its
// document and its tab strip and answers while the busy one has not answered anything yet. Once
// the busy window takes its messages again it hides itself: one group, one shown window, the new
// tab to the right of the old one.
TEST_F(TabGroupsRun, AStartBesideABusyWindowDoesNotWaitForIt) {
  HWND self = OpenOwnMainWindow();
  ASSERT_TRUE(self);
  // From here on this thread takes no message until the checks of the new window are done.
  size_t i = Start(Pdf(0));
  HWND b = WindowOf(runs_[i].pi);
  ASSERT_TRUE(b);
  const bool up = WaitFor([&] {
    return Group(b) == Group(self) && Shown(b) && WindowTitle(b).rfind(L"tab-a", 0) == 0 && TabsTakeClicks(b);
  });
  EXPECT_TRUE(up) << "the new window waited for the busy one: " << Describe(b)
                  << (StripDrawn(b) ? ", strip drawn" : ", no strip");
  EXPECT_TRUE(Shown(self)) << "the busy window was hidden without taking a message";

  // Answering again, the busy window hides itself.
  EXPECT_TRUE(RunLoopUntil([&] { return !IsWindowVisible(self) && ShownCount(AllMainWindows()) == 1; }))
      << "the busy window stayed shown beside its new tab";
  EXPECT_TRUE(Shown(b));
  EXPECT_EQ(Group(b), Group(self));
  EXPECT_EQ(Order(self), 1u);
  EXPECT_EQ(Order(b), 2u);
  CloseOwnMainWindow(self);
}

}  // namespace
