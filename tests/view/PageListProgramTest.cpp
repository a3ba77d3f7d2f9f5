// The whole program with the page list driven by the mouse in its real window: page 3 of five is
// dragged before page 1 and saved (the saved order is 3, 1, 2, 4, 5); two pages picked with a
// click and a Ctrl+click and copied with Ctrl+C put a PDF of those two pages on the clipboard;
// the contact sheet is shown in the middle of a drag. Without a script, a run leaves its window
// placement and the opened file (a Chinese name) in the settings file, and the next empty window
// lists it on the welcome screen. Screens go to TESSARO_SHOT_DIR when it is set (for a look), else
// to the temporary folder. Keys go through the system's input, so this runs alone.
#include <gtest/gtest.h>

#include <functional>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/AppState.h"
#include "view/Document.h"
#include "view/PageLayout.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "support/HostTools.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

struct Program {
  ProgramRun run;
  HWND window = nullptr;
  bool Start(const std::wstring& args, const wchar_t* lang) {
    if (!StartProgramWindow(run, args, {{L"TESSARO_LANG", lang}})) return false;
    window = run.window;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    return true;
  }
  bool Close() { return run.pi.hProcess && EndProgram(run) != -1; }
};

// Captures the client area into a file until the picture read back satisfies `done`; false when
// it never did.
bool CaptureUntil(HWND window, const std::wstring& path, TestPicture* picture,
                  const std::function<bool(const TestPicture&)>& done) {
  return WaitUntil([&] { return CaptureClientTo(window, path, picture) && done(*picture); });
}

// Pixels that differ between two pictures of one size.
size_t ChangedPixels(const TestPicture& a, const TestPicture& b) {
  if (a.bgra.size() != b.bgra.size()) return a.bgra.size() / 4;
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.bgra.size(); i += 4)
    if (a.bgra[i] != b.bgra[i] || a.bgra[i + 1] != b.bgra[i + 1] || a.bgra[i + 2] != b.bgra[i + 2]) ++n;
  return n;
}

LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }

// The centre of page i's tile and a point in the gap above it, for the program's layout of five
// pages in the given mode at this client size.
struct Cells {
  std::vector<POINT> centre, above;
};
Cells LayOut(HWND window, ViewMode mode, int count) {
  RECT rc{};
  GetClientRect(window, &rc);
  gScale = GetDpiForWindow(window) / 96.0f;
  gDoc.pages.assign(count, PageItem{});
  for (int i = 0; i < count; ++i) gDoc.pages[i].id = i + 1;
  gViewMode = mode;
  LayoutViewAreas(rc.right, rc.bottom);
  ThumbLayout l = ComputeThumbLayout(*gThumbArea);
  Cells cells;
  for (int i = 0; i < count; ++i) {
    int cols = l.columns > 0 ? l.columns : 1;
    float x = (i % cols) * (l.cellWidth + l.columnGap) + l.originX;
    float y = (i / cols) * (l.cellHeight + l.rowGap) + l.originY;
    cells.centre.push_back(POINT{static_cast<LONG>(x + l.cellWidth / 2), static_cast<LONG>(y + l.cellWidth / 2)});
    cells.above.push_back(POINT{static_cast<LONG>(x + l.cellWidth / 2), static_cast<LONG>(y - l.rowGap / 2)});
  }
  return cells;
}

std::string PageText(const std::wstring& pdf, int page) {
  std::string out;
  int code = -1;
  RunHostCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + HostPathOf(pdf) +
                     "' -",
                 out, code);
  size_t at = out.find("Page ");
  return at == std::string::npos ? "" : out.substr(at, 6);
}

FILETIME WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

std::wstring ClipboardFile() {
  std::wstring path;
  if (!OpenClipboard(nullptr)) return path;
  if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
    wchar_t buffer[1040] = {};
    if (DragQueryFileW(drop, 0, buffer, 1040) > 0) path = buffer;
  }
  CloseClipboard();
  return path;
}

