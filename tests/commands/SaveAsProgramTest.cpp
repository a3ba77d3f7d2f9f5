// The whole program under Wine, saved through its real Save As dialog where the save cannot go:
// onto a full disk, and to a path of 300 characters. Either way the program keeps running with
// its window and document, says why, and leaves no temporary file; before, the first ended the
// process ("write failed" thrown from the writer) and the second overwrote the dialog's stack.
#include <gtest/gtest.h>

#include <functional>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

std::wstring Widen(const char* text) {
  std::wstring out;
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n > 1) {
    out.resize(static_cast<size_t>(n - 1));
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  }
  return out;
}

bool HasTempFile(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*.tmp").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  ReadTestFile(path, bytes);
  return bytes;
}

// In the middle half of a shot: the pixels of the overlay dialog's default button (the in-window
// message is centred; the blue of the selected thumbnail is at the left edge), and the light
// pixels of the page shown there.
struct MiddleCounts {
  size_t buttonBlue = 0;
  size_t light = 0;
  size_t total = 0;
};
MiddleCounts CountMiddle(const std::vector<BYTE>& bgra, int width, int height) {
  MiddleCounts c;
  for (int y = height / 4; y < height * 3 / 4; ++y)
    for (int x = width / 4; x < width * 3 / 4; ++x) {
      const BYTE* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
      ++c.total;
      if (std::abs(p[0] - 255) <= 16 && std::abs(p[1] - 133) <= 16 && std::abs(p[2] - 10) <= 16) ++c.buttonBlue;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++c.light;
    }
  return c;
}

class SaveAsProgram : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    folder_ = MakeTestFolder(L"saveas");
  }
  void TearDown() override {
    EndProgram(run_, 15000);
    CoUninitialize();
  }

  bool Alive() const { return ProgramRunning(run_); }

  // Starts the program on the files; false when no window appeared. Its script keeps a shot of
  // its own frame in one file, taken anew every 500 ms for 200 s: other whole-program tests
  // draw windows on the same screen, so the screen itself may show theirs.
  bool Start(const std::vector<std::wstring>& files) {
    live_ = folder_ + L"\\live.png";
    std::wstring script;
    for (int i = 0; i < 400; ++i) script += L"wait:500;shot:" + live_ + L";";
    if (!StartProgramWindow(run_, ScriptArguments(script, files))) return false;
    window_ = run_.window;
    // The files open and the pages are drawn.
    const std::wstring first = files.front().substr(files.front().find_last_of(L'\\') + 1);
    WaitForDocument(run_, first.substr(0, first.rfind(L'.')));
    return true;
  }

  // Ctrl+Shift+S in the window: the system's Save As dialog, or null. The keys go to the
  // foreground window, which a window of another test may take meanwhile: then once more.
  HWND OpenSaveAs() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      SetForegroundWindow(window_);
      if (!WaitUntil([&] { return GetForegroundWindow() == window_; }, 5000)) continue;
      PressKeyChord({VK_CONTROL, VK_SHIFT, 'S'});
      if (HWND dialog = FindProcessDialog(run_.pi.dwProcessId, nullptr, kStateWaitMs / 3)) return dialog;
    }
    return nullptr;
  }

  // Types the path into the dialog's file name box and presses its Save button.
  static void SaveTo(HWND dialog, const std::wstring& path) {
    HWND name = GetDlgItem(dialog, 0x480);  // the file name box
    ASSERT_NE(name, nullptr);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  }

  // Answers a system dialog of the program with the button, again until it has settled and goes;
  // false when it is still there.
  static bool Answer(HWND dialog, int button) {
    return WaitUntil([&] {
      if (!IsWindow(dialog)) return true;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
      return WaitUntil([&] { return !IsWindow(dialog); }, 500);
    });
  }

  // The time the live shot was last written; zero while it is missing.
  ULONGLONG LiveWritten() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(live_.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  }

  // The program's latest shot of its frame, copied beside the test's files to look at, counted.
  // It is taken two shots after the call, so that it shows what the test did before; with
  // `shows` given, the shots are read until one satisfies it (or the time runs out).
  MiddleCounts Shot(const wchar_t* name, const std::function<bool(const MiddleCounts&)>& shows = nullptr) {
    for (int shot = 0; shot < 2; ++shot) {
      const ULONGLONG last = LiveWritten();
      WaitUntil([&] { return LiveWritten() != last; });
    }
    std::wstring copy = folder_ + L"\\" + name;
    MiddleCounts counts;
    WaitUntil([&] {
      Png png;
      if (!CopyFileW(live_.c_str(), copy.c_str(), FALSE) || !ReadPng(copy, &png)) return false;  // being written
      counts = CountMiddle(png.bgra, static_cast<int>(png.width), static_cast<int>(png.height));
      return !shows || shows(counts);
    });
    return counts;
  }

  std::wstring folder_, live_;
  ProgramRun run_;
  HWND window_ = nullptr;
};

