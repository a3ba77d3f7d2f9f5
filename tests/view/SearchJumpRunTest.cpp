// The whole program's search moves the view to its match: Ctrl+F and a word typed into the box
// bring the match on screen, highlighted about a third down the page view, also when it lies low
// on its page and on a page far from the one shown, and Enter and F3 keep it there. Searched from
// the middle of a long document, the view goes to the first match at or after the page being
// read, never back to an earlier match. The test reads the screen (the current match's orange)
// and the page the program marks as current; it runs alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"

namespace {

constexpr double kA4Width = 595, kA4Height = 842;

void Press(WORD vk) {
  SendKey(vk, false);
  SendKey(vk, true);
}

// Pages of A4 headed "Page N"; the word "zebra" on the pages listed, `down` points below the top.
// No other text holds a "z", so no shorter search typed on the way finds anything.
std::string ZebraPdf(int pages, const std::vector<std::pair<int, double>>& words) {
  TestPdfOptions options;
  for (int i = 0; i < pages; ++i) {
    TestPage page;
    page.width = kA4Width;
    page.height = kA4Height;
    page.text = "Page " + std::to_string(i + 1);
    for (const auto& [number, down] : words)
      if (number == i + 1) page.texts.push_back(TestText{72, kA4Height - down, 14, "zebra"});
    options.pages.push_back(page);
  }
  return MakeTestPdf(options);
}

// The page view of the client area (thumbnail strip at the left, the top bar above).
RECT PageViewRect(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  const float s = GetDpiForWindow(window) / 96.0f;
  return RECT{static_cast<LONG>(188 * s), static_cast<LONG>((46 + 30) * s), client.right, client.bottom};
}

// The rows of the page view that show the current match's orange (its fill and outline over a
// white page); top -1 when fewer than `kEnough` such pixels show.
struct Band {
  int top = -1, bottom = -1, pixels = 0;
};
constexpr int kEnough = 60;

Band CurrentMatchBand(const Screen& screen, const RECT& view) {
  Band band;
  for (int y = view.top; y < view.bottom; ++y)
    for (int x = view.left; x < view.right; ++x) {
      unsigned c = screen.Pixel(x, y);
      unsigned r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      if (r < 225 || g < 100 || g > 215 || b > 140) continue;
      if (band.top < 0) band.top = y;
      band.bottom = y;
      ++band.pixels;
    }
  if (band.pixels < kEnough) band = Band{};
  return band;
}

// Waits until the screen comes to rest with the current match showing; the band it shows (top -1
// when it never did).
Band SteadyMatch(HWND window, const std::wstring& folder, const RECT& view) {
  Screen screen;
  CaptureSteady(window, folder, kStateWaitMs, &screen,
                [&](const Screen& s) { return CurrentMatchBand(s, view).top >= 0; });
  return CurrentMatchBand(screen, view);
}

// Where the match's top belongs: a little above 35 % down the page view (the highlight reaches
// slightly above the word's box).
int MatchRow(const RECT& view) { return view.top + static_cast<int>(0.35 * (view.bottom - view.top)); }

// Ctrl+F and the word typed into the box, as a user does; the box in `box` when asked.
void SearchByTyping(HWND window, const std::wstring& word, HWND* box = nullptr) {
  HWND edit = OpenSearchBox(window);
  ASSERT_NE(edit, nullptr) << "Ctrl+F shows no search box";
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; }));
  TypeText(word);
  ASSERT_TRUE(WaitUntil([&] { return ControlText(edit) == word; }));
  if (box) *box = edit;
}

struct LowMatchCase {
  const char* what;
  int pages;
  int wordPage;  // 1-based
  double down;   // points below the page's top
};

// Opens the case's document, searches for its one match by typing and checks the screen: the
// match shows a third down the view, also after Enter in the box and F3 in the view.
void CheckLowMatch(const LowMatchCase& c) {
  std::wstring folder = MakeTestFolder(L"searchjump-low");
  std::wstring pdf = folder + L"\\low.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, ZebraPdf(c.pages, {{c.wordPage, c.down}})));
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:1000,700;wait:120000;quit", {pdf})));
  HWND window = run.window;
  ASSERT_TRUE(WaitForWindowSize(run, 1000, 700));
  ASSERT_TRUE(WaitForDocument(run, L"low")) << "the document did not open";
  ASSERT_TRUE(BringToFront(window));
  const RECT view = PageViewRect(window);

  SearchByTyping(window, L"zebra");
  Band band = SteadyMatch(window, folder, view);
  ASSERT_GE(band.top, 0) << "the match is not on the screen";
  EXPECT_NEAR(band.top, MatchRow(view), 8) << "the match is not a third down the view";

  // Enter in the box and F3 in the view go to the one match again: it stays where it is.
  Press(VK_RETURN);
  band = SteadyMatch(window, folder, view);
  ASSERT_GE(band.top, 0) << "Enter took the match off the screen";
  EXPECT_NEAR(band.top, MatchRow(view), 8);
  PostKey(window, VK_F3);
  band = SteadyMatch(window, folder, view);
  ASSERT_GE(band.top, 0) << "F3 took the match off the screen";
  EXPECT_NEAR(band.top, MatchRow(view), 8);
}