std::wstring SettingsFile() {
  PWSTR roaming = nullptr;
  SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
  std::wstring path = std::wstring(roaming ? roaming : L"") + L"\\Tessaro\\settings.ini";
  CoTaskMemFree(roaming);
  return path;
}


// Where the reading view and the pages' column lie in the window's client area: the top of the
// view, the middle of the page column and the left and right of the thumbnail strip (one tab,
// no markup bar, thumbnail mode, zoom 100 %, pages of one size).
struct ViewSpot {
  int contentTop = 0;
  int pageX = 0;
  int stripLeft = 0, stripRight = 0;
};

ViewSpot SpotOf(HWND window, float aspect) {
  const PageView view = PageViewOf(window, {aspect});
  ViewSpot spot;
  spot.contentTop = static_cast<int>(view.content.top);
  spot.pageX = static_cast<int>((view.page.left + view.page.right) / 2);
  spot.stripLeft = static_cast<int>(view.strip.left);
  spot.stripRight = static_cast<int>(view.strip.right);
  return spot;
}

bool White(unsigned c) { return (c >> 16 & 255) > 245 && (c >> 8 & 255) > 245 && (c & 255) > 245; }
bool Blue(unsigned c) { return (c >> 16 & 255) < 60 && (c >> 8 & 255) > 100 && (c >> 8 & 255) < 170 && (c & 255) > 200; }

// How far below the top of the reading view the first page top (white paper below a darker
// row) lies in the page column; -1 when none is seen.
int PageTopBelowView(const Screen& s, const ViewSpot& spot) {
  const int height = static_cast<int>(s.picture.height);
  for (int y = spot.contentTop; y < height; ++y)
    if (White(s.Pixel(spot.pageX, y)) && !White(s.Pixel(spot.pageX, y - 1))) return y - spot.contentTop;
  return -1;
}

// Waits until the window has its size and shows the top of a white page in the page column, and
// returns where the view lies then.
ViewSpot WaitForPageView(HWND window, const std::wstring& folder, float aspect) {
  // Inside the screen: a window larger than the display is given other sizes by the system now
  // and then, and the view would move with them.
  SetWindowPos(window, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN) - 60, GetSystemMetrics(SM_CYSCREEN) - 60,
               SWP_NOZORDER);
  ViewSpot spot;
  RECT last{};
  for (int i = 0; i < 150; ++i) {
    RECT client{};
    GetClientRect(window, &client);
    spot = SpotOf(window, aspect);
    Screen s;
    if (EqualRect(&client, &last) && CaptureClient(window, folder, &s) && White(s.Pixel(spot.pageX, spot.contentTop + 100)))
      return spot;
    last = client;
    Sleep(200);
  }
  return spot;
}

// Where a page top lands below the top of the view: waits until it shows at `want` (a jump's
// scroll may still run, and frames come when the program gets to them), then watches it stay
// there over the next screens while the sizes of other pages still come in (a single screen read
// while the display was being redrawn does not count). `want`, or the place seen last; -1 for no
// page top.
int LandedPageTop(HWND window, const std::wstring& folder, const ViewSpot& spot, Screen* s, int want,
                  const std::function<bool(const Screen&)>& also = nullptr) {
  int top = -1;
  for (int i = 0; i < 150; ++i) {
    if (CaptureClient(window, folder, s) && (top = PageTopBelowView(*s, spot)) == want && (!also || also(*s))) break;
    Sleep(150);
  }
  if (top != want) return top;
  int elsewhere = 0, last = want;
  for (int i = 0; i < 8; ++i) {
    Sleep(250);
    if (!CaptureClient(window, folder, s)) continue;
    last = PageTopBelowView(*s, spot);
    if (last != want) ++elsewhere;
  }
  return elsewhere <= 2 && last == want ? want : last;
}

