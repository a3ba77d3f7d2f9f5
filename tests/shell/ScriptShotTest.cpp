// The whole program driven by its --script player: it starts, takes screenshots of its client
// area (before and after a "size" command), quits by itself and exits 0.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TestImages.h"

namespace {

std::wstring TempPath(const std::wstring& name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  return std::wstring(tmp) + L"tess-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

// Runs Tessaro.exe with the arguments; the exit code, or -1 when it did not end in time.
int RunProgram(const std::wstring& args, const std::wstring& exe = std::wstring()) {
  ProgramRun run;
  if (!StartProgramRun(run, args, {}, exe)) return -2;
  return static_cast<int>(WaitForProgramExit(run));
}

class ScriptShot : public testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ScriptShot, ShotsOfTheClientAreaThenQuit) {
  std::wstring first = TempPath(L"first.png"), second = TempPath(L"second.png");
  DeleteFileW(first.c_str());
  DeleteFileW(second.c_str());
  std::wstring script = L"settled;shot:" + first + L";size:1000,700;settled;shot:" + second + L";quit";
  ASSERT_EQ(RunProgram(L"--script \"" + script + L"\""), 0);

  TestPicture a, b;
  ASSERT_TRUE(ReadTestPicture(first, &a));
  ASSERT_TRUE(ReadTestPicture(second, &b));
  // The default window is 1120 x 760 at 96 dpi; the shot is its client area, so at most that
  // and no more than a frame's width smaller.
  EXPECT_LE(a.width, 1120u);
  EXPECT_GE(a.width, 1120u - 40);
  EXPECT_LE(a.height, 760u);
  EXPECT_GE(a.height, 760u - 80);
  // "size" changes the window by exactly the difference, so the client area follows it.
  EXPECT_EQ(a.width - b.width, 120u);
  EXPECT_EQ(a.height - b.height, 60u);

  // The composed frame: opaque everywhere, and mostly the window's background colour.
  size_t opaque = 0, background = 0;
  for (size_t i = 0; i < a.bgra.size(); i += 4) {
    if (a.bgra[i + 3] == 255) ++opaque;
    if (abs(a.bgra[i] - 32) <= 2 && abs(a.bgra[i + 1] - 30) <= 2 && abs(a.bgra[i + 2] - 30) <= 2) ++background;
  }
  size_t pixels = a.bgra.size() / 4;
  EXPECT_EQ(opaque, pixels);
  EXPECT_GT(background, pixels / 2);
  DeleteFileW(first.c_str());
  DeleteFileW(second.c_str());
}

TEST_F(ScriptShot, MainWindowClassAndDefaultGeometry) {
  // The script quits once the test has looked.
  const std::wstring looked = TempPath(L"looked");
  DeleteFileW(looked.c_str());
  ProgramRun run;
  run.cleanUp.push_back(looked);
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"waitfile:" + looked + L";quit")))
      << "no visible window of class NimbrelTessaro";
  HWND window = run.window;
  RECT r{};
  GetWindowRect(window, &r);
  wchar_t title[32] = {};
  GetWindowTextW(window, title, 32);
  // 1120 x 760 at 96 dpi (the test display's DPI), capped by the work area, centred in it.
  MONITORINFO mi{sizeof(mi)};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  RECT work = mi.rcWork;
  ASSERT_EQ(GetDpiForSystem(), 96u);
  LONG w = std::min<LONG>(1120, work.right - work.left - 40), h = std::min<LONG>(760, work.bottom - work.top - 40);
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
  EXPECT_EQ(r.left, work.left + (work.right - work.left - w) / 2);
  EXPECT_EQ(r.top, work.top + (work.bottom - work.top - h) / 2);
  EXPECT_STREQ(title, L"Tessaro");
  ASSERT_TRUE(TellScript(looked));
  EXPECT_EQ(WaitForProgramExit(run), 0);
}

TEST_F(ScriptShot, UnwritableShotIsSkippedQuietly) {
  std::wstring missing = TempPath(L"no-such-folder\\x.png");
  EXPECT_EQ(RunProgram(L"--script \"shot:" + missing + L";quit\""), 0);
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A copy of the program without pdfium.dll beside it refuses to start, with exit code 1 (in
// script mode without the message box that would otherwise wait for a click).
TEST_F(ScriptShot, MissingPdfiumIsReportedNotACrash) {
  std::wstring folder = TempPath(L"nopdfium");
  CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring exe = folder + L"\\Tessaro.exe";
  ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\Tessaro.exe").c_str(), exe.c_str(), FALSE));
  EXPECT_EQ(RunProgram(L"--script \"quit\"", exe), 1);
  DeleteFileW(exe.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
