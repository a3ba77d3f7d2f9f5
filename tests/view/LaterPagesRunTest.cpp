// The whole program on a long file whose pages the scan of its bytes cannot prove safe (each draws
// forms of its own), with a page at its end whose form draws itself. The first page shows while
// the rest of the file is looked at; a page the user goes to after it shows as soon as that page
// alone is checked, before the look at the whole file has answered (its note not given yet); the
// page at the end still waits for that answer and is drawn without its form, with the note.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/ExpandingPdfs.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

// Pages enough, each drawing forms enough, that the look at the whole file takes many seconds
// where one page takes milliseconds.
constexpr int kHonestPages = 30000;
constexpr int kFormsPerPage = 6;
const char kLeftOut[] = "too large to draw here; it was left out";

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(LaterPagesRun, LaterPagesShowBeforeTheLookAtTheWholeFileAndAHostilePageStillWaitsForIt) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"later-pages");
  const std::wstring path = folder + L"\\long.pdf";
  ASSERT_TRUE(WriteTestFile(
      path, WithPageAdded(MakeNestedFormsPdf(kHonestPages, kFormsPerPage), MakeExpandingPdf(Expanding::SelfForm))));
  const std::wstring lastPage = std::to_wstring(kHonestPages + 1);
  const struct {
    const wchar_t* page;
    bool waits;  // the page is drawn only once the look at the whole file has answered
  } steps[] = {
      {L"15001", false},         // a jump far into the file
      {L"2", false},             // the second page
      {lastPage.c_str(), true},  // the page whose form draws itself
  };
  const std::wstring toasts = folder + L"\\toasts.txt", shot = folder + L"\\last.png";
  std::wstring script = L"size:1000,760;firstpage:" + folder + L"\\first.txt;";
  for (const auto& s : steps)
    script += std::wstring(L"page:") + s.page + L";pageshown:" + folder + L"\\shown-" + s.page + L".txt;toastdump:" +
              toasts + L";";
  script += L"settled;toastdump:" + toasts + L";shot:" + shot + L";wait:600000;quit";
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {path}), {{L"TESSARO_LANG", L"en"}}));
  const bool drawn = WaitForFile(shot, 300000);
  const long code = EndProgram(run, 20000);
  ASSERT_TRUE(drawn) << "the window did not show the pages";
  EXPECT_EQ(code, 0);
  std::string dump;
  ASSERT_TRUE(ReadTestFile(toasts, dump));
  const std::vector<std::string> lines = LinesOf(dump);
  ASSERT_EQ(lines.size(), std::size(steps) + 1) << dump;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(testing::Message() << "page " << std::string(steps[i].page, steps[i].page + wcslen(steps[i].page)));
    // The look's note comes just before the page it held back, never after a page that did not wait.
    EXPECT_EQ(lines[i].find(kLeftOut) != std::string::npos, steps[i].waits)
        << "toast when the page was shown: " << lines[i];
  }
  EXPECT_NE(lines.back().find(kLeftOut), std::string::npos) << lines.back();
  // The rest of the hostile page (its blue square) is drawn without the form.
  Png picture;
  ASSERT_TRUE(ReadPng(shot, &picture));
  size_t blue = 0;
  for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4)
    blue += picture.bgra[i] > 200 && picture.bgra[i + 1] < 60 && picture.bgra[i + 2] < 60;
  EXPECT_GT(blue, 2000u) << "the rest of the last page was not drawn";
}

}  // namespace