// Go to page (Ctrl+Alt+G), the page number typed into its box and Enter, once the box showed;
// waits until the box is gone. False when no box showed.
bool GoToPage(HWND window, int page) {
  PressKeysIn(window, {VK_CONTROL, VK_MENU, 'G'});
  HWND edit = WaitForVisibleControl(window, 901);
  if (!edit) return false;
  TapKeys(std::to_wstring(page) + L"\r");
  WaitUntil([&] { return !IsWindowVisible(edit); });
  return true;
}

}  // namespace

TEST(PageListProgram, DragReorderSaveCopyAndSheetMidDrag) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::wstring folder = ShotFolder(L"tess-pagelist");
  std::wstring pdf = folder + L"\\five.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(5)));
  Program program;
  wchar_t lang[8] = L"en";  // the language the test was started with (its zh run sets TESSARO_LANG)
  GetEnvironmentVariableW(L"TESSARO_LANG", lang, 8);
  const std::wstring language = lang;
  ASSERT_TRUE(program.Start(L"--script \"size:1300,800;wait:120000;quit\" \"" + pdf + L"\"", language.c_str()));
  HWND w = program.window;
  ASSERT_TRUE(WaitForDocument(program.run, L"five"));
  const float s = GetDpiForWindow(w) / 96.0f;
  WaitForWindowSize(program.run, static_cast<int>(1300 * s), static_cast<int>(800 * s));

  // Page 3 dragged above page 1 in the strip and released there.
  Cells strip = LayOut(w, ViewMode::Thumbnails, 5);
  PostMessageW(w, WM_MOUSEMOVE, 0, At(strip.centre[2]));
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, At(strip.centre[2]));
  POINT target = strip.above[0];
  for (int step = 1; step <= 6; ++step) {
    POINT p{strip.centre[2].x, strip.centre[2].y + (target.y - strip.centre[2].y) * step / 6};
    PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, At(p));
    Sleep(60);
  }
  PostMessageW(w, WM_LBUTTONUP, 0, At(target));
  FILETIME before = WriteTime(pdf);
  WaitForDocument(program.run, L"five", 1);  // the pages moved
  PressKeysIn(w, {VK_CONTROL, 'S'});
  bool saved = WaitUntil([&] {
    FILETIME now = WriteTime(pdf);
    return CompareFileTime(&now, &before) != 0;
  });
  ASSERT_TRUE(saved) << "Ctrl+S did not write the file";
  WaitForDocument(program.run, L"five", 0);  // saved and opened again
  WaitForCompleteFile(pdf);
  std::vector<std::string> order;
  for (int p = 1; p <= 5; ++p) order.push_back(PageText(pdf, p));
  EXPECT_EQ(order, (std::vector<std::string>{"Page 3", "Page 1", "Page 2", "Page 4", "Page 5"}));

  // A click on the second page and a Ctrl+click on the fourth, then Ctrl+C.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, At(strip.centre[1]));
  PostMessageW(w, WM_LBUTTONUP, 0, At(strip.centre[1]));
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(strip.centre[3]));
  PostMessageW(w, WM_LBUTTONUP, MK_CONTROL, At(strip.centre[3]));
  PressKeysIn(w, {VK_CONTROL, 'C'});  // real input: taken after the posted clicks
  std::wstring copied;
  WaitUntil([&] { return !(copied = ClipboardFile()).empty(); });
  WaitForCompleteFile(copied);
  ASSERT_FALSE(copied.empty()) << "no file on the clipboard";
  std::string out;
  int code = -1;
  ASSERT_TRUE(RunHostCommand("qpdf --check '" + HostPathOf(copied) + "'", out, code));
  EXPECT_EQ(code, 0) << out;
  ASSERT_TRUE(RunHostCommand("qpdf --show-npages '" + HostPathOf(copied) + "'", out, code));
  EXPECT_EQ(out.substr(0, 1), "2");
  EXPECT_EQ(PageText(copied, 1), "Page 1");
  EXPECT_EQ(PageText(copied, 2), "Page 4");
  EXPECT_NE(copied.find(L"\\drag-"), std::wstring::npos);

  // The contact sheet in the middle of a drag of the two selected pages.
  TestPicture stripShown, sheetShown;
  const std::wstring look = folder + L"\\pagelist-look.png";
  ASSERT_TRUE(CaptureUntil(w, look, &stripShown, [](const TestPicture&) { return true; }));
  PressKeysIn(w, {VK_CONTROL, '4'});
  // The contact sheet is on the screen (a fifth of the window changed) before the posted drag.
  CaptureUntil(w, look, &sheetShown, [&](const TestPicture& now) {
    return ChangedPixels(stripShown, now) > now.bgra.size() / 4 / 5;
  });
  Cells sheet = LayOut(w, ViewMode::Sheet, 5);
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, At(sheet.centre[1]));
  for (int step = 1; step <= 5; ++step) {
    POINT p{sheet.centre[1].x + (sheet.centre[4].x - sheet.centre[1].x) * step / 5,
            sheet.centre[1].y + (sheet.centre[4].y - sheet.centre[1].y) * step / 5};
    PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, At(p));
    Sleep(60);
  }
  // The drag shows on the sheet (the picked pages follow the pointer) before the look is kept.
  std::wstring shot = folder + L"\\pagelist-sheet-drag-" + language + L".png";
  TestPicture dragShown;
  EXPECT_TRUE(CaptureUntil(w, shot, &dragShown, [&](const TestPicture& now) { return ChangedPixels(sheetShown, now) > 0; }));
  PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageW(w, WM_LBUTTONUP, 0, At(sheet.centre[4]));
  EXPECT_TRUE(program.Close());
  CoUninitialize();
}

