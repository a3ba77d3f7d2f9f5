// The whole program in its real window on the display, seen as the user sees it: the test drives
// Tessaro.exe with posted keys, typed characters and window moves, and reads the screen of the X
// display (ImageMagick's import) rather than the program's own off-screen picture, since the faults
// shown here were only visible on screen. Runs alone (no other window on the display).
//  - the password input of the in-window dialog shows a dot per typed character and a caret;
//  - resizing the window keeps the page being read;
//  - a protected file opened with others takes its place in the order given once its password is
//    entered.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/HostTools.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

// The program started on the files with a script that keeps it open, its window at the top left
// of the screen, so that every size used here lies inside the display.
bool StartAtCorner(ProgramRun& run, const std::vector<std::wstring>& files) {
  if (!StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", files))) return false;
  SetWindowPos(run.window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

int Red(unsigned c) { return (c >> 16) & 255; }
int Green(unsigned c) { return (c >> 8) & 255; }
int Blue(unsigned c) { return c & 255; }

class RealWindow : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    folder_ = MakeTestFolder(L"real-window");
  }
  void TearDown() override { CoUninitialize(); }
  std::wstring folder_;
};

// The runs of bright pixels along a row: each dot of the mask and the caret make one.
std::vector<std::pair<int, int>> BrightRuns(const Screen& s, int y, int x0, int x1) {
  std::vector<std::pair<int, int>> runs;
  for (int x = x0; x < x1; ++x) {
    unsigned c = s.Pixel(x, y);
    bool bright = Red(c) > 220 && Green(c) > 220 && Blue(c) > 220;  // the cue text is greyer
    if (!bright) continue;
    if (!runs.empty() && runs.back().second == x) {
      runs.back().second = x + 1;
    } else {
      runs.push_back({x, x + 1});
    }
  }
  return runs;
}

TEST_F(RealWindow, PasswordInputShowsADotPerCharacterAndACaret) {
  std::wstring pdf = folder_ + L"\\locked.pdf";
  TestPdfOptions options;
  options.pages = {TestPage{}};
  options.userPassword = "secret";
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));
  ProgramRun program;
  ASSERT_TRUE(StartAtCorner(program, {pdf}));
  HWND edit = WaitForChildOfClass(program.window, L"Edit");
  ASSERT_TRUE(edit) << "no password dialog";
  // The window in front, as the user has it: its input shows the caret.
  SetForegroundWindow(program.window);
  WaitUntil([&] { return GetForegroundWindow() == program.window; });

  // The input's middle row in client pixels, read again with each screen (the dialog keeps the
  // middle of the window while the window takes its place and size).
  RECT box{};
  int row = 0;
  Screen screen;
  // Before typing: the dialog is up and its empty input shows nothing bright (the cue text is grey).
  ASSERT_TRUE(CaptureUntil(program.window, folder_, kStateWaitMs, &screen, [&](const Screen& s) {
    box = ChildRectInClient(program.window, edit);
    row = (box.top + box.bottom) / 2;
    return Red(s.Pixel(box.left - 4, row)) == 58 && Green(s.Pixel(box.left - 4, row)) == 58;
  })) << "the input box was not drawn";
  EXPECT_LE(BrightRuns(screen, row, box.left, box.right).size(), 1u);  // at most the caret

  for (wchar_t c : std::wstring(L"hello")) PostMessageW(edit, WM_CHAR, c, 1);
  bool shown = CaptureUntil(program.window, folder_, kStateWaitMs, &screen, [&](const Screen& s) {
    return BrightRuns(s, row, box.left, box.right).size() >= 6;
  });
  std::vector<std::pair<int, int>> runs = BrightRuns(screen, row, box.left, box.right);
  std::printf("runs along the input:");
  for (auto& r : runs) std::printf(" %ld-%ld", static_cast<long>(r.first - box.left), static_cast<long>(r.second - box.left));
  std::printf("\n");
  ASSERT_TRUE(shown) << "typed characters do not show in the window";
  ASSERT_EQ(runs.size(), 6u) << "five dots and the caret";
  for (size_t i = 0; i < 5; ++i) EXPECT_GE(runs[i].second - runs[i].first, 4) << "dot " << i;
  EXPECT_LE(runs[5].second - runs[5].first, 2) << "the caret is a thin line after the dots";
  EXPECT_GT(runs[5].first, runs[4].second);
  // The caret spans most of the input's height.
  int x = runs[5].first, top = row, bottom = row;
  auto bright = [&](int y) {
    unsigned c = screen.Pixel(x, y);
    return Red(c) > 220 && Green(c) > 220 && Blue(c) > 220;
  };
  while (top > box.top && bright(top - 1)) --top;
  while (bottom < box.bottom - 1 && bright(bottom + 1)) ++bottom;
  EXPECT_GE(bottom - top + 1, (box.bottom - box.top) / 2);
}

// Page i of the coloured document: red 10 + 20 i, green 102, blue 204.
std::string PageFill(int i) {
  char fill[64];
  std::snprintf(fill, sizeof(fill), "%.4f 0.4 0.8", (10 + 20 * i) / 255.0);
  return fill;
}

