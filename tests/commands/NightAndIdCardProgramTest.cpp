// The whole program: 夜间模式 chosen from the 显示 menu redraws the page and the thumbnails in
// night colours, and 身份证复印件… from the 工具 menu opens the ID card dialog over the window;
// two photos picked in its boxes, the back turned once, become a page after the current one and
// leave nothing in the temporary folder. The screenshots go to TESSARO_SHOT_DIR when it is set
// (kept for a look), else to the temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "commands/IdCardLayout.h"
#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "output/OutputFiles.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

std::wstring ShotFolder() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"TESSARO_SHOT_DIR", buffer, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return buffer;
  GetTempPathW(MAX_PATH, buffer);
  return std::wstring(buffer) + L"tess-night-" + std::to_wstring(GetCurrentProcessId());
}

void Click(HWND window, float x, float y) {
  LPARAM at = MAKELPARAM(static_cast<int>(x), static_cast<int>(y));
  PostMessageW(window, WM_MOUSEMOVE, 0, at);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
}

// Chooses the item of bar menu `index` whose label is `label`, where the overlay menu puts it.
bool ChooseBarMenuItem(HWND window, const BarTitle& title, int index, const std::wstring& label, float s,
                       float width, float height) {
  Click(window, (title.l + title.r) / 2, (title.t + title.b) / 2);
  Sleep(700);
  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  MenuState menu;
  MenuMetrics metrics{s, width, height, [](const std::wstring& text) { return MeasureUiText(text, 4); }};
  OpenMenu(menu, static_cast<int32_t>(title.l), static_cast<int32_t>(28 * s), BarMenuFor(index, context), metrics);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    if (menu.items[i].label != label) continue;
    const UiRect& r = menu.itemRects[i];
    Click(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return true;
  }
  return false;
}

// Pixels of the area whose three channels are all above 200, and all below 90.
void CountLight(const Png& png, int l, int t, int r, int b, int& bright, int& dark) {
  bright = dark = 0;
  for (int y = t; y < b && y < static_cast<int>(png.height); ++y)
    for (int x = l; x < r && x < static_cast<int>(png.width); ++x) {
      const BYTE* p = &png.bgra[(static_cast<size_t>(y) * png.width + x) * 4];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++bright;
      if (p[0] < 90 && p[1] < 90 && p[2] < 90) ++dark;
    }
}

