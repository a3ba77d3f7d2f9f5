// The whole program started for a file that does not open (a text file named .pdf): it says why
// in its window, and once the user has read that, the window it was started for goes away instead
// of staying behind empty: alone, the program ends; as a new tab, the tab it joined is shown again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

// A text file named `name` (a text file renamed to .pdf), in a folder of the test's own.
std::wstring WriteTextAsPdf(const std::wstring& folder, const wchar_t* name = L"notes.pdf") {
  const std::wstring path = folder + L"\\" + name;
  return WriteTestFile(path, "Shopping list\r\nmilk\r\nbread\r\n") ? path : std::wstring();
}

// Presses Enter in the window (posted, as the window takes its keys while no other window has the
// focus) until its process ends: the message about the file is shown and then answered. False
// when the process still runs after the wait.
bool AnswerUntilTheProgramEnds(ProgramRun& run) {
  return WaitUntil([&] {
    if (!ProgramRunning(run)) return true;
    PostMessageW(run.window, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(run.window, WM_KEYUP, VK_RETURN, 0xC0000001);
    return WaitForSingleObject(run.pi.hProcess, 200) == WAIT_OBJECT_0;
  });
}

TEST(FailedOpenRun, AWindowStartedForAFileThatDoesNotOpenEndsOnceItsMessageIsRead) {
  const std::wstring folder = MakeTestFolder(L"failed-open");
  // A file the worker cannot read as a PDF, and one the program does not even try to open.
  for (const wchar_t* name : {L"notes.pdf", L"notes.txt"}) {
    SCOPED_TRACE(testing::Message() << std::string(name, name + wcslen(name)));
    const std::wstring bad = WriteTextAsPdf(folder, name);
    ASSERT_FALSE(bad.empty());
    ProgramRun run;
    ASSERT_TRUE(StartProgramWindow(run, L"--tab-of 0 \"" + bad + L"\"")) << "no visible main window";
    ASSERT_TRUE(AnswerUntilTheProgramEnds(run)) << "the window stayed open, empty, after its message was answered";
    EXPECT_EQ(WaitForProgramExit(run), 0);
  }
}

TEST(FailedOpenRun, ANewTabForAFileThatDoesNotOpenGivesItsPlaceBack) {
  const std::wstring folder = MakeTestFolder(L"failed-open-tab");
  const std::wstring bad = WriteTextAsPdf(folder);
  const std::wstring good = folder + L"\\good.pdf";
  ASSERT_FALSE(bad.empty());
  ASSERT_TRUE(WriteTestFile(good, MakeSimplePdf(2)));

  ProgramRun first;
  ASSERT_TRUE(StartProgramWindow(first, ScriptArguments(L"wait:600000;quit", {good}))) << "no first window";
  ASSERT_TRUE(WaitForDocument(first, L"good"));

  ProgramRun tab;
  const std::wstring target = std::to_wstring(reinterpret_cast<UINT_PTR>(first.window));
  ASSERT_TRUE(StartProgramWindow(tab, L"--tab-of " + target + L" \"" + bad + L"\"")) << "the new tab never showed";
  ASSERT_TRUE(AnswerUntilTheProgramEnds(tab)) << "the empty tab stayed after its message was answered";
  EXPECT_EQ(WaitForProgramExit(tab), 0);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(first.window) != FALSE; }))
      << "the tab the new one joined was not shown again";
  EXPECT_TRUE(ProgramRunning(first));
  EndProgram(first);
}

}  // namespace