// The page under the view's probe (a third down the page view, at its middle), read from its
// colour; -1 when no page colour lies at or above the probe (not drawn yet).
int PageAtProbe(const Screen& s) {
  const int top = 76, left = 188;  // the top bar and the thumbnail strip at 96 dpi
  const int w = static_cast<int>(s.picture.width), h = static_cast<int>(s.picture.height);
  const int x = (left + w) / 2;
  for (int y = top + static_cast<int>(0.33 * (h - top)); y >= top; --y) {
    unsigned c = s.Pixel(x, y);
    if (std::abs(Green(c) - 102) <= 3 && std::abs(Blue(c) - 204) <= 3) {
      return static_cast<int>(std::lround((Red(c) - 10) / 20.0));
    }
  }
  return -1;
}

void PressKey(HWND window, UINT vk, int times) {
  for (int i = 0; i < times; ++i) {
    PostMessageW(window, WM_KEYDOWN, vk, 1);
    PostMessageW(window, WM_KEYUP, vk, 0xC0000001);
  }
}

TEST_F(RealWindow, ResizingKeepsThePageBeingRead) {
  std::wstring pdf = folder_ + L"\\twelve.pdf";
  TestPdfOptions options;
  for (int i = 0; i < 12; ++i) options.pages.push_back({612, 792, "Page " + std::to_string(i + 1), 0, 0, PageFill(i)});
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));
  ProgramRun program;
  ASSERT_TRUE(StartAtCorner(program, {pdf}));
  Screen screen;
  auto pageIs = [&](int page) { return [page](const Screen& s) { return PageAtProbe(s) == page; }; };
  ASSERT_TRUE(CaptureUntil(program.window, folder_, kStateWaitMs, &screen, pageIs(0))) << "the document did not show";

  struct Step {
    int page;  // the page read (Home, then as many Right arrows)
    int w, h;  // the window's new size
  };
  const Step steps[] = {
      {4, 1400, 900},  // page 5, window enlarged (the page once became 4)
      {7, 900, 600},   // page 8, window shrunk (the page once became 10)
  };
  for (const Step& step : steps) {
    PressKey(program.window, VK_HOME, 1);
    PressKey(program.window, VK_RIGHT, step.page);
    ASSERT_TRUE(CaptureUntil(program.window, folder_, kStateWaitMs, &screen, pageIs(step.page)))
        << "did not reach page " << step.page + 1 << " (at the probe: " << PageAtProbe(screen) << ")";
    // The jump's easing has ended: the screen is at rest on the page.
    ASSERT_TRUE(CaptureSteady(program.window, folder_, kStateWaitMs, &screen, pageIs(step.page)));
    SetWindowPos(program.window, nullptr, 0, 0, step.w, step.h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rc{};
    GetClientRect(program.window, &rc);
    ASSERT_GT(rc.right, 0);
    // The page shown at the probe once the new size is drawn and the screen is at rest.
    ASSERT_TRUE(CaptureSteady(program.window, folder_, kStateWaitMs, &screen, [&](const Screen& s) {
      return s.picture.width == static_cast<UINT>(rc.right) && PageAtProbe(s) >= 0;
    }));
    EXPECT_EQ(PageAtProbe(screen), step.page) << "after resizing to " << step.w << " x " << step.h;
  }
}

// The colour of a thumbnail: 'r', 'g' or 'b' by its strongest channel, '?' for anything else.
char ThumbColour(const Screen& s, int cell) {
  // The strip's cells: 104 px wide from x 42, rows every 140 px from y 90 (76 + 14), at 96 dpi.
  unsigned c = s.Pixel(42 + 52, 90 + 140 * cell + 52);
  int r = Red(c), g = Green(c), b = Blue(c);
  if (r > 180 && g < 80 && b < 80) return 'r';
  if (g > 160 && r < 80 && b < 80) return 'g';
  if (b > 180 && r < 80 && g < 80) return 'b';
  return '?';
}

TEST_F(RealWindow, ProtectedFileKeepsItsPlaceAmongTheFilesOpenedWithIt) {
  const char* fills[] = {"0.9 0.1 0.1", "0.1 0.8 0.1", "0.1 0.1 0.9"};
  std::vector<std::wstring> files;
  for (int i = 0; i < 3; ++i) {
    TestPdfOptions options;
    options.pages = {TestPage{612, 792, "", 0, 0, fills[i]}};
    if (i == 1) options.userPassword = "pw";  // the middle one is protected
    files.push_back(folder_ + L"\\" + std::wstring(1, L'a' + i) + L".pdf");
    ASSERT_TRUE(WriteTestFile(files.back(), MakeTestPdf(options)));
  }
  ProgramRun program;
  ASSERT_TRUE(StartAtCorner(program, files));
  HWND edit = WaitForChildOfClass(program.window, L"Edit");
  ASSERT_TRUE(edit) << "no password dialog";
  for (wchar_t c : std::wstring(L"pw")) PostMessageW(edit, WM_CHAR, c, 1);
  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);

  Screen screen;
  auto order = [](const Screen& s) { return std::string{ThumbColour(s, 0), ThumbColour(s, 1), ThumbColour(s, 2)}; };
  bool three = CaptureUntil(program.window, folder_, kStateWaitMs, &screen,
                            [&](const Screen& s) { return order(s).find('?') == std::string::npos; });
  ASSERT_TRUE(three) << "the three files did not show (" << order(screen) << ")";
  EXPECT_EQ(order(screen), "rgb") << "the protected file belongs between the other two";
}

}  // namespace