TEST(NightAndIdCardProgram, PagesAndThumbnailsTurnDarkAndTheIdCardDialogOpens) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  const float s = gScale;
  CreateUiFactories();
  ASSERT_TRUE(gDWriteFactory);

  std::wstring folder = ShotFolder();
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  auto shot = [&](const wchar_t* name) { return folder + L"\\night-" + lang + L"-" + name + L".png"; };
  const std::wstring day = shot(L"day"), night = shot(L"night"), idcard = shot(L"idcard");
  for (const std::wstring& n : {day, night, idcard}) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\night.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));

  std::wstring script = L"size:1400,800;wait:4000;shot:" + day + L";wait:8000;shot:" + night + L";wait:5000;shot:" +
                        idcard + L";wait:60000;quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";

  bool ok = WaitForFile(day, 40000);
  RECT client{};
  GetClientRect(window, &client);
  const float w = static_cast<float>(client.right), h = static_cast<float>(client.bottom);
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.scale = s;
  in.hasPages = true;
  in.zoomPercent = 100;
  ToolbarLayout layout =
      LayoutToolbarFor(in, [](const std::wstring& text, int format) { return MeasureUiText(text, format); });
  bool chosenNight = ok && ChooseBarMenuItem(window, layout.titles[3], 3, L"夜间模式", s, w, h);
  ok = ok && WaitForFile(night, 20000);
  bool chosenIdCard = ok && ChooseBarMenuItem(window, layout.titles[5], 5, L"身份证复印件…", s, w, h);
  ok = ok && WaitForFile(idcard, 20000);
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(ok) << "a screenshot is missing";
  EXPECT_TRUE(chosenNight);
  EXPECT_TRUE(chosenIdCard);

  Png dayShot, nightShot, idShot;
  ASSERT_TRUE(ReadPng(day, &dayShot));
  ASSERT_TRUE(ReadPng(night, &nightShot));
  ASSERT_TRUE(ReadPng(idcard, &idShot));
  // The page: a band across the page view right of the thumbnail strip.
  const int strip = static_cast<int>(190 * s);
  int dayBright = 0, dayDark = 0, nightBright = 0, nightDark = 0;
  CountLight(dayShot, strip + 10, static_cast<int>(300 * s), static_cast<int>(w) - 20, static_cast<int>(320 * s),
             dayBright, dayDark);
  CountLight(nightShot, strip + 10, static_cast<int>(300 * s), static_cast<int>(w) - 20, static_cast<int>(320 * s),
             nightBright, nightDark);
  EXPECT_GT(dayBright, 300 * s * 20 / 2) << "the page is not white by day";
  EXPECT_LT(nightBright, dayBright / 10) << "the page did not turn dark";
  // The thumbnails in the strip.
  CountLight(dayShot, 0, static_cast<int>(120 * s), strip, static_cast<int>(h) - 60, dayBright, dayDark);
  CountLight(nightShot, 0, static_cast<int>(120 * s), strip, static_cast<int>(h) - 60, nightBright, nightDark);
  EXPECT_GT(dayBright, 1000) << "no white thumbnail by day";
  EXPECT_LT(nightBright, dayBright / 10) << "the thumbnails did not turn dark";
  // The ID card dialog lies over the middle of the window in its own grey.
  IdCardRects rects = LayoutIdCardRects(w, h, s, MeasureUiText(L"生成", 10), MeasureUiText(L"取消", 10));
  const int x = static_cast<int>(rects.dialog.left + 12 * s), y = static_cast<int>(rects.dialog.top + 100 * s);
  const BYTE* p = &idShot.bgra[(static_cast<size_t>(y) * idShot.width + x) * 4];
  EXPECT_NEAR(p[2], 41, 8);
  EXPECT_NEAR(p[1], 41, 8);
  EXPECT_NEAR(p[0], 43, 8);
  DeleteFileW(pdf.c_str());
  CoUninitialize();
}

