// The whole program driven with the mouse and the keyboard: a click on the toolbar's zoom-in
// button and Ctrl+= each raise the zoom (the page grows and the zoom button's percentage
// changes); a bar menu and the zoom popup open under their buttons; choosing 退出 Tessaro from
// the first bar menu closes the window. The script only takes the screenshots between the steps;
// they go to TESSARO_SHOT_DIR when it is set (kept for a look), else to the temporary folder.
// In a window of the smallest size, a real click on each menu title only opens its menu (no
// entry runs from the click's release), and each menu stays below its title.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <vector>
#include <string>

#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"

namespace {


// How many pixels of the row are page-bright (every channel above 200) right of the strip.
int BrightRun(const Png& png, UINT y, UINT fromX) {
  int count = 0;
  for (UINT x = fromX; x < png.width; ++x) {
    const BYTE* p = &png.bgra[(static_cast<size_t>(y) * png.width + x) * 4];
    if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++count;
  }
  return count;
}

bool SameArea(const Png& a, const Png& b, const ToolButton& area) {
  for (UINT y = static_cast<UINT>(area.t); y < static_cast<UINT>(area.b); ++y)
    for (UINT x = static_cast<UINT>(area.l); x < static_cast<UINT>(area.r); ++x)
      for (int c = 0; c < 3; ++c)
        if (a.bgra[(static_cast<size_t>(y) * a.width + x) * 4 + c] != b.bgra[(static_cast<size_t>(y) * b.width + x) * 4 + c])
          return false;
  return true;
}

const ToolButton* Find(const std::vector<ToolButton>& buttons, Cmd cmd) {
  for (const ToolButton& b : buttons)
    if (b.cmd == cmd) return &b;
  return nullptr;
}

TEST(CommandClicks, ToolbarKeysAndMenusDriveTheRealWindow) {
  // The program's layout, measured with the same fonts, language and scale as the program uses.
  ASSERT_TRUE(MeasureLikeTheProgram());
  const float s = gScale;

  std::wstring folder = ShotFolder(L"tess-clicks");
  auto shot = [&](const wchar_t* name) { return LanguageShot(folder, L"clicks", name); };
  const std::wstring names[] = {shot(L"start"), shot(L"zoom-button"), shot(L"zoom-key"), shot(L"bar-menu"),
                                shot(L"zoom-popup")};
  for (const std::wstring& n : names) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\clicks.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));

  // Each shot waits for its gate, which the test makes once the screen showed the step and came
  // to rest.
  std::vector<std::wstring> gates;
  std::wstring script = L"size:1400,800";
  for (const std::wstring& n : names) {
    gates.push_back(n + L".gate");
    DeleteFileW(gates.back().c_str());
    script += L";waitfile:" + gates.back() + L";shot:" + n;
  }
  script += L";wait:120000;quit";
  ProgramRun run;
  run.cleanUp = gates;
  run.cleanUp.push_back(pdf);
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForWindowSize(run, static_cast<int>(1400 * s), static_cast<int>(800 * s)));
  ASSERT_TRUE(WaitForDocument(run, L"clicks")) << "the document did not open";
  // Wholly on the display, whose screen the test reads.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

  // The step's action, the screen changed by it and at rest again, then the shot.
  Screen screen;
  size_t taken = 0;
  auto shotAfter = [&](const std::function<void()>& action) {
    RECT whole{};
    GetClientRect(window, &whole);
    Screen before = screen;
    if (action) action();
    if (action)
      CaptureUntil(window, folder, kStateWaitMs, &screen, [&](const Screen& c) { return !SameRegion(before, c, whole); });
    CaptureSteady(window, folder, kStateWaitMs, &screen);
    const size_t i = taken++;
    return TellScript(gates[i]) && WaitForFile(names[i], kStateWaitMs);
  };
  ASSERT_TRUE(shotAfter(nullptr));
  RECT client{};
  GetClientRect(window, &client);
  ToolbarLayout layout = ToolbarOf(window);
  const ToolButton* zoomIn = Find(layout.buttons, Cmd::ZoomIn);
  const ToolButton* zoomMenu = Find(layout.buttons, Cmd::ZoomMenu);
  ASSERT_TRUE(zoomIn && zoomMenu);

  ASSERT_TRUE(shotAfter([&] { PostClick(window, CentreOf(zoomIn->l, zoomIn->t, zoomIn->r, zoomIn->b)); }));
  ASSERT_TRUE(shotAfter([&] { PressKeysIn(window, {VK_CONTROL, VK_OEM_PLUS}); }));
  const BarTitle& show = layout.titles[3];
  ASSERT_TRUE(shotAfter([&] { PostClick(window, CentreOf(show.l, show.t, show.r, show.b)); }));
  ASSERT_TRUE(shotAfter([&] {
    PostClick(window, CentreOf(show.l, show.t, show.r, show.b));  // its title again closes it at once
    PostClick(window, CentreOf(zoomMenu->l, zoomMenu->t, zoomMenu->r, zoomMenu->b));
  }));
  // A typed percentage and Enter close the popup at once.
  PostChars(window, L"150");
  PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);

  // 退出 Tessaro, the last entry of the first bar menu, where the overlay menu puts it.
  ASSERT_EQ(BarMenuOf(window, 0).items.back().label, L"退出 Tessaro");
  ASSERT_TRUE(ChooseBarMenuItem(window, 0, L"退出 Tessaro"));
  long code = WaitForProgramExit(run);
  EXPECT_NE(code, -1) << "choosing 退出 Tessaro did not close the window";
  EXPECT_EQ(code, 0);
  EndProgram(run);

  Png start, button, key, barMenu, popup;
  ASSERT_TRUE(ReadPng(names[0], &start));
  ASSERT_TRUE(ReadPng(names[1], &button));
  ASSERT_TRUE(ReadPng(names[2], &key));
  ASSERT_TRUE(ReadPng(names[3], &barMenu));
  ASSERT_TRUE(ReadPng(names[4], &popup));
  ASSERT_EQ(start.width, static_cast<UINT>(client.right));
  ASSERT_EQ(start.height, static_cast<UINT>(client.bottom));

  // The page grows with each step, and the zoom button shows another percentage each time.
  const UINT row = static_cast<UINT>(400 * s), strip = static_cast<UINT>(190 * s);
  int w0 = BrightRun(start, row, strip), w1 = BrightRun(button, row, strip), w2 = BrightRun(key, row, strip);
  EXPECT_GT(w0, 300 * s);
  EXPECT_GT(w1, w0) << "the zoom-in click did not enlarge the page";
  EXPECT_GT(w2, w1) << "Ctrl+= did not enlarge the page";
  EXPECT_FALSE(SameArea(start, button, *zoomMenu));
  EXPECT_FALSE(SameArea(button, key, *zoomMenu));
  // The open menus cover part of the page below their titles.
  ToolButton underShow{Cmd::Open, show.l + 20 * s, 200 * s, show.l + 120 * s, 260 * s};
  EXPECT_FALSE(SameArea(key, barMenu, underShow));
  ToolButton underZoom{Cmd::Open, zoomMenu->l + 20 * s, 200 * s, zoomMenu->l + 120 * s, 260 * s};
  EXPECT_FALSE(SameArea(key, popup, underZoom));

  CoUninitialize();
}