TEST(PageListProgram, SettingsAfterARunAndTheWelcomeScreen) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = ShotFolder(L"tess-pagelist");
  std::wstring settings = SettingsFile();
  std::wstring backup = settings + L".pagelist-test";
  bool hadSettings = CopyFileW(settings.c_str(), backup.c_str(), FALSE) != 0;
  DeleteFileW(settings.c_str());
  std::wstring pdf = folder + L"\\\u62A5\u544A-\u9875\u9762.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));
  {
    Program program;
    ASSERT_TRUE(program.Start(L"\"" + pdf + L"\"", L"en"));
    WaitForDocument(program.run, L"\u62A5\u544A-\u9875\u9762");
    EXPECT_TRUE(program.Close());
  }
  wchar_t value[2048] = {};
  GetPrivateProfileStringW(L"recent", L"1", L"", value, 2048, settings.c_str());
  EXPECT_EQ(std::wstring(value), pdf);
  EXPECT_GE(GetPrivateProfileIntW(L"window", L"w", 0, settings.c_str()), 400u);
  EXPECT_GE(GetPrivateProfileIntW(L"window", L"h", 0, settings.c_str()), 300u);
  GetPrivateProfileStringW(L"window", L"max", L"", value, 2048, settings.c_str());
  EXPECT_EQ(std::wstring(value), L"0");
  std::string raw;
  ASSERT_TRUE(ReadTestFile(settings, raw));
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw.substr(0, 2), std::string("\xFF\xFE")) << "the settings file is not UTF-16";

  for (const wchar_t* lang : {L"zh", L"en"}) {
    Program program;
    ASSERT_TRUE(program.Start(L"", lang));
    std::wstring shot = folder + L"\\pagelist-welcome-" + lang + L".png";
    // The recent row's file name is drawn below the middle of the window.
    auto brightOf = [](const TestPicture& picture) {
      int bright = 0;
      for (UINT y = picture.height / 2 + 100; y < picture.height / 2 + 200 && y < picture.height; ++y)
        for (UINT x = 0; x < picture.width; ++x)
          if (picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4 + 1] > 180) ++bright;
      return bright;
    };
    TestPicture picture;
    EXPECT_TRUE(CaptureUntil(program.window, shot, &picture, [&](const TestPicture& p) { return brightOf(p) > 50; }));
    ASSERT_TRUE(ReadTestPicture(shot, &picture));
    const int bright = brightOf(picture);
    EXPECT_GT(bright, 50) << "no recent file listed";
    if (std::wstring(lang) == L"en") {
      // A click on the row opens the file: the empty window gives way to its pages.
      RECT rc{};
      GetClientRect(program.window, &rc);
      const float s = GetDpiForWindow(program.window) / 96.0f;
      LPARAM row = MAKELPARAM(rc.right / 2, static_cast<int>(rc.bottom / 2 + 152 * s));
      PostMessageW(program.window, WM_MOUSEMOVE, 0, row);
      PostMessageW(program.window, WM_LBUTTONDOWN, MK_LBUTTON, row);
      PostMessageW(program.window, WM_LBUTTONUP, 0, row);
      std::wstring opened = folder + L"\\pagelist-welcome-opened.png";
      auto whiteOf = [](const TestPicture& p) {
        size_t white = 0;
        for (size_t i = 0; i + 3 < p.bgra.size(); i += 4)
          if (p.bgra[i] > 235 && p.bgra[i + 1] > 235 && p.bgra[i + 2] > 235) ++white;
        return white;
      };
      TestPicture after;
      CaptureUntil(program.window, opened, &after,
                   [&](const TestPicture& p) { return whiteOf(p) > p.bgra.size() / 4 / 20; });
      ASSERT_TRUE(ReadTestPicture(opened, &after));
      const size_t white = whiteOf(after);
      EXPECT_GT(white, after.bgra.size() / 4 / 20) << "the recent file did not open";
    }
    EXPECT_TRUE(program.Close());
  }
  if (hadSettings) MoveFileExW(backup.c_str(), settings.c_str(), MOVEFILE_REPLACE_EXISTING);
  else DeleteFileW(settings.c_str());
  CoUninitialize();
}

