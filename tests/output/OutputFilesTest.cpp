// The small file and text helpers of the output code.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/Worker.h"
#include "output/OutputFiles.h"
#include "output/TempFiles.h"
#include "output/TextUtf8.h"
#include "support/TestPdfs.h"

namespace {

// The names in a folder, sorted.
std::vector<std::wstring> SortedNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Sets a file's creation and last-write times `hours` before now.
bool AgeFile(const std::wstring& path, int hours) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{};
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= static_cast<ULONGLONG>(hours) * 36000000000ull;
  FILETIME then{t.LowPart, t.HighPart};
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);  // folders too
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = SetFileTime(file, &then, nullptr, &then);
  CloseHandle(file);
  return ok;
}

TEST(OutputHelpers, Utf8RoundTrip) {
  EXPECT_EQ(ToUtf8(L""), "");
  EXPECT_EQ(FromUtf8(""), L"");
  EXPECT_EQ(ToUtf8(L"存储").size(), 6u);  // three bytes per Chinese character
  EXPECT_EQ(FromUtf8(ToUtf8(L"a「报告」😀")), L"a「报告」😀");
}

TEST(OutputHelpers, WholeFileReads) {
  std::wstring folder = MakeTestFolder(L"files");
  std::string bytes = "x";
  EXPECT_FALSE(ReadWholeFile(folder + L"\\missing.bin", bytes));
  ASSERT_TRUE(WriteTestFile(folder + L"\\empty.bin", ""));
  EXPECT_TRUE(ReadWholeFile(folder + L"\\empty.bin", bytes));
  EXPECT_TRUE(bytes.empty());
  std::string data(300000, '\x7f');
  ASSERT_TRUE(WriteTestFile(folder + L"\\data.bin", data));
  EXPECT_TRUE(ReadWholeFile(folder + L"\\data.bin", bytes));
  EXPECT_EQ(bytes, data);
}

