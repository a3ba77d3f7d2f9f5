// The whole program: 夜间模式 chosen from the 显示 menu redraws the page and the thumbnails in
// night colours, and 身份证复印件… from the 工具 menu opens the ID card dialog over the window;
// two photos picked in its boxes, the back turned once, become a page after the current one and
// leave nothing in the temporary folder. The program's screenshots are taken once the screen shows
// the step done; they go to TESSARO_SHOT_DIR when it is set (kept for a look), else to the
// temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "commands/IdCardLayout.h"
#include "shell/AppState.h"
#include "shell/UiText.h"
#include "output/OutputFiles.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

// The menu context of a document of two pages with the first selected.
MenuContext TwoPages() {
  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  return context;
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

// Pixels of the area that are the test photos' red, and their blue.
bool PhotoRed(const BYTE* p) { return p[2] > 180 && p[1] < 80 && p[0] < 80; }
bool PhotoBlue(const BYTE* p) { return p[0] > 180 && p[1] < 80 && p[2] < 80; }
int CountIn(const Png& png, int l, int t, int r, int b, bool (*colour)(const BYTE*)) {
  int n = 0;
  for (int y = std::max(t, 0); y < b && y < static_cast<int>(png.height); ++y)
    for (int x = std::max(l, 0); x < r && x < static_cast<int>(png.width); ++x)
      if (colour(&png.bgra[(static_cast<size_t>(y) * png.width + x) * 4])) ++n;
  return n;
}

// The file a script's "waitfile:" step waits for before its next shot.
std::wstring Gate(const std::wstring& folder, const std::wstring& name) {
  std::wstring gate = folder + L"\\gate-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
  DeleteFileW(gate.c_str());
  return gate;
}

// Lets the script take its next shot, once the screen showed the step done (or the wait ran
// out: the checks of the shot then say what is missing), and waits for the shot.
bool TakeShot(HWND window, const std::wstring& folder, const std::wstring& gate, const std::wstring& shot,
              const std::function<bool(const Screen&)>& done) {
  Screen screen;
  CaptureUntil(window, folder, kStateWaitMs, &screen, done);
  return TellScript(gate) && WaitForCompleteFile(shot);
}

// Starts the program on the file with the script, once it is 1400 x 800 wholly on the display
// (whose screen the test reads) and shows the document `baseName`.
bool StartAtFullSize(ProgramRun& run, const std::wstring& script, const std::wstring& pdf, const std::wstring& baseName) {
  if (!StartProgramWindow(run, ScriptArguments(script, {pdf}))) return false;
  if (!WaitForWindowSize(run, static_cast<int>(1400 * gScale), static_cast<int>(800 * gScale))) return false;
  SetWindowPos(run.window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return WaitForDocument(run, baseName);
}

TEST(NightAndIdCardProgram, PagesAndThumbnailsTurnDarkAndTheIdCardDialogOpens) {
  ASSERT_TRUE(MeasureLikeTheProgram());
  const float s = gScale;

  std::wstring folder = ShotFolder(L"tess-night");
  const std::wstring day = LanguageShot(folder, L"night", L"day"), night = LanguageShot(folder, L"night", L"night"),
                     idcard = LanguageShot(folder, L"night", L"idcard");
  for (const std::wstring& n : {day, night, idcard}) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\night.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));
  const std::wstring dayGate = Gate(folder, L"day"), nightGate = Gate(folder, L"night"), idGate = Gate(folder, L"id");

  std::wstring script = L"size:1400,800;waitfile:" + dayGate + L";shot:" + day + L";waitfile:" + nightGate + L";shot:" +
                        night + L";waitfile:" + idGate + L";shot:" + idcard + L";wait:120000;quit";
  ProgramRun run;
  run.cleanUp = {dayGate, nightGate, idGate, pdf};
  ASSERT_TRUE(StartAtFullSize(run, script, pdf, L"night")) << "no window showing the document";
  HWND window = run.window;

  RECT client{};
  GetClientRect(window, &client);
  const float w = static_cast<float>(client.right), h = static_cast<float>(client.bottom);
  // The page: a band across the page view right of the thumbnail strip; the thumbnails in the strip.
  const int strip = static_cast<int>(190 * s);
  auto band = [&](const Png& png, int& bright, int& dark) {
    CountLight(png, strip + 10, static_cast<int>(300 * s), static_cast<int>(w) - 20, static_cast<int>(320 * s), bright,
               dark);
  };
  auto thumbs = [&](const Png& png, int& bright, int& dark) {
    CountLight(png, 0, static_cast<int>(120 * s), strip, static_cast<int>(h) - 60, bright, dark);
  };
  int screenPage = 0, screenThumbs = 0, dark = 0;
  bool ok = TakeShot(window, folder, dayGate, day, [&](const Screen& c) {
    band(c.picture, screenPage, dark);
    thumbs(c.picture, screenThumbs, dark);
    return screenPage > 300 * s * 20 / 2 && screenThumbs > 1000;
  });
  bool chosenNight = ok && ChooseShownBarMenuItem(window, 3, L"夜间模式", TwoPages(), folder);
  ok = ok && TakeShot(window, folder, nightGate, night, [&](const Screen& c) {
    int page = 0, strip = 0;
    band(c.picture, page, dark);
    thumbs(c.picture, strip, dark);
    return page < screenPage / 10 && strip < screenThumbs / 10;
  });
  IdCardRects rects = LayoutIdCardRects(w, h, s, MeasureUiText(L"生成", 10), MeasureUiText(L"取消", 10));
  const int x = static_cast<int>(rects.dialog.left + 12 * s), y = static_cast<int>(rects.dialog.top + 100 * s);
  bool chosenIdCard = ok && ChooseShownBarMenuItem(window, 5, L"身份证复印件…", TwoPages(), folder);
  ok = ok && TakeShot(window, folder, idGate, idcard, [&](const Screen& c) {
    const unsigned p = c.Pixel(x, y);
    return std::abs(static_cast<int>(p >> 16 & 255) - 41) <= 8 && std::abs(static_cast<int>(p >> 8 & 255) - 41) <= 8 &&
           std::abs(static_cast<int>(p & 255) - 43) <= 8;
  });
  EndProgram(run);
  ASSERT_TRUE(ok) << "a screenshot is missing";
  EXPECT_TRUE(chosenNight);
  EXPECT_TRUE(chosenIdCard);

  Png dayShot, nightShot, idShot;
  ASSERT_TRUE(ReadPng(day, &dayShot));
  ASSERT_TRUE(ReadPng(night, &nightShot));
  ASSERT_TRUE(ReadPng(idcard, &idShot));
  int dayBright = 0, dayDark = 0, nightBright = 0, nightDark = 0;
  band(dayShot, dayBright, dayDark);
  band(nightShot, nightBright, nightDark);
  EXPECT_GT(dayBright, 300 * s * 20 / 2) << "the page is not white by day";
  EXPECT_LT(nightBright, dayBright / 10) << "the page did not turn dark";
  thumbs(dayShot, dayBright, dayDark);
  thumbs(nightShot, nightBright, nightDark);
  EXPECT_GT(dayBright, 1000) << "no white thumbnail by day";
  EXPECT_LT(nightBright, dayBright / 10) << "the thumbnails did not turn dark";
  // The ID card dialog lies over the middle of the window in its own grey.
  const BYTE* p = &idShot.bgra[(static_cast<size_t>(y) * idShot.width + x) * 4];
  EXPECT_NEAR(p[2], 41, 8);
  EXPECT_NEAR(p[1], 41, 8);
  EXPECT_NEAR(p[0], 43, 8);
  CoUninitialize();
}

