// The real TessaroSetup.exe in quiet mode: the files it writes, the install step it runs, the
// codes it leaves in "install-result.txt", and its wait for running copies of the program.
// The setup program is copied into a folder of its own first, as it writes its result file
// beside itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "SetupTestSupport.h"
#include "support/ProgramRun.h"

namespace {

struct SetupCopy {
  std::wstring folder;
  std::wstring exe;
  std::string Result() const { return ReadAll(folder + L"\\install-result.txt"); }
  int Run(const std::wstring& args, DWORD limitMs = 120000, DWORD* elapsed = nullptr) const {
    return RunToEnd(L"\"" + exe + L"\" " + args, limitMs, elapsed);
  }
};

SetupCopy CopySetup(const std::wstring& name) {
  SetupCopy s;
  s.folder = FreshFolder(name + L"-setup");
  s.exe = s.folder + L"\\TessaroSetup.exe";
  CopyFileW((ProgramFolder() + L"\\TessaroSetup.exe").c_str(), s.exe.c_str(), FALSE);
  return s;
}

// A folder holding a copy of the built program, started from there (its window stays open).
struct RunningCopy {
  std::wstring folder;
  ProgramRun run;
  HWND window = nullptr;
  bool Start(const std::wstring& dir) {
    folder = dir;
    CopyFileW((ProgramFolder() + L"\\Tessaro.exe").c_str(), (dir + L"\\Tessaro.exe").c_str(), FALSE);
    CopyFileW((ProgramFolder() + L"\\pdfium.dll").c_str(), (dir + L"\\pdfium.dll").c_str(), FALSE);
    if (!StartProgramRun(run, L"", {}, dir + L"\\Tessaro.exe") || !WaitForMainWindow(run)) return false;
    window = run.window;
    return true;
  }
};

TEST(SetupQuiet, BadArgumentsEndWithOneAndInstallNothing) {
  SetupCopy setup = CopySetup(L"bad");
  const wchar_t* cases[] = {L"--quiet --update --target", L"--QUIET --UPDATE --bogus", L"--update --quiet C:\\file.pdf",
                            L"--quiet --update --target \"C:\\My Dir\\\""};
  for (const wchar_t* args : cases) {
    SCOPED_TRACE(testing::Message() << args);
    DeleteFileW((setup.folder + L"\\install-result.txt").c_str());
    EXPECT_EQ(setup.Run(args), 1);
    EXPECT_EQ(setup.Result(), "1\n");
  }
  EXPECT_EQ(Listing(setup.folder), (std::vector<std::wstring>{L"TessaroSetup.exe", L"install-result.txt"}));
}

// Needs the program's real install step (--install --quiet --dry-run writes install-dryrun.txt);
// without it the run ends with 4 and the failure says so.
TEST(SetupQuiet, UpdateIntoTestFolderWritesBothFilesAndRunsTheDryRun) {
  SetupCopy setup = CopySetup(L"update");
  std::wstring target = FreshFolder(L"update-target");
  ASSERT_EQ(setup.Run(L"--QUIET --Update --target \"" + target + L"\\\\\""), 0) << InstallStepMissing();
  EXPECT_EQ(setup.Result(), "0\n");
  EXPECT_TRUE(SameBytes(target + L"\\Tessaro.exe", ProgramFolder() + L"\\Tessaro.exe"));
  EXPECT_TRUE(SameBytes(target + L"\\pdfium.dll", ProgramFolder() + L"\\pdfium.dll"));
  // The install step ran from the target with --dry-run: it only wrote this file.
  std::wstring exe = target + L"\\Tessaro.exe";
  std::string expected(exe.begin(), exe.end());  // the temporary folder's path is ASCII here
  EXPECT_EQ(ReadAll(target + L"\\install-dryrun.txt"), expected + "\n0.1.0\n");
  EXPECT_EQ(Listing(target), (std::vector<std::wstring>{L"Tessaro.exe", L"install-dryrun.txt", L"pdfium.dll"}));
}

// The folder comes from the read-only fixture (TESSARO_SETUP_READONLY_DIR); where this machine
// cannot make one, the test skips.
TEST(SetupQuiet, ReadOnlyTargetEndsWithThree) {
  const char* env = std::getenv("TESSARO_SETUP_READONLY_DIR");
  if (!env || !*env) GTEST_SKIP() << "no read-only folder prepared";
  std::wstring target(env, env + strlen(env));
  HANDLE probe = CreateFileW((target + L"\\probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "the folder could not be made read-only here";
  }
  SetupCopy setup = CopySetup(L"readonly");
  DWORD elapsed = 0;
  EXPECT_EQ(setup.Run(L"--quiet --update --target \"" + target + L"\"", 120000, &elapsed), 3);
  EXPECT_EQ(setup.Result(), "3\n");
  EXPECT_GE(elapsed, 4500u);  // ten tries half a second apart
  EXPECT_TRUE(Listing(target).empty());
}

// A copy of the program running from the target that never ends: after 15 seconds the run gives
// up with 2 and writes nothing.
TEST(SetupQuiet, CopyThatStaysOpenEndsWithTwo) {
  SetupCopy setup = CopySetup(L"stays");
  RunningCopy copy;
  ASSERT_TRUE(copy.Start(FreshFolder(L"stays-target")));
  std::string before = ReadAll(copy.folder + L"\\pdfium.dll");
  DWORD elapsed = 0;
  EXPECT_EQ(setup.Run(L"--quiet --update --target \"" + copy.folder + L"\"", 120000, &elapsed), 2);
  EXPECT_EQ(setup.Result(), "2\n");
  EXPECT_GE(elapsed, 14500u);
  EXPECT_LT(elapsed, 40000u);
  EXPECT_EQ(WaitForSingleObject(copy.run.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // never asked to close
  EXPECT_EQ(ReadAll(copy.folder + L"\\pdfium.dll"), before);
  EXPECT_EQ(Listing(copy.folder), (std::vector<std::wstring>{L"Tessaro.exe", L"pdfium.dll"}));
}

// A copy in the target that closes after two seconds delays the run only that long; a copy from
// another folder does not hold it up. Needs the real install step (exit code 0).
TEST(SetupQuiet, WaitsForTheCopyInTheTargetOnly) {
  SetupCopy setup = CopySetup(L"waits");
  RunningCopy inTarget, elsewhere;
  ASSERT_TRUE(inTarget.Start(FreshFolder(L"waits-target")));
  ASSERT_TRUE(elsewhere.Start(FreshFolder(L"waits-elsewhere")));
  std::thread closer([&] {
    Sleep(2000);
    PostMessageW(inTarget.window, WM_CLOSE, 0, 0);
  });
  DWORD elapsed = 0;
  int code = setup.Run(L"--quiet --update --target \"" + inTarget.folder + L"\"", 120000, &elapsed);
  closer.join();
  EXPECT_EQ(code, 0) << InstallStepMissing();
  EXPECT_GE(elapsed, 1900u);
  EXPECT_LT(elapsed, 14000u);
  EXPECT_EQ(WaitForSingleObject(inTarget.run.pi.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(elsewhere.run.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(SameBytes(inTarget.folder + L"\\Tessaro.exe", ProgramFolder() + L"\\Tessaro.exe"));
}

}  // namespace
