// The whole program driven with the mouse and the keyboard: a click on the toolbar's zoom-in
// button and Ctrl+= each raise the zoom (the page grows and the zoom button's percentage
// changes); a bar menu and the zoom popup open under their buttons; choosing 退出 Tessaro from
// the first bar menu closes the window. The script only takes the screenshots between the steps;
// they go to TESSARO_SHOT_DIR when it is set (kept for a look), else to the temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

std::wstring ShotFolder() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"TESSARO_SHOT_DIR", buffer, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return buffer;
  GetTempPathW(MAX_PATH, buffer);
  return std::wstring(buffer) + L"tess-clicks-" + std::to_wstring(GetCurrentProcessId());
}

void Click(HWND window, POINT p) {
  LPARAM at = MAKELPARAM(p.x, p.y);
  PostMessageW(window, WM_MOUSEMOVE, 0, at);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
}

POINT CentreOf(float l, float t, float r, float b) {
  return POINT{static_cast<LONG>((l + r) / 2), static_cast<LONG>((t + b) / 2)};
}

void PressCtrlEquals(HWND window) {
  SetForegroundWindow(window);
  SetFocus(window);
  INPUT keys[4] = {};
  const WORD codes[4] = {VK_CONTROL, VK_OEM_PLUS, VK_OEM_PLUS, VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = codes[i];
    keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, keys, sizeof(INPUT));
}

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
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The program's layout, measured with the same fonts, language and scale as the program uses.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  const float s = gScale;
  CreateUiFactories();
  ASSERT_TRUE(gDWriteFactory);

  std::wstring folder = ShotFolder();
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  auto shot = [&](const wchar_t* name) { return folder + L"\\clicks-" + lang + L"-" + name + L".png"; };
  const std::wstring names[] = {shot(L"start"), shot(L"zoom-button"), shot(L"zoom-key"), shot(L"bar-menu"),
                                shot(L"zoom-popup")};
  for (const std::wstring& n : names) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\clicks.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));

  std::wstring script = L"size:1400,800;wait:3000";
  for (const std::wstring& n : names) script += L";shot:" + n + L";wait:3000";
  script += L";wait:60000;quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";

  ASSERT_TRUE(WaitForFile(names[0], 30000));
  RECT client{};
  GetClientRect(window, &client);
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.scale = s;
  in.hasPages = true;
  in.zoomPercent = 100;
  ToolbarLayout layout =
      LayoutToolbarFor(in, [](const std::wstring& text, int format) { return MeasureUiText(text, format); });
  const ToolButton* zoomIn = Find(layout.buttons, Cmd::ZoomIn);
  const ToolButton* zoomMenu = Find(layout.buttons, Cmd::ZoomMenu);
  ASSERT_TRUE(zoomIn && zoomMenu);

  Click(window, CentreOf(zoomIn->l, zoomIn->t, zoomIn->r, zoomIn->b));
  ASSERT_TRUE(WaitForFile(names[1], 15000));
  PressCtrlEquals(window);
  ASSERT_TRUE(WaitForFile(names[2], 15000));
  const BarTitle& show = layout.titles[3];
  Click(window, CentreOf(show.l, show.t, show.r, show.b));
  ASSERT_TRUE(WaitForFile(names[3], 15000));
  Click(window, CentreOf(show.l, show.t, show.r, show.b));  // its title again closes it at once
  Sleep(400);
  Click(window, CentreOf(zoomMenu->l, zoomMenu->t, zoomMenu->r, zoomMenu->b));
  ASSERT_TRUE(WaitForFile(names[4], 15000));
  // A typed percentage and Enter close the popup at once.
  for (wchar_t c : std::wstring(L"150")) PostMessageW(window, WM_CHAR, c, 0);
  PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  Sleep(400);

  // 退出 Tessaro, the last entry of the first bar menu, where the overlay menu puts it.
  const BarTitle& app = layout.titles[0];
  Click(window, CentreOf(app.l, app.t, app.r, app.b));
  Sleep(600);
  MenuState menu;
  MenuMetrics metrics{s, static_cast<float>(client.right), static_cast<float>(client.bottom),
                      [](const std::wstring& text) { return MeasureUiText(text, 4); }};
  OpenMenu(menu, static_cast<int32_t>(app.l), static_cast<int32_t>(28 * s), BarMenuFor(0, MenuContext{}), metrics);
  ASSERT_EQ(menu.items.back().label, L"退出 Tessaro");
  const UiRect& quit = menu.itemRects.back();
  Click(window, CentreOf(quit.left, quit.top, quit.right, quit.bottom));
  DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "choosing 退出 Tessaro did not close the window";
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hProcess);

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

  DeleteFileW(pdf.c_str());
  CoUninitialize();
}

}  // namespace