// A remembered place that leaves only a strip of border on the screen (no title bar, no close
// button to reach) gives way to the default place; a reachable one is used as it stands.
TEST(PageListProgram, AnUnreachableRememberedPlaceIsNotUsed) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring folder = ShotFolder(L"tess-pagelist");
  const std::wstring settings = SettingsFile();
  const std::wstring backup = settings + L".place-test";
  const bool hadSettings = CopyFileW(settings.c_str(), backup.c_str(), FALSE) != 0;
  const std::wstring pdf = folder + L"\\place.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(1)));
  struct Case {
    int x, y;
    bool used;
  } cases[] = {{-790, -590, false}, {-2000000000, 5, false}, {2147483000, 100, false}, {60, 40, true}};
  for (const Case& c : cases) {
    CreateDirectoryW(settings.substr(0, settings.rfind(L'\\')).c_str(), nullptr);
    DeleteFileW(settings.c_str());
    WritePrivateProfileStringW(L"window", L"x", std::to_wstring(c.x).c_str(), settings.c_str());
    WritePrivateProfileStringW(L"window", L"y", std::to_wstring(c.y).c_str(), settings.c_str());
    WritePrivateProfileStringW(L"window", L"w", L"800", settings.c_str());
    WritePrivateProfileStringW(L"window", L"h", L"600", settings.c_str());
    WritePrivateProfileStringW(L"window", L"max", L"0", settings.c_str());
    Program program;  // started where the program puts itself, not moved by the test
    ASSERT_TRUE(StartProgramWindow(program.run, L"\"" + pdf + L"\"", {{L"TESSARO_LANG", L"en"}}));
    program.window = program.run.window;
    WaitForDocument(program.run, L"place");
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(program.window, &placed));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (c.used) {
      EXPECT_EQ(placed.left, c.x);
      EXPECT_EQ(placed.top, c.y) << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
    } else {
      // The default place: the whole title bar inside the work area.
      EXPECT_GE(placed.left, work.left) << c.x;
      EXPECT_GE(placed.top, work.top) << c.y;
      EXPECT_LE(placed.right, work.right) << c.x;
    }
    EXPECT_TRUE(program.Close());
  }
  if (hadSettings) MoveFileExW(backup.c_str(), settings.c_str(), MOVEFILE_REPLACE_EXISTING);
  else DeleteFileW(settings.c_str());
  CoUninitialize();
}

