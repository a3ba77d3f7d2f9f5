// The whole program under a flood of tab-group messages that another program posts with flags no
// window of the group sends: hand-overs of a place from no window, from a window that is none of
// Tessaro's, from the window itself, or with every flag set, and tab notices, 200,000 in all. The
// window goes on drawing, takes none of those places (it is not put in full screen, hidden or
// moved), and Alt+F4 closes it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

// A hand-over as a window of the group packs it: the place's corners in 16 bits each in wParam;
// flags (1 maximised, 2 activate, 4 full screen, 8 hide the sender), a number from bit 4 and the
// sender's handle from bit 32 in lParam.
WPARAM PlaceWord(RECT r) {
  auto word = [](LONG v) { return static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(v))); };
  return static_cast<WPARAM>(word(r.left) | word(r.top) << 16 | word(r.right) << 32 | word(r.bottom) << 48);
}

LPARAM Flags(uint64_t flags, uint64_t number, HWND sender) {
  return static_cast<LPARAM>(flags | number << 4 |
                             static_cast<uint64_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sender))) << 32);
}

TEST(PostedFloodRun, AWindowFloodedWithForeignTabMessagesDrawsOnAndCloses) {
  const std::wstring folder = MakeTestFolder(L"posted-flood");
  const std::wstring path = folder + L"\\plain.pdf", go = folder + L"\\go.txt", shot = folder + L"\\shot.png";
  ASSERT_TRUE(WriteTestFile(path, MakeSimplePdf(2)));
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:1000,760;idle;waitfile:" + go + L";shot:" + shot +
                                                          L";wait:600000;quit",
                                                      {path})));
  HWND window = run.window;
  ASSERT_TRUE(window);
  RECT before{};
  ASSERT_TRUE(WaitUntil([&] { return GetWindowRect(window, &before) && before.right - before.left == 1000; }))
      << "the window did not take its size";
  // A window of this test's own, none of Tessaro's.
  HWND stranger = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(stranger);
  const UINT place = RegisterWindowMessageW(L"NimbrelTessaroPlace");
  const UINT tabs = RegisterWindowMessageW(L"NimbrelTessaroTabs");
  const RECT elsewhere{40, 30, 840, 630};
  const struct {
    const char* what;
    LPARAM lParam;
  } kinds[] = {
      {"every flag from no window", Flags(0xF, 0xFFFFFFF, nullptr)},
      {"full screen from a window none of Tessaro's", Flags(4 | 2 | 8, 7, stranger)},
      {"full screen from the window itself", Flags(4 | 1, 9, window)},
      {"every bit set", static_cast<LPARAM>(-1)},
      {"full screen with no number", Flags(4, 0, stranger)},
  };
  constexpr int kMessages = 200000;
  int posted = 0;
  for (int i = 0; i < kMessages; ++i) {
    const bool notice = i % 7 == 6;
    const auto& kind = kinds[static_cast<size_t>(i) % (sizeof(kinds) / sizeof(kinds[0]))];
    posted += PostMessageW(window, notice ? tabs : place, notice ? static_cast<WPARAM>(i) : PlaceWord(elsewhere),
                           notice ? -1 : kind.lParam) != FALSE;
  }
  // The last, as it is the one taken of a flood: full screen from a window none of Tessaro's.
  posted += PostMessageW(window, place, PlaceWord(elsewhere), Flags(4 | 2, 11, stranger)) != FALSE;
  EXPECT_GT(posted, kMessages / 2) << "the queue took too few of them";
  ASSERT_TRUE(WriteTestFile(go, "go"));
  // Under Wine the window takes a minute or more to work through a flood this size (59 s in one run,
  // past 2 minutes in a loaded one): the wait is for a window that never draws again.
  const ULONGLONG floodEnd = GetTickCount64();
  EXPECT_TRUE(WaitForFile(shot, 600000)) << "the window did not draw after the flood";
  std::printf("the window drew %.1f s after the flood was posted\n", (GetTickCount64() - floodEnd) / 1000.0);
  RECT after{};
  GetWindowRect(window, &after);
  EXPECT_TRUE(IsWindowVisible(window)) << "the window was hidden";
  EXPECT_TRUE(EqualRect(&before, &after)) << "the window took a place: " << after.left << "," << after.top << " "
                                          << after.right << "," << after.bottom;
  PressKeysIn(window, {VK_MENU, VK_F4});
  EXPECT_NE(WaitForProgramExit(run, 60000), -1) << "Alt+F4 did not close the window";
  DestroyWindow(stranger);
  EndProgram(run, 5000);
}

}  // namespace
