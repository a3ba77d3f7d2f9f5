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
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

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
  ASSERT_TRUE(MeasureLikeTheProgram());
  const float s = gScale;

  std::wstring folder = ShotFolder(L"tess-night");
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  auto shot = [&](const wchar_t* name) { return folder + L"\\night-" + lang + L"-" + name + L".png"; };
  const std::wstring day = shot(L"day"), night = shot(L"night"), idcard = shot(L"idcard");
  const std::wstring chosen1 = folder + L"\\night-chosen", chosen2 = folder + L"\\idcard-chosen";
  for (const std::wstring& n : {day, night, idcard, chosen1, chosen2}) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\night.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));

  // Each shot after a choice waits for the test to have made that choice.
  std::wstring script = L"size:1400,800;wait:4000;shot:" + day + L";waitfile:" + chosen1 + L";wait:3000;shot:" + night +
                        L";waitfile:" + chosen2 + L";wait:2000;shot:" + idcard + L";wait:60000;quit";
  ProgramRun run;
  run.cleanUp = {pdf, chosen1, chosen2};
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {pdf}))) << "no visible main window";
  HWND window = run.window;

  bool ok = WaitForFile(day, kProgramWaitMs);
  RECT client{};
  GetClientRect(window, &client);
  const float w = static_cast<float>(client.right), h = static_cast<float>(client.bottom);
  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  bool chosenNight = ok && ChooseBarMenuItem(window, 3, L"夜间模式", context);
  ok = ok && TellScript(chosen1) && WaitForFile(night, kStateWaitMs);
  bool chosenIdCard = ok && ChooseBarMenuItem(window, 5, L"身份证复印件…", context);
  ok = ok && TellScript(chosen2) && WaitForFile(idcard, kStateWaitMs);
  EndProgram(run);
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
  CoUninitialize();
}

// Clicks a box of the ID card dialog and picks the file in the open dialog that comes up.
bool PickPhoto(HWND window, DWORD pid, const UiRect& box, const std::wstring& path) {
  PostClick(window, CentreOf(box.left, box.top, box.right, box.bottom));
  HWND dialog = FindProcessDialog(pid, nullptr, kStateWaitMs);
  if (!dialog) return false;
  HWND name = nullptr;  // the file name box, once the dialog has made it
  WaitUntil([&] { return (name = GetDlgItem(dialog, 0x480)) != nullptr && IsWindowVisible(name); });
  if (!name) return false;
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return WaitUntil([&] { return !IsWindow(dialog); });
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
  ASSERT_TRUE(MeasureLikeTheProgram());
  const float s = gScale;

  std::wstring folder = ShotFolder(L"tess-night");
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  auto shot = [&](const wchar_t* name) { return folder + L"\\idcard-" + lang + L"-" + name + L".png"; };
  const std::wstring photos = shot(L"photos"), added = shot(L"added");
  const std::wstring picked = folder + L"\\idcard-picked", made = folder + L"\\idcard-made";
  for (const std::wstring& n : {photos, added, picked, made}) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\idcard.pdf", front = folder + L"\\front.png", back = folder + L"\\back.png";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));
  ASSERT_TRUE(WriteTestFile(front, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(back, EncodeTestImage(GUID_ContainerFormatPng, 600, 800)));

  // The first shot comes once the photos are picked and turned, the second once Enter made the copy.
  std::wstring script = L"size:1400,800;waitfile:" + picked + L";wait:2000;shot:" + photos + L";waitfile:" + made +
                       L";wait:5000;shot:" + added + L";wait:60000;quit";
  ProgramRun run;
  run.cleanUp = {pdf, picked, made};
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {pdf}))) << "no visible main window";
  HWND window = run.window;
  // The pages open and the size is set.
  ASSERT_TRUE(WaitForDocument(run, L"idcard"));
  ASSERT_TRUE(WaitForClientSize(run, static_cast<int>(1400 * s), static_cast<int>(800 * s)));

  RECT client{};
  GetClientRect(window, &client);
  const float w = static_cast<float>(client.right), h = static_cast<float>(client.bottom);
  IdCardRects rects = LayoutIdCardRects(w, h, s, MeasureUiText(L"生成", 10), MeasureUiText(L"取消", 10));
  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  bool ok = ChooseBarMenuItem(window, 5, L"身份证复印件…", context);
  ok = ok && PickPhoto(window, run.pi.dwProcessId, rects.parts[kIdFrontBox], front);
  ok = ok && PickPhoto(window, run.pi.dwProcessId, rects.parts[kIdBackBox], back);
  const UiRect& turn = rects.parts[kIdBackTurn];
  if (ok) PostClick(window, CentreOf(turn.left, turn.top, turn.right, turn.bottom));
  bool shotPhotos = ok && TellScript(picked) && WaitForFile(photos, kStateWaitMs);
  if (shotPhotos) PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);  // Enter makes the copy
  // The copy is a page added: the document reads edited.
  bool shotAdded = shotPhotos && WaitForDocument(run, L"idcard", 1) && TellScript(made) &&
                   WaitForFile(added, kStateWaitMs);
  const int leftBehind = IdCardFoldersOf(run.pi.dwProcessId);
  EndProgram(run);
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
  CoUninitialize();
}

// The script's verbs make the same copy: photos loaded, the back turned, the copy made.
TEST(NightAndIdCardProgram, ScriptVerbsMakeTheCopy) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = ShotFolder(L"tess-night");
  const std::wstring lang = Translate(L"好") == L"OK" ? L"en" : L"zh";
  const std::wstring made = folder + L"\\idscript-" + lang + L".png";
  DeleteFileW(made.c_str());
  std::wstring pdf = folder + L"\\idscript.pdf", front = folder + L"\\front-s.png", back = folder + L"\\back-s.png";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(1)));
  ASSERT_TRUE(WriteTestFile(front, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(back, EncodeTestImage(GUID_ContainerFormatPng, 600, 800)));
  std::wstring script = L"size:1400,800;wait:3000;idcard:" + front + L"," + back + L";idrot:1;idrot:7;idgen;wait:5000;shot:" +
                        made + L";wait:60000;quit";
  ProgramRun run;
  run.cleanUp.push_back(pdf);
  bool shot = StartProgramWindow(run, ScriptArguments(script, {pdf})) && WaitForFile(made, kProgramWaitMs);
  const int leftBehind = IdCardFoldersOf(run.pi.dwProcessId);
  EndProgram(run);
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
  CoUninitialize();
}

}  // namespace