TEST(OutputHelpers, TemporaryNames) {
  std::wstring pid = std::to_wstring(GetCurrentProcessId());
  EXPECT_EQ(MakeTempPathFor(L"C:\\a\\b.pdf"), L"C:\\a\\b.pdf." + pid + L".tmp");
  std::wstring temp = GetTempFolder();
  EXPECT_EQ(temp, GetTempFolder());
  EXPECT_GE(temp.size(), 13u);
  EXPECT_EQ(temp.substr(temp.size() - 13), L"\\Tessaro\\temp");
  DWORD attributes = GetFileAttributesW(temp.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(OutputHelpers, MoveOverTargetReplacesOrLeavesBothAlone) {
  std::wstring folder = MakeTestFolder(L"move");
  std::wstring target = folder + L"\\out.pdf", temp = MakeTempPathFor(target);
  ASSERT_TRUE(WriteTestFile(target, "old"));
  ASSERT_TRUE(WriteTestFile(temp, "new"));
  EXPECT_TRUE(MoveOverTarget(temp, target));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(target, bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_EQ(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);

  // A read-only target is not replaced, and the temporary file goes.
  ASSERT_TRUE(WriteTestFile(temp, "newer"));
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(MoveOverTarget(temp, target));
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(ReadTestFile(target, bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_EQ(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Another program (a virus scanner, a sync client) holding the target for a moment delays the move
// instead of failing it; one that keeps holding it fails the move after a bounded wait, the
// target byte for byte as it was and the temporary file gone.
TEST(OutputHelpers, MoveOverTargetWaitsForABriefHold) {
  std::wstring folder = MakeTestFolder(L"held");
  std::wstring target = folder + L"\\out.pdf", temp = MakeTempPathFor(target);
  struct Case {
    const char* name;
    DWORD holdMs;  // INFINITE: held throughout
    bool moved;
  } cases[] = {{"held for 300 ms", 300, true}, {"held throughout", INFINITE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTestFile(target, "old bytes"));
    ASSERT_TRUE(WriteTestFile(temp, "new bytes"));
    // Opened without share-delete, as such programs open a file they read.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
      WaitForSingleObject(release, c.holdMs);
      CloseHandle(held);
    });
    const bool moved = MoveOverTarget(temp, target);
    SetEvent(release);
    holder.join();
    CloseHandle(release);
    EXPECT_EQ(moved, c.moved);
    std::string bytes;
    ASSERT_TRUE(ReadTestFile(target, bytes));
    EXPECT_EQ(bytes, c.moved ? "new bytes" : "old bytes");
    EXPECT_EQ(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

TEST(TempFiles, OwnerOfTheProgramsTemporaryNames) {
  struct Case {
    const wchar_t* name;
    DWORD owner;
  } cases[] = {
      {L"export-1234-5678.pdf", 1234},   {L"export-1234-5678.pdf.1234.tmp", 1234},
      {L"form-88-3-99.pdf", 88},         {L"crop-7-1.pdf", 7},
      {L"nup-7-1.pdf", 7},               {L"drag-42-9", 42},
      {L"conv-31-5-1", 31},              {L"id-77-123", 77},
      {L"identity-77-123", 0},           {L"conv-31", 0},
      {L"export-.pdf", 0},               {L"export-12a-1.pdf", 0},
      {L"export-12", 0},                 {L"export-0-1.pdf", 0},
      {L"export-99999999999-1.pdf", 0},  {L"report-12-1.pdf", 0},
      {L"Export-12-1.pdf", 0},           {L"notes.pdf", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TempFileOwner(c.name), c.owner) << c.name;
  EXPECT_TRUE(IsProcessRunning(GetCurrentProcessId()));
  EXPECT_FALSE(IsProcessRunning(4000000000u));
}

// What a copy that ended early left in the temporary folder goes at the next start: files and
// folders of processes that no longer run. Files of running copies and other names stay.
TEST(TempFiles, PurgeTakesOnlyWhatEndedCopiesLeft) {
  std::wstring folder = MakeTestFolder(L"purge");
  std::wstring self = std::to_wstring(GetCurrentProcessId());
  for (const wchar_t* name : {L"export-11-1.pdf", L"form-11-2-3.pdf", L"export-11-1.pdf.11.tmp",
                              L"export-22-1.pdf", L"notes.pdf", L"export-x-1.pdf"})
    ASSERT_TRUE(WriteTestFile(folder + L"\\" + name, "x"));
  ASSERT_TRUE(WriteTestFile(folder + L"\\export-" + self + L"-1.pdf", "mine"));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\drag-11-5").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\drag-11-5\\inner").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(folder + L"\\drag-11-5\\inner\\page.pdf", "x"));
  PurgeStaleTempFiles(folder, [](DWORD pid) { return pid == 22; });  // 11 ended, 22 still runs
  std::vector<std::wstring> left;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") left.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::vector<std::wstring> kept = {L"export-" + self + L"-1.pdf", L"export-22-1.pdf", L"export-x-1.pdf",
                                    L"notes.pdf"};
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

// A save ended by a crash or a kill leaves the target's name, its process id and ".tmp": only
// that exact shape counts, with the target's name as Windows compares file names.
TEST(TempFiles, LeftoverOfASaveIsKnownByItsExactName) {
  struct Case {
    const wchar_t* name;
    DWORD owner;
  } cases[] = {
      {L"out.pdf.1234.tmp", 1234},
      {L"OUT.PDF.1234.tmp", 1234},
      {L"out.pdf.4294967295.tmp", 4294967295u},
      {L"out.pdf.4294967296.tmp", 0},
      {L"out.pdf.01234.tmp", 0},
      {L"out.pdf.0.tmp", 0},
      {L"out.pdf..tmp", 0},
      {L"out.pdf.tmp", 0},
      {L"out.pdf.12a.tmp", 0},
      {L"out.pdf.12.13.tmp", 0},
      {L"out.pdf.12.tmp.bak", 0},
      {L"out.pdf.12.TMP", 0},
      {L"out.pdf 2.12.tmp", 0},
      {L"xout.pdf.12.tmp", 0},
      {L"out.pdfx.12.tmp", 0},
      {L"other.pdf.12.tmp", 0},
      {L"out.pdf", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveLeftoverOwner(c.name, L"out.pdf"), c.owner) << c.name;
  EXPECT_EQ(SaveLeftoverOwner(L".12.tmp", L""), 0u);
}

// Beside the target only the leftovers of ended saves to that target go: not this process's own
// name, not a running process's, not another target's, not a folder, not a near miss.
TEST(TempFiles, SaveLeftoversOfEndedProcessesGo) {
  std::wstring folder = MakeTestFolder(L"leftovers");
  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  const std::vector<std::wstring> kept = {L"out.pdf",          L"out.pdf.22.tmp",  L"out.pdf." + self + L".tmp",
                                          L"other.pdf.11.tmp", L"out.pdf.011.tmp", L"out.pdf.11.tmp.bak",
                                          L"out.pdf.33.tmp"};
  for (const std::wstring& name : kept) {
    if (name != L"out.pdf.33.tmp") {
      ASSERT_TRUE(WriteTestFile(folder + L"\\" + name, "x"));
    }
  }
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\out.pdf.33.tmp").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(folder + L"\\out.pdf.11.tmp", "12 MB of an ended save"));
  ASSERT_TRUE(WriteTestFile(folder + L"\\OUT.PDF.44.tmp", "the same target named otherwise"));
  std::vector<DWORD> asked;
  PurgeSaveLeftovers(folder + L"\\out.pdf", [&](DWORD pid) {
    asked.push_back(pid);
    return pid == 22;  // 11 and 44 ended, 22 still runs
  });
  std::vector<std::wstring> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedNames(folder), expected);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<DWORD>{11, 22, 44}));
}

// A stamp picture read back is named by its bytes, not by the copy that read it: it goes only once
// it is a day old and no other copy of the program runs. What a writer of one left when it ended
// goes by its process like the other temporary files.
TEST(TempFiles, StampPicturesGoWhenOldAndNoOtherCopyRuns) {
  struct NameCase {
    const wchar_t* name;
    bool stamp;
  } names[] = {
      {L"sig-0123456789abcdef.png", true},  {L"sig-0123456789ABCDEF.png", false},
      {L"sig-0123456789abcde.png", false},  {L"sig-0123456789abcdef0.png", false},
      {L"sig-0123456789abcdeg.png", false}, {L"sig-0123456789abcdef.jpg", false},
      {L"sig-1700000000000.png", false},    {L"xsig-0123456789abcdef.png", false},
  };
  for (const NameCase& c : names) EXPECT_EQ(IsStampImageName(c.name), c.stamp) << c.name;
  const uint64_t day = 864000000000ull, now = 100 * day;
  EXPECT_TRUE(IsStaleStampImage(L"sig-0123456789abcdef.png", now - day - 1, now));
  EXPECT_FALSE(IsStaleStampImage(L"sig-0123456789abcdef.png", now - day, now));
  EXPECT_FALSE(IsStaleStampImage(L"sig-0123456789abcdef.png", now + day, now));  // a clock set back
  EXPECT_FALSE(IsStaleStampImage(L"notes.png", 0, now));
  EXPECT_EQ(TempFileOwner(L"sig-0123456789abcdef.png.11.5.tmp"), 11u);
  EXPECT_EQ(TempFileOwner(L"sig-0123456789abcdef.png.11.tmp"), 0u);
  EXPECT_EQ(TempFileOwner(L"sig-0123456789abcdef.png.11.5x.tmp"), 0u);
  EXPECT_EQ(TempFileOwner(L"sig-0123456789abcdef.png"), 0u);

  std::wstring folder = MakeTestFolder(L"stamps");
  const std::wstring old = L"sig-00000000000000aa.png", young = L"sig-00000000000000bb.png";
  const std::wstring oldUpper = L"sig-00000000000000EE.png", signature = L"sig-1700000000000.png";
  for (const std::wstring& name : {old, young, oldUpper, signature, std::wstring(L"sig-00000000000000cc.png.11.5.tmp"),
                                   std::wstring(L"sig-00000000000000cc.png.22.5.tmp")})
    ASSERT_TRUE(WriteTestFile(folder + L"\\" + name, "png"));
  for (const std::wstring& name : {old, oldUpper, signature}) ASSERT_TRUE(AgeFile(folder + L"\\" + name, 30));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\sig-00000000000000dd.png").c_str(), nullptr));
  ASSERT_TRUE(AgeFile(folder + L"\\sig-00000000000000dd.png", 30));
  auto running = [](DWORD pid) { return pid == 22; };

  int asked = 0;
  PurgeStaleTempFiles(folder, running, [&] {
    ++asked;
    return true;  // another window may show the old picture
  });
  EXPECT_EQ(asked, 1);
  std::vector<std::wstring> left = {
      old, young, oldUpper, signature, L"sig-00000000000000cc.png.22.5.tmp", L"sig-00000000000000dd.png"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(SortedNames(folder), left);

  PurgeStaleTempFiles(folder, running, [] { return false; });
  left.erase(std::find(left.begin(), left.end(), old));
  EXPECT_EQ(SortedNames(folder), left);

  // With no old picture left, nobody is asked about other copies.
  asked = 0;
  PurgeStaleTempFiles(folder, running, [&] {
    ++asked;
    return false;
  });
  EXPECT_EQ(asked, 0);
}

// The intermediate PDF goes however its run ends, an exception included (the worker is asked to
// let go of it first, as after rendering its pages).
TEST(TempFiles, IntermediatePdfIsDeletedOnEveryWayOut) {
  StartWorker();
  std::wstring folder = MakeTestFolder(L"intermediate");
  std::wstring path = folder + L"\\export-1-1.pdf";
  auto run = [&](bool fail) {
    IntermediatePdf pdf;
    pdf.path = path;
    if (!WriteTestFile(pdf.path, "%PDF-1.7 decrypted pages")) return false;
    if (fail) throw std::runtime_error("render failed");
    return true;
  };
  EXPECT_TRUE(run(false));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_THROW(run(true), std::runtime_error);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  StopWorker();
}

}  // namespace
