// The whole program with an unedited document: the end of the session is not blocked, and a
// close request from outside (as the setup program sends) closes the window and ends the process
// with exit code 0, long before its script would have quit.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

TEST(CloseWindow, UneditedDocumentLetsTheSessionEndAndClosesOnRequest) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring pdf = std::wstring(tmp) + L"tess-close-" + std::to_wstring(GetCurrentProcessId()) + L".pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));

  ProgramRun run;
  run.cleanUp.push_back(pdf);
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForDocument(run, L"tess-close-"));

  DWORD_PTR answer = 0;
  ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0);
  EXPECT_EQ(answer, 1u);  // nothing unsaved: the session may end
  EXPECT_TRUE(IsWindow(window));

  PostMessageW(window, WM_CLOSE, 0, 0);
  // The script would quit only after four minutes.
  EXPECT_EQ(WaitForProgramExit(run), 0);
}

}  // namespace