// Go to page (Ctrl+Alt+G) lands the page's top 12 px below the top of the reading view ten times
// in a row while the sizes of the pages still come in from their pictures (A4 pages, whose
// thumbnails are a little taller than the file says); End does too. The file opened again opens
// at its remembered page, which lands the same way and is the highlighted one in the strip.
TEST(PageListProgram, JumpsLandExactlyAndTheRememberedPageShows) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const std::wstring folder = ShotFolder(L"tess-pagelist");
  const std::wstring settings = SettingsFile();
  const std::wstring backup = settings + L".jump-test";
  const bool hadSettings = CopyFileW(settings.c_str(), backup.c_str(), FALSE) != 0;
  TestPdfOptions options;
  TestPage a4;
  a4.width = 595;
  a4.height = 842;
  a4.fill = "1 1 1";
  options.pages.assign(120, a4);
  const std::wstring pdf = folder + L"\\jumps.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));
  const float aspect = 595.0f / 842.0f;
  const int want = 12;  // the jump's offset below the top of the view, at 96 dpi

  {
    Program program;
    ASSERT_TRUE(program.Start(L"\"" + pdf + L"\"", L"en"));
    HWND w = program.window;
    const ViewSpot spot = WaitForPageView(w, folder, aspect);
    Screen s;
    ASSERT_EQ(LandedPageTop(w, folder, spot, &s, 20), 20) << "the first page does not show at the top";
    const int pages[] = {100, 7, 88, 115, 3, 61, 119, 42, 96, 77};
    int jump = 0;
    for (int page : pages) {
      ++jump;
      ASSERT_TRUE(GoToPage(w, page)) << "Ctrl+Alt+G opened no page box (jump " << jump << ")";
      const int top = LandedPageTop(w, folder, spot, &s, want);
      EXPECT_EQ(top, want) << "jump " << jump << " to page " << page;
      if (top != want) CaptureClientTo(w, folder + L"\\jump-" + std::to_wstring(jump) + L".png");
    }
    PressKeysIn(w, {VK_END});
    EXPECT_EQ(LandedPageTop(w, folder, spot, &s, want), want) << "End";
    ASSERT_TRUE(GoToPage(w, 77));
    EXPECT_EQ(LandedPageTop(w, folder, spot, &s, want), want);
    EXPECT_TRUE(program.Close());
  }

  // Opened again: page 77 at the top of the view, and its thumbnail highlighted in the strip.
  {
    Program program;
    ASSERT_TRUE(program.Start(L"\"" + pdf + L"\"", L"en"));
    HWND w = program.window;
    const ViewSpot spot = WaitForPageView(w, folder, aspect);
    Screen s;
    auto highlighted = [&](const Screen& screen) {
      int blue = 0;
      for (int y = spot.contentTop; y < static_cast<int>(screen.picture.height); ++y)
        for (int x = spot.stripLeft; x < spot.stripRight; ++x)
          if (Blue(screen.Pixel(x, y))) ++blue;
      return blue > 200;
    };
    const int top = LandedPageTop(w, folder, spot, &s, want, highlighted);
    CaptureClientTo(w, folder + L"\\jump-reopened.png");
    EXPECT_EQ(top, want) << "the remembered page does not land at the top";
    EXPECT_TRUE(highlighted(s)) << "no highlighted thumbnail in the strip";
    EXPECT_TRUE(program.Close());
  }
  if (hadSettings) MoveFileExW(backup.c_str(), settings.c_str(), MOVEFILE_REPLACE_EXISTING);
  else DeleteFileW(settings.c_str());
  CoUninitialize();
}