TEST(CommandClicks, AClickOnEachMenuTitleOfASmallWindowOnlyOpensTheMenu) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  const float s = gScale;
  if (!gDWriteFactory) CreateUiFactories();
  ASSERT_TRUE(gDWriteFactory);
  std::wstring folder = ShotFolder(L"tess-clicks");
  std::wstring pdf = folder + L"\\short.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(3)));
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:900,560;wait:180000;quit", {pdf})))
      << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForWindowSize(run, static_cast<int>(900 * s), static_cast<int>(560 * s)))
      << "the window did not take 900 x 560";
  RECT client{};
  GetClientRect(window, &client);
  SetWindowPos(window, nullptr, 120, 90, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  SetForegroundWindow(window);
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }));

  ToolbarLayout layout = ToolbarOf(window);
  ASSERT_EQ(layout.titles.size(), 6u);

  // The window at rest: two captures alike, with the pointer on the first title.
  POINT first = CentreOf(layout.titles[0].l, layout.titles[0].t, layout.titles[0].r, layout.titles[0].b);
  ClientToScreen(window, &first);
  SetCursorPos(first.x, first.y);
  SendMouse(MOUSEEVENTF_MOVE);
  Screen rest, now;
  ASSERT_TRUE(CaptureSteady(window, folder, kStateWaitMs, &rest)) << "the window does not come to rest";
  const std::wstring caption = WindowTitle(window);
  // Below the menu bar (the titles glow under the pointer).
  const RECT content{0, static_cast<LONG>(28 * s), client.right, client.bottom};

  for (size_t i = 0; i < layout.titles.size(); ++i) {
    SCOPED_TRACE(i);
    const BarTitle& t = layout.titles[i];
    POINT at = CentreOf(t.l, t.t, t.r, t.b);
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    SendMouse(MOUSEEVENTF_MOVE);
    SendMouse(MOUSEEVENTF_LEFTDOWN, 150);  // the menu opens while the button is down
    SendMouse(MOUSEEVENTF_LEFTUP);
    // The menu shows below its title, which stays as it was (glowing, not covered).
    const RECT below{static_cast<LONG>(t.l + 8 * s), static_cast<LONG>(40 * s), static_cast<LONG>(t.l + 180 * s),
                     static_cast<LONG>(200 * s)};
    ASSERT_TRUE(CaptureUntil(window, folder, kStateWaitMs, &now, [&](const Screen& c) { return !SameRegion(rest, c, below); }))
        << "no menu under the title";
    // Settled: the card's colour just under the title.
    ASSERT_TRUE(CaptureUntil(window, folder, kStateWaitMs, &now, [&](const Screen& c) {
      unsigned p = c.Pixel(static_cast<int>(t.l + 12 * s), static_cast<int>(28 * s + 3 * s));
      return std::abs(static_cast<int>((p >> 16) & 255) - 0x2b) < 8;
    })) << "the menu does not start right below its title";
    EXPECT_EQ(WindowTitle(window), caption) << "a command ran";
    EXPECT_TRUE(ProgramRunning(run)) << "the program ended";
    // Esc closes it; the window is as it was before the click (no command ran).
    SendKey(VK_ESCAPE, false);
    SendKey(VK_ESCAPE, true);
    EXPECT_TRUE(CaptureUntil(window, folder, kStateWaitMs, &now, [&](const Screen& c) { return SameRegion(rest, c, content); }))
        << "the window changed after a click on the title";
  }

  EndProgram(run);
  CoUninitialize();
}

}  // namespace