// Clicks a box of the ID card dialog and picks the file in the open dialog that comes up; says
// what went wrong when it could not.
bool PickPhoto(HWND window, DWORD pid, const UiRect& box, const std::wstring& path) {
  PostClick(window, CentreOf(box.left, box.top, box.right, box.bottom));
  HWND dialog = FindProcessDialog(pid, nullptr, kProgramWaitMs);  // the system's dialog is slow to come
  if (!dialog) {
    ADD_FAILURE() << "no open dialog came up for the photo box";
    return false;
  }
  if (PickInOpenDialog(dialog, path)) return true;
  ADD_FAILURE() << "the open dialog did not take the photo";
  return false;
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
  const std::wstring photos = LanguageShot(folder, L"idcard", L"photos"), added = LanguageShot(folder, L"idcard", L"added");
  for (const std::wstring& n : {photos, added}) DeleteFileW(n.c_str());
  std::wstring pdf = folder + L"\\idcard.pdf", front = folder + L"\\front.png", back = folder + L"\\back.png";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));
  ASSERT_TRUE(WriteTestFile(front, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(back, EncodeTestImage(GUID_ContainerFormatPng, 600, 800)));
  const std::wstring photosGate = Gate(folder, L"photos"), addedGate = Gate(folder, L"added");

  // The first shot comes once the photos are picked and turned, the second once Enter made the copy.
  std::wstring script = L"size:1400,800;waitfile:" + photosGate + L";shot:" + photos + L";waitfile:" + addedGate +
                        L";shot:" + added + L";wait:120000;quit";
  ProgramRun run;
  run.cleanUp = {photosGate, addedGate, pdf};
  ASSERT_TRUE(StartAtFullSize(run, script, pdf, L"idcard")) << "no window showing the document";
  HWND window = run.window;
  const DWORD pid = run.pi.dwProcessId;

  RECT client{};
  GetClientRect(window, &client);
  const float w = static_cast<float>(client.right), h = static_cast<float>(client.bottom);
  IdCardRects rects = LayoutIdCardRects(w, h, s, MeasureUiText(L"生成", 10), MeasureUiText(L"取消", 10));
  auto inPart = [&](const Screen& c, int part, bool (*colour)(const BYTE*)) {
    const UiRect& r = rects.parts[part];
    return CountIn(c.picture, static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                   static_cast<int>(r.bottom), colour);
  };
  Screen screen;
  bool ok = ChooseShownBarMenuItem(window, 5, L"身份证复印件…", TwoPages(), folder);
  // The dialog is on the screen in its own grey before its boxes are clicked (the checks below
  // say what is missing when it never shows).
  const int gx = static_cast<int>(rects.dialog.left + 12 * s), gy = static_cast<int>(rects.dialog.top + 100 * s);
  if (ok) CaptureUntil(window, folder, kStateWaitMs, &screen, [&](const Screen& c) {
    const unsigned p = c.Pixel(gx, gy);
    return std::abs(static_cast<int>(p >> 16 & 255) - 41) <= 8 && std::abs(static_cast<int>(p & 255) - 43) <= 8;
  });
  ok = ok && PickPhoto(window, pid, rects.parts[kIdFrontBox], front);
  ok = ok && PickPhoto(window, pid, rects.parts[kIdBackBox], back);
  // Both photos show in their boxes before the back is turned; the turn shows as a change of the
  // back's box, and the shot comes once the dialog is at rest.
  Screen loaded;
  if (ok) CaptureUntil(window, folder, kStateWaitMs, &loaded, [&](const Screen& c) {
    return inPart(c, kIdFrontBox, PhotoRed) > 50 && inPart(c, kIdFrontBox, PhotoBlue) > 50 &&
           inPart(c, kIdBackBox, PhotoRed) > 50 && inPart(c, kIdBackBox, PhotoBlue) > 50;
  });
  if (ok) {
    const UiRect& turn = rects.parts[kIdBackTurn];
    PostClick(window, CentreOf(turn.left, turn.top, turn.right, turn.bottom));
    const UiRect& b = rects.parts[kIdBackBox];
    const RECT backBox{static_cast<LONG>(b.left), static_cast<LONG>(b.top), static_cast<LONG>(b.right),
                       static_cast<LONG>(b.bottom)};
    CaptureUntil(window, folder, kStateWaitMs, &screen, [&](const Screen& c) { return !SameRegion(loaded, c, backBox); });
    CaptureSteady(window, folder, kStateWaitMs, &screen);
  }
  bool shotPhotos = ok && TellScript(photosGate) && WaitForCompleteFile(photos);
  if (shotPhotos) PostKey(window, VK_RETURN);  // Enter makes the copy
  const int strip = static_cast<int>(190 * s);
  auto cardInStrip = [&](const Png& png) {
    return CountIn(png, 0, static_cast<int>(80 * s), strip, static_cast<int>(h) - 40, PhotoRed);
  };
  bool shotAdded =
      shotPhotos && TakeShot(window, folder, addedGate, added, [&](const Screen& c) { return cardInStrip(c.picture) > 20; });
  WaitUntil([&] { return IdCardFoldersOf(pid) == 0; });
  const int leftBehind = IdCardFoldersOf(pid);
  EndProgram(run);
  ASSERT_TRUE(ok) << "the dialog or a photo could not be picked";
  EXPECT_EQ(leftBehind, 0) << "the ID card copy stayed in the temporary folder";
  ASSERT_TRUE(shotPhotos && shotAdded);
  Png before, after;
  ASSERT_TRUE(ReadPng(photos, &before));
  ASSERT_TRUE(ReadPng(added, &after));
  // The new page, second in the strip, shows the red and blue card halves.
  EXPECT_EQ(cardInStrip(before), 0);
  EXPECT_GT(cardInStrip(after), 20) << "no page with the card in the thumbnails";
  CoUninitialize();
}

