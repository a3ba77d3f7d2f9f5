// The whole program driven with the mouse and the keyboard: a click on the toolbar's zoom-in
// button and Ctrl+= each raise the zoom (the page grows and the zoom button's percentage
// changes); a bar menu and the zoom popup open under their buttons; choosing 退出 Tessaro from
// the first bar menu closes the window. The script only takes the screenshots between the steps;
// they go to TESSARO_SHOT_DIR when it is set (kept for a look), else to the temporary folder.
// In a window of the smallest size, a real click on each menu title only opens its menu (no
// entry runs from the click's release), and each menu stays below its title. The button pressed
// on a title, dragged down onto an item and released there runs the item; the same drag from a
// toolbar button onto its popup's item runs nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <vector>
#include <string>

#include "commands/CommandPopups.h"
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

// A menu card, eased in, begins at the client point (its top-left corner): its colour shows just
// inside it.
bool MenuCardAt(const Screen& c, float left, float top) {
  const unsigned p = c.Pixel(static_cast<int>(left + 12 * gScale), static_cast<int>(top + 3 * gScale));
  return std::abs(static_cast<int>((p >> 16) & 255) - 0x2b) < 8;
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
      return MenuCardAt(c, t.l, 28 * s);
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

// The mean grey of the rectangle's pixels.
int MeanGrey(const Screen& c, const RECT& r) {
  long long sum = 0, n = 0;
  for (int y = r.top; y < r.bottom; y += 2)
    for (int x = r.left; x < r.right; x += 2, ++n) {
      const unsigned p = c.Pixel(x, y);
      sum += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
    }
  return n ? static_cast<int>(sum / n) : 0;
}

// The middle of the item labelled `label` (its height only; x is the caller's), or -1.
LONG ItemMiddle(const MenuState& menu, const wchar_t* label) {
  for (size_t i = 0; i < menu.items.size(); ++i)
    if (menu.items[i].label == label) return static_cast<LONG>((menu.itemRects[i].top + menu.itemRects[i].bottom) / 2);
  return -1;
}

// A press on 显示 dragged straight down onto 联系表 and released there shows the contact sheet;
// the same drag from the toolbar's view button onto its popup's 联系表 changes nothing and leaves
// the popup open.
TEST(CommandClicks, APressOnAMenuTitleDraggedOntoAnItemRunsIt) {
  ASSERT_TRUE(MeasureLikeTheProgram());
  const float s = gScale;
  std::wstring folder = ShotFolder(L"tess-clicks");
  std::wstring pdf = folder + L"\\drag-menu.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(3)));
  ProgramRun run;
  run.cleanUp.push_back(pdf);
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:1200,760;wait:180000;quit", {pdf})))
      << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForWindowSize(run, static_cast<int>(1200 * s), static_cast<int>(760 * s)));
  ASSERT_TRUE(WaitForDocument(run, L"drag-menu")) << "the document did not open";
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(BringToFront(window));
  RECT client{};
  GetClientRect(window, &client);

  ToolbarLayout layout = ToolbarOf(window);
  const BarTitle show = layout.titles[3];
  MenuContext context;
  context.pageCount = 3;
  const LONG x = static_cast<LONG>(show.l + 16 * s);  // inside the title and inside its menu's items
  POINT title{x, static_cast<LONG>((show.t + show.b) / 2)};
  POINT item{x, ItemMiddle(BarMenuOf(window, 3, context), L"联系表")};
  ASSERT_GT(item.y, 0);
  const ToolButton* viewButton = Find(layout.buttons, Cmd::ViewMenu);
  ASSERT_TRUE(viewButton);
  MenuState popup;
  OpenMenu(popup, static_cast<int32_t>(viewButton->l), static_cast<int32_t>(viewButton->b + 6 * s),
           ViewMenuItems(ViewMode::Thumbnails, false),
           MenuMetrics{s, static_cast<float>(client.right), static_cast<float>(client.bottom),
                       [](const std::wstring& text) { return MeasureUiText(text, 4); }});
  const LONG bx = static_cast<LONG>((viewButton->l + viewButton->r) / 2);
  POINT button{bx, static_cast<LONG>((viewButton->t + viewButton->b) / 2)};
  POINT popupItem{bx, ItemMiddle(popup, L"联系表")};
  ASSERT_GT(popupItem.y, 0);
  for (POINT* p : {&title, &item, &button, &popupItem}) ClientToScreen(window, p);
  // Right of both menus and below the contact sheet's first row: the page fills it in the
  // reading view (drawn or still waiting for its picture), the sheet leaves its dark ground.
  const RECT probe{static_cast<LONG>(600 * s), static_cast<LONG>(480 * s), static_cast<LONG>(900 * s),
                   static_cast<LONG>(640 * s)};
  auto pageShown = [&](const Screen& c) { return MeanGrey(c, probe) > 150; };
  auto sheetShown = [&](const Screen& c) { return MeanGrey(c, probe) < 80; };
  // A band of the popup over the thumbnail strip's empty ground, right of the tiles.
  const RECT band{static_cast<LONG>(popup.rect.left + 130 * s), static_cast<LONG>(popup.rect.top + 10 * s),
                  static_cast<LONG>(popup.rect.left + 170 * s), static_cast<LONG>(popup.rect.bottom - 10 * s)};

  Screen before, now;
  PressKeysIn(window, {VK_CONTROL, '2'});
  ASSERT_TRUE(CaptureSteady(window, folder, kStateWaitMs, &before, pageShown)) << "no page in the reading view";
  auto popupShown = [&](const Screen& c) { return !SameRegion(before, c, band); };

  // From the view button: its popup opens and stays open over the page; Esc closes it.
  DragScreen(button, popupItem, 8);
  ASSERT_TRUE(CaptureSteady(window, folder, kStateWaitMs, &now, popupShown))
      << "no popup under the view button after the release";
  EXPECT_TRUE(pageShown(now)) << "the release ran 联系表 from a press on the button";
  SendKey(VK_ESCAPE, false);
  SendKey(VK_ESCAPE, true);
  ASSERT_TRUE(CaptureSteady(window, folder, kStateWaitMs, &now, [&](const Screen& c) { return !popupShown(c); }));
  EXPECT_TRUE(pageShown(now)) << "the window changed after the drag from the view button";

  // From the 显示 title: the release on 联系表 runs it, and the menu is gone.
  DragScreen(title, item, 8);
  EXPECT_TRUE(CaptureSteady(window, folder, kStateWaitMs, &now, [&](const Screen& c) {
    return sheetShown(c) && !MenuCardAt(c, show.l, 28 * s);
  })) << "the release on 联系表 did not show the contact sheet";
  CaptureClientTo(window, LanguageShot(folder, L"clicks", L"dragged-menu"));
  EXPECT_TRUE(ProgramRunning(run));
  EndProgram(run);
  CoUninitialize();
}

}  // namespace