TEST_F(SaveAsProgram, FullDiskShowsTheFailureAndKeepsTheWindow) {
  const char* full = std::getenv("TESSARO_FULL_DIR");
  std::wstring dir = full ? Widen(full) : L"";
  std::wstring target = dir + L"\\open.pdf";
  std::string before = ReadBytes(target);
  if (dir.empty() || before.empty()) GTEST_SKIP() << "no small file system was prepared for this run";

  // Two files make one unsaved document, larger than what is left on the disk.
  std::wstring bulky = folder_ + L"\\bulky.pdf", plain = folder_ + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(bulky, MakeBulkyPdf(12, 60000)));
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(2)));
  ASSERT_TRUE(Start({plain, bulky})) << "no main window";
  MiddleCounts opened = Shot(L"1-opened.png", [](const MiddleCounts& c) { return c.light > c.total / 2; });
  ASSERT_GT(opened.light, opened.total / 2) << "the page is not shown";
  EXPECT_EQ(opened.buttonBlue, 0u);

  HWND dialog = OpenSaveAs();
  ASSERT_NE(dialog, nullptr) << "no Save As dialog";
  SaveTo(dialog, target);
  // The file is there: the dialog asks before replacing it.
  HWND replace = FindProcessDialog(run_.pi.dwProcessId, dialog, kStateWaitMs);
  ASSERT_NE(replace, nullptr) << "no question before replacing";
  ASSERT_TRUE(Answer(replace, IDYES));

  // The save runs and fails: the in-window message shows.
  MiddleCounts failed = Shot(L"2-full-disk.png", [](const MiddleCounts& c) { return c.buttonBlue > 200u; });
  ASSERT_TRUE(Alive()) << "the program ended";
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_GT(failed.buttonBlue, 200u) << "no in-window message";
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_FALSE(HasTempFile(dir));

  // The message goes with Enter (once it has settled; a busy machine draws slowly); the document
  // is still there, as it was.
  MiddleCounts after;
  WaitUntil([&] {
    PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(window_, WM_KEYUP, VK_RETURN, 0);
    after = Shot(L"3-after.png");
    return after.buttonBlue == 0 && after.light > after.total / 2;
  });
  EXPECT_EQ(after.buttonBlue, 0u);
  EXPECT_GT(after.light, after.total / 2) << "the page is gone";
  EXPECT_TRUE(Alive());
}

TEST_F(SaveAsProgram, AThreeHundredCharacterPathGetsAMessageNotACrash) {
  std::wstring plain = folder_ + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(2)));
  ASSERT_TRUE(Start({plain})) << "no main window";

  HWND dialog = OpenSaveAs();
  ASSERT_NE(dialog, nullptr) << "no Save As dialog";
  std::wstring path = folder_ + L"\\" + std::wstring(300 - folder_.size() - 5, L'x') + L".pdf";
  ASSERT_EQ(path.size(), 300u);
  SaveTo(dialog, path);
  HWND message = FindProcessDialog(run_.pi.dwProcessId, dialog, kStateWaitMs);
  ASSERT_TRUE(Alive()) << "the program ended";
  ASSERT_NE(message, nullptr) << "no message about the path";
  wchar_t title[64] = {};
  GetWindowTextW(message, title, 64);
  EXPECT_TRUE(std::wstring(title) == L"文件名太长" || std::wstring(title) == L"File name too long") << title;
  EXPECT_NE(DialogStaticText(message).find(L"Windows"), std::wstring::npos);
  ASSERT_TRUE(Answer(message, IDOK));
  // The dialog stays for another name; the same with a relative name typed into a deep folder.
  EXPECT_TRUE(IsWindowVisible(dialog));
  SaveTo(dialog, std::wstring(290, L'y'));
  message = FindProcessDialog(run_.pi.dwProcessId, dialog, kStateWaitMs);
  ASSERT_TRUE(Alive()) << "the program ended";
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(Answer(message, IDOK));
  ASSERT_TRUE(Answer(dialog, IDCANCEL));
  EXPECT_TRUE(Alive());
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_FALSE(HasTempFile(folder_));
  MiddleCounts shot = Shot(L"4-long-path.png", [](const MiddleCounts& c) { return c.light > c.total / 2; });
  EXPECT_GT(shot.light, shot.total / 2) << "the page is gone";
}

// Pages of a protected document written out for another output (an intermediate PDF) that a copy
// could not delete before it ended are gone when the program next starts; a file of a copy that
// still runs, and any other file, stay.
TEST_F(SaveAsProgram, StartPurgesWhatEndedCopiesLeft) {
  PWSTR local = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
  std::wstring temp = std::wstring(local) + L"\\Tessaro\\temp";
  CoTaskMemFree(local);
  SHCreateDirectoryExW(nullptr, temp.c_str(), nullptr);
  std::wstring self = std::to_wstring(GetCurrentProcessId());
  std::wstring stale = temp + L"\\export-4000000000-1.pdf", running = temp + L"\\export-" + self + L"-1.pdf",
               other = temp + L"\\notes-" + self + L".pdf";
  for (const std::wstring& f : {stale, running, other}) ASSERT_TRUE(WriteTestFile(f, "%PDF-1.7"));
  std::wstring plain = folder_ + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(1)));
  ASSERT_TRUE(Start({plain}));
  EXPECT_EQ(GetFileAttributesW(stale.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(running.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(running.c_str());
  DeleteFileW(other.c_str());
}

}  // namespace
