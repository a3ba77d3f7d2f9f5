// The delay-load failure hook: a system DLL whose first load failed is tried again from System32
// and handed back once it loads; a DLL that never loads is left to the helper's exception; either
// way one line on the standard error names the DLL and the error.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "shell/SystemLibraries.h"

namespace {

// What the hook answers for `dll` after a failed first load, and what it wrote to the standard error.
struct HookRun {
  FARPROC answer = nullptr;
  std::string written;
};

HookRun RunHook(unsigned reason, const char* dll) {
  HookRun run;
  wchar_t folder[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"tdl", 0, path);
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return run;
  HANDLE before = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, file);
  DelayLoadInfo info{};
  info.cb = sizeof info;
  info.szDll = dll;
  info.dwLastError = ERROR_MOD_NOT_FOUND;
  run.answer = RetryFailedDllLoad(reason, dll ? &info : nullptr);
  SetStdHandle(STD_ERROR_HANDLE, before);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[1024];
  DWORD read = 0;
  if (ReadFile(file, buffer, sizeof buffer, &read, nullptr)) run.written.assign(buffer, read);
  CloseHandle(file);
  return run;
}

TEST(DelayLoadRetry, ASystemDllThatLoadsOnASecondTryIsHandedBack) {
  HookRun run = RunHook(dliFailLoadLib, "version.dll");
  ASSERT_NE(run.answer, nullptr);
  EXPECT_EQ(reinterpret_cast<HMODULE>(run.answer), GetModuleHandleA("version.dll"));
  EXPECT_EQ(run.written, "Tessaro: version.dll did not load (error 126); it did at attempt 2\n");
}

TEST(DelayLoadRetry, ADllThatNeverLoadsIsLeftToTheHelperAndNamed) {
  HookRun run = RunHook(dliFailLoadLib, "tessaro-absent-library.dll");
  EXPECT_EQ(run.answer, nullptr);
  const std::string expected = "Tessaro: tessaro-absent-library.dll did not load (error 126), nor in 3 more attempts";
  EXPECT_EQ(run.written.rfind(expected, 0), 0u) << run.written;
}

TEST(DelayLoadRetry, OnlyAFailedLoadIsTakenUp) {
  for (unsigned reason : {unsigned(dliFailGetProc), unsigned(dliNotePreLoadLibrary)}) {
    HookRun run = RunHook(reason, "version.dll");
    EXPECT_EQ(run.answer, nullptr) << reason;
    EXPECT_EQ(run.written, "") << reason;
  }
  EXPECT_EQ(RunHook(dliFailLoadLib, nullptr).answer, nullptr);
}

}  // namespace
