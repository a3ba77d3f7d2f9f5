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

  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"wait:60000;quit\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  Sleep(1500);  // let the document open

  DWORD_PTR answer = 0;
  ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0);
  EXPECT_EQ(answer, 1u);  // nothing unsaved: the session may end
  EXPECT_TRUE(IsWindow(window));

  ULONGLONG start = GetTickCount64();
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD waited = WaitForSingleObject(pi.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  EXPECT_LT(GetTickCount64() - start, 30000u);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hProcess);
  DeleteFileW(pdf.c_str());
}

}  // namespace