TEST(SearchJumpRun, AMatchLowOnItsPageComesIntoView) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const LowMatchCase cases[] = {
      {"near the foot of the first page", 3, 1, 788},
      {"low on a page far below the one shown", 40, 29, 696},
  };
  for (const LowMatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    CheckLowMatch(c);
  }
  CoUninitialize();
}

// The page the program marks as current in a page dump ("name#N*"); 0 for none.
int MarkedPage(const std::string& dump) {
  size_t star = dump.find('*');
  if (star == std::string::npos || dump.find('*', star + 1) != std::string::npos) return 0;
  size_t hash = dump.rfind('#', star);
  return hash == std::string::npos ? 0 : std::atoi(dump.c_str() + hash + 1);
}

TEST(SearchJumpRun, ASearchFromTheMiddleGoesForwardToTheNextMatch) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = MakeTestFolder(L"searchjump-middle");
  std::wstring pdf = folder + L"\\manual.pdf";
  // Matches early in the document, and after page 200 (not on it).
  ASSERT_TRUE(WriteTestFile(pdf, ZebraPdf(300, {{1, 200}, {3, 300}, {189, 500}, {241, 400}, {260, 100}})));
  const std::wstring atPage = folder + L"\\at-page.txt", go = folder + L"\\go", found = folder + L"\\found.txt";
  const std::wstring goNext = folder + L"\\go-next", next = folder + L"\\next.txt";
  const std::wstring goBack = folder + L"\\go-back", back = folder + L"\\back.txt";
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:1000,700;settled;page:200;settled;dump:" + atPage +
                                                          L";waitfile:" + go + L";dump:" + found + L";waitfile:" +
                                                          goNext + L";settled;dump:" + next + L";waitfile:" + goBack +
                                                          L";settled;dump:" + back + L";wait:120000;quit",
                                                      {pdf})));
  HWND window = run.window;
  ASSERT_TRUE(WaitForFile(atPage, kStateWaitMs)) << "the program did not go to page 200";
  std::string dump;
  ASSERT_TRUE(ReadTestFile(atPage, dump));
  ASSERT_EQ(MarkedPage(dump), 200) << dump;
  ASSERT_TRUE(BringToFront(window));
  const RECT view = PageViewRect(window);

  HWND box = nullptr;
  SearchByTyping(window, L"zebra", &box);
  Band band = SteadyMatch(window, folder, view);
  ASSERT_GE(band.top, 0) << "the match is not on the screen";
  EXPECT_NEAR(band.top, MatchRow(view), 8);
  ASSERT_TRUE(TellScript(go));
  ASSERT_TRUE(WaitForFile(found, kStateWaitMs));
  ASSERT_TRUE(ReadTestFile(found, dump));
  EXPECT_EQ(MarkedPage(dump), 241) << "the search went to another page than the next match";

  // F3 and Shift+F3 pressed while the box still has the keys go to the next and the previous match.
  ASSERT_EQ(FocusOf(window), box) << "the search box lost the keys";
  Press(VK_F3);
  ASSERT_TRUE(TellScript(goNext));
  ASSERT_TRUE(WaitForFile(next, kStateWaitMs));
  ASSERT_TRUE(ReadTestFile(next, dump));
  EXPECT_EQ(MarkedPage(dump), 260) << "F3 in the search box did not go to the next match";
  SendKey(VK_SHIFT, false);
  Press(VK_F3);
  SendKey(VK_SHIFT, true);
  ASSERT_TRUE(TellScript(goBack));
  ASSERT_TRUE(WaitForFile(back, kStateWaitMs));
  ASSERT_TRUE(ReadTestFile(back, dump));
  EXPECT_EQ(MarkedPage(dump), 241) << "Shift+F3 in the search box did not go back to the match before";
  EndProgram(run);
  CoUninitialize();
}

}  // namespace