// Clicks a box of the ID card dialog and picks the file in the open dialog that comes up.
bool PickPhoto(HWND window, DWORD pid, const UiRect& box, const std::wstring& path) {
  Click(window, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  HWND dialog = FindProcessDialog(pid, nullptr, 15000);
  if (!dialog) return false;
  Sleep(500);
  HWND name = GetDlgItem(dialog, 0x480);  // the file name box
  if (!name) return false;
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(100);
  return !IsWindow(dialog);
}

// Folders of ID card copies that the process left in the temporary folder.
int IdCardFoldersOf(DWORD pid) {
  int count = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((GetTempFolder() + L"\\id-" + std::to_wstring(pid) + L"-*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do ++count;
  while (FindNextFileW(find, &found));
  FindClose(find);
  return count;
}

TEST(NightAndIdCardProgram, TwoPhotosBecomeAPageAfterTheCurrentOne) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  const float s = gScale;
  CreateUiFactories();
  ASSERT_TRUE(gDWriteFactory);

  std::wstring folder = ShotFolder();
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  auto shot = [&](const wchar_t* name) { return folder + L"\\idcard-" + lang + L"-" + name + L".png"; };
  const std::wstring photos = shot(L"photos"), added = shot(L"added");
  for (const std::wstring& n : {photos, added}) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\idcard.pdf", front = folder + L"\\front.png", back = folder + L"\\back.png";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));
  ASSERT_TRUE(WriteTestFile(front, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(back, EncodeTestImage(GUID_ContainerFormatPng, 600, 800)));

  // The first shot comes once the photos are picked and turned, the second once Enter made the copy.
  std::wstring script = L"size:1400,800;wait:25000;shot:" + photos + L";wait:7000;shot:" + added + L";wait:60000;quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  Sleep(3000);  // the pages open and the size is set

  RECT client{};
  GetClientRect(window, &client);
  const float w = static_cast<float>(client.right), h = static_cast<float>(client.bottom);
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.scale = s;
  in.hasPages = true;
  in.zoomPercent = 100;
  ToolbarLayout layout =
      LayoutToolbarFor(in, [](const std::wstring& text, int format) { return MeasureUiText(text, format); });
  IdCardRects rects = LayoutIdCardRects(w, h, s, MeasureUiText(L"生成", 10), MeasureUiText(L"取消", 10));
  bool ok = ChooseBarMenuItem(window, layout.titles[5], 5, L"身份证复印件…", s, w, h);
  Sleep(800);
  ok = ok && PickPhoto(window, pi.dwProcessId, rects.parts[kIdFrontBox], front);
  ok = ok && PickPhoto(window, pi.dwProcessId, rects.parts[kIdBackBox], back);
  const UiRect& turn = rects.parts[kIdBackTurn];
  if (ok) Click(window, (turn.left + turn.right) / 2, (turn.top + turn.bottom) / 2);
  bool shotPhotos = ok && WaitForFile(photos, 40000);
  if (shotPhotos) PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);  // Enter makes the copy
  bool shotAdded = shotPhotos && WaitForFile(added, 20000);
  const int leftBehind = IdCardFoldersOf(pi.dwProcessId);
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(ok) << "the dialog or a photo could not be picked";
  EXPECT_EQ(leftBehind, 0) << "the ID card copy stayed in the temporary folder";
  ASSERT_TRUE(shotPhotos && shotAdded);
  Png before, after;
  ASSERT_TRUE(ReadPng(photos, &before));
  ASSERT_TRUE(ReadPng(added, &after));
  // The new page, second in the strip, shows the red and blue card halves.
  auto redIn = [](const Png& png, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        const BYTE* p = &png.bgra[(static_cast<size_t>(y) * png.width + x) * 4];
        if (p[2] > 180 && p[1] < 80 && p[0] < 80) ++n;
      }
    return n;
  };
  const int strip = static_cast<int>(190 * s);
  EXPECT_EQ(redIn(before, 0, static_cast<int>(80 * s), strip, static_cast<int>(h) - 40), 0);
  EXPECT_GT(redIn(after, 0, static_cast<int>(80 * s), strip, static_cast<int>(h) - 40), 20)
      << "no page with the card in the thumbnails";
  DeleteFileW(pdf.c_str());
  CoUninitialize();
}

// The script's verbs make the same copy: photos loaded, the back turned, the copy made.
TEST(NightAndIdCardProgram, ScriptVerbsMakeTheCopy) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = ShotFolder();
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  const std::wstring made = folder + L"\\idscript-" + lang + L".png";
  DeleteFileW(made.c_str());
  std::wstring pdf = folder + L"\\idscript.pdf", front = folder + L"\\front-s.png", back = folder + L"\\back-s.png";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(1)));
  ASSERT_TRUE(WriteTestFile(front, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(back, EncodeTestImage(GUID_ContainerFormatPng, 600, 800)));
  std::wstring script = L"size:1400,800;wait:3000;idcard:" + front + L"," + back + L";idrot:1;idrot:7;idgen;wait:5000;shot:" +
                        made + L";wait:60000;quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  bool shot = window && WaitForFile(made, 40000);
  const int leftBehind = IdCardFoldersOf(pi.dwProcessId);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(shot) << "no screenshot";
  EXPECT_EQ(leftBehind, 0);
  Png png;
  ASSERT_TRUE(ReadPng(made, &png));
  // The copy's page follows the current one and is shown: the card's red and blue in the page view.
  int redRows = 0, blueRows = 0;
  for (UINT y = 0; y < png.height; ++y) {
    bool red = false, blue = false;
    for (UINT x = png.width / 4; x < png.width; x += 2) {
      const BYTE* p = &png.bgra[(static_cast<size_t>(y) * png.width + x) * 4];
      red = red || (p[2] > 180 && p[1] < 80 && p[0] < 80);
      blue = blue || (p[0] > 180 && p[1] < 80 && p[2] < 80);
    }
    redRows += red ? 1 : 0;
    blueRows += blue ? 1 : 0;
  }
  EXPECT_GT(redRows, 20) << "the copy is not shown";
  EXPECT_GT(blueRows, 20);
  DeleteFileW(pdf.c_str());
  CoUninitialize();
}

}  // namespace