// Rows of the picture right of its first quarter that hold the card's red, and its blue.
void CardRows(const Png& png, int& redRows, int& blueRows) {
  redRows = blueRows = 0;
  for (UINT y = 0; y < png.height; ++y) {
    bool red = false, blue = false;
    for (UINT x = png.width / 4; x < png.width; x += 2) {
      const BYTE* p = &png.bgra[(static_cast<size_t>(y) * png.width + x) * 4];
      red = red || PhotoRed(p);
      blue = blue || PhotoBlue(p);
    }
    redRows += red ? 1 : 0;
    blueRows += blue ? 1 : 0;
  }
}

// The script's verbs make the same copy: photos loaded, the back turned, the copy made.
TEST(NightAndIdCardProgram, ScriptVerbsMakeTheCopy) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = ShotFolder(L"tess-night");
  const std::wstring made = LanguageShot(folder, L"idscript", L"");
  DeleteFileW(made.c_str());
  std::wstring pdf = folder + L"\\idscript.pdf", front = folder + L"\\front-s.png", back = folder + L"\\back-s.png";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(1)));
  ASSERT_TRUE(WriteTestFile(front, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(back, EncodeTestImage(GUID_ContainerFormatPng, 600, 800)));
  const std::wstring gate = Gate(folder, L"idscript");
  std::wstring script = L"size:1400,800;idle;idcard:" + front + L"," + back + L";idrot:1;idrot:7;idgen;settled;waitfile:" +
                        gate + L";shot:" + made + L";wait:120000;quit";
  ProgramRun run;
  run.cleanUp = {gate, pdf};
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {pdf}))) << "no visible main window";
  const DWORD pid = run.pi.dwProcessId;
  // Wholly on the display, whose screen the test reads.
  SetWindowPos(run.window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The copy's page shown on the screen lets the script take its shot. The script takes it only
  // once the window has settled, so the shot never comes before the copy's page is drawn, however
  // early the screen seemed to show it.
  int screenRed = 0, screenBlue = 0;
  bool shot = TakeShot(run.window, folder, gate, made, [&](const Screen& c) {
    CardRows(c.picture, screenRed, screenBlue);
    return screenRed > 20 && screenBlue > 20;
  });
  WaitUntil([&] { return IdCardFoldersOf(pid) == 0; });
  const int leftBehind = IdCardFoldersOf(pid);
  EndProgram(run);
  ASSERT_TRUE(shot) << "no screenshot";
  EXPECT_EQ(leftBehind, 0);
  Png png;
  ASSERT_TRUE(ReadPng(made, &png));
  // The copy's page follows the current one and is shown: the card's red and blue in the page view.
  int redRows = 0, blueRows = 0;
  CardRows(png, redRows, blueRows);
  EXPECT_GT(redRows, 20) << "the copy is not shown (the screen showed " << screenRed << " red and " << screenBlue
                         << " blue rows)";
  EXPECT_GT(blueRows, 20);
  CoUninitialize();
}

}  // namespace
