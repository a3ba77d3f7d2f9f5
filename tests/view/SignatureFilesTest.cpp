// Signature files on real folders: new files never replace one that exists (also when several
// writers race for the same name), the listing, the move to the "removed" folder with its 30-day
// purge, and the re-pointing of marks in the document, the baseline and the undo and redo
// snapshots when a signature is deleted.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/SignatureFiles.h"
#include "view/WorkerResults.h"

namespace {

// Runs the signature file functions on real test folders and checks what is left on disk by
// reading names, contents and write times back through Win32 rather than trusting return values
// alone. The purge and move tests take the current time once and pass that same value to the code
// under test, so a file's age is exactly what the test gave it. The last test differs: it works in
// the profile's own signatures folder and on the global document, undo and redo state, so it fills
// these before the delete and empties them at its end.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Drops the result of ReadTestFile, so a caller learns of a failed read only when it compares the
// text.
std::string Read(const std::wstring& path) {
  std::string bytes;
  ReadTestFile(path, bytes);
  return bytes;
}

// Names of the folder's entries other than "." and "..".
std::set<std::wstring> Entries(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  // A missing folder gives the same empty set as an empty one. Subfolders count as entries too.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// FILETIME counts 100-nanosecond ticks, 864,000,000,000 to a day. The sum is done signed because
// `days` may be negative: -31 days subtracts 26,784,000,000,000 ticks.
FILETIME DaysFrom(const FILETIME& now, double days) {
  ULARGE_INTEGER v;
  v.LowPart = now.dwLowDateTime;
  v.HighPart = now.dwHighDateTime;
  v.QuadPart = static_cast<ULONGLONG>(static_cast<LONGLONG>(v.QuadPart) + static_cast<LONGLONG>(days * 864000000000.0));
  return FILETIME{v.LowPart, v.HighPart};
}

// OPEN_EXISTING keeps a mistyped path from creating a file. The ASSERT leaves only this helper, so
// the calling test runs on after a failure here.
void SetWriteTime(const std::wstring& path, const FILETIME& t) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetFileTime(file, nullptr, nullptr, &t);
  CloseHandle(file);
}

FILETIME WriteTime(const std::wstring& path) {
  // Zeroed first, so a file that can't be queried reports tick 0, centuries away from any expected
  // time.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

// Positive when `b` is the later time. Both values become doubles before the subtraction, since
// unsigned ticks would wrap when `a` is later; the rounding is a few ticks, far below the
// tolerance used here.
double DaysBetween(const FILETIME& a, const FILETIME& b) {
  auto v = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (static_cast<double>(v(b)) - static_cast<double>(v(a))) / 864000000000.0;
}

TEST(SignatureFiles, NewFilesNeverReplaceExistingOnes) {
  std::wstring folder = MakeTestFolder(L"sig-new");
  std::wstring first = WriteNewSignatureFile(folder, "first picture", 5000);
  EXPECT_EQ(first, folder + L"\\sig-5000.png");
  std::wstring second = WriteNewSignatureFile(folder, "second picture", 5000);
  EXPECT_EQ(second, folder + L"\\sig-5001.png") << "the same millisecond takes the next free name";
  // Puts a file the function did not write in the way: the third call, again starting from 5000,
  // must step over 5000, 5001 and 5002.
  ASSERT_TRUE(WriteTestFile(folder + L"\\sig-5002.png", "someone else's"));
  std::wstring third = WriteNewSignatureFile(folder, "third picture", 5000);
  EXPECT_EQ(third, folder + L"\\sig-5003.png");
  EXPECT_EQ(Read(first), "first picture");
  EXPECT_EQ(Read(second), "second picture");
  EXPECT_EQ(Read(folder + L"\\sig-5002.png"), "someone else's");
  EXPECT_EQ(Read(third), "third picture");
  EXPECT_EQ(Entries(folder).size(), 4u) << "no temporary file is left behind";

  EXPECT_EQ(WriteNewSignatureFile(folder + L"\\missing", "x", 1), L"") << "a missing folder";
  EXPECT_EQ(WriteNewSignatureFile(L"", "x", 1), L"");
  EXPECT_EQ(WriteNewSignatureFile(folder, "", 9000), L"") << "nothing to write";
  // Still the three written pictures and the foreign one, so the refused empty picture left no
  // sig-9000.png.
  EXPECT_EQ(Entries(folder).size(), 4u);
}

TEST(SignatureFiles, WritersRacingForOneNameEachGetTheirOwnFile) {
  std::wstring folder = MakeTestFolder(L"sig-race");
  constexpr int kWriters = 8;
  // Sized before the threads start: each writer stores into its own element, so no lock is needed,
  // and the joins come before the first read.
  std::vector<std::wstring> paths(kWriters);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      // Spins until all eight threads have arrived, so that the calls start as close together as
      // possible; without it the first thread could finish before the last one starts.
      while (ready < kWriters) {
      }
      paths[i] = WriteNewSignatureFile(folder, "picture " + std::to_string(i), 777);
    });
  }
  for (std::thread& t : threads) t.join();
  // Two writers given one path would shrink the set. A single failed write would not, as one empty
  // path is still distinct, hence the check of each path below.
  std::set<std::wstring> distinct(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kWriters));
  for (int i = 0; i < kWriters; ++i) {
    ASSERT_FALSE(paths[i].empty()) << i;
    EXPECT_EQ(Read(paths[i]), "picture " + std::to_string(i)) << "no writer overwrote another";
  }
  EXPECT_EQ(Entries(folder).size(), static_cast<size_t>(kWriters));
}

TEST(SignatureFiles, ListingSortedPngsOnly) {
  std::wstring folder = MakeTestFolder(L"sig-list");
  // The .tmp name starts like a signature, so a filter on the "sig-" prefix alone would list it.
  for (const wchar_t* name : {L"sig-20.png", L"sig-100.png", L"sig-3.png", L"notes.txt", L"sig-9-42-7.tmp"})
    ASSERT_TRUE(WriteTestFile(folder + L"\\" + name, "x"));
  CreateDirectoryW((folder + L"\\removed").c_str(), nullptr);
  // A directory whose name ends in .png must not be listed as a picture.
  CreateDirectoryW((folder + L"\\folder.png").c_str(), nullptr);
  // Text order, not number order: "1" < "2" < "3" puts 100 before 20 and 20 before 3.
  std::vector<std::wstring> expected = {folder + L"\\sig-100.png", folder + L"\\sig-20.png", folder + L"\\sig-3.png"};
  EXPECT_EQ(ListSavedSignatures(folder), expected) << "plain character order of the full paths";
  EXPECT_TRUE(ListSavedSignatures(folder + L"\\missing").empty());
  EXPECT_TRUE(ListSavedSignatures(L"").empty());
  // The number is far above 4,294,967,295, so a name built through 32 bits would come out wrong.
  EXPECT_EQ(SignatureFileName(12345678901234ULL), L"sig-12345678901234.png");
}

TEST(SignatureFiles, PurgeDeletesOnlyPicturesOlderThan30Days) {
  std::wstring removed = MakeTestFolder(L"sig-purge");
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  struct Case {
    const wchar_t* name;
    // Days before `now`; a negative age is a write time in the future. Such a file must stay,
    // although an unsigned age would wrap to a huge number and get it purged.
    double ageDays;
    bool kept;
  } cases[] = {
      {L"sig-1.png", 31, false}, {L"sig-2.png", 400, false}, {L"sig-3.png", 29.9, true},
      {L"sig-4.png", 0, true},   {L"sig-5.png", -3, true},   {L"old.txt", 60, true},  // only pictures go
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTestFile(removed + L"\\" + c.name, "x"));
    SetWriteTime(removed + L"\\" + c.name, DaysFrom(now, -c.ageDays));
  }
  PurgeRemovedSignatures(removed, now);
  for (const Case& c : cases) EXPECT_EQ(Exists(removed + L"\\" + c.name), c.kept) << c.name;
}

TEST(SignatureFiles, MoveToRemovedDatesTheFileAndPurges) {
  std::wstring folder = MakeTestFolder(L"sig-move");
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::wstring path = folder + L"\\sig-10.png";
  ASSERT_TRUE(WriteTestFile(path, "the signature"));
  // 100 days old, well past the limit: if the move kept this time, the purge in the same call
  // could delete the picture just moved.
  SetWriteTime(path, DaysFrom(now, -100));

  std::wstring moved = MoveSignatureToRemoved(folder, path, now);
  EXPECT_EQ(moved, folder + L"\\removed\\sig-10.png");
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Read(moved), "the signature");
  // 0.001 day is about 86 seconds.
  EXPECT_NEAR(DaysBetween(WriteTime(moved), now), 0, 0.001) << "the 30 days count from the deletion";

  // A second signature of the same name replaces the removed one; an old one there is purged.
  ASSERT_TRUE(WriteTestFile(path, "made again"));
  ASSERT_TRUE(WriteTestFile(folder + L"\\removed\\sig-1.png", "old"));
  SetWriteTime(folder + L"\\removed\\sig-1.png", DaysFrom(now, -45));
  EXPECT_EQ(MoveSignatureToRemoved(folder, path, now), moved);
  EXPECT_EQ(Read(moved), "made again");
  EXPECT_FALSE(Exists(folder + L"\\removed\\sig-1.png"));

  // A failed move answers nothing and leaves the files as they were.
  EXPECT_EQ(MoveSignatureToRemoved(folder, folder + L"\\sig-404.png", now), L"");
  EXPECT_EQ(Read(moved), "made again");
  EXPECT_EQ(MoveSignatureToRemoved(L"", path, now), L"");
}

// The id only tells the marks apart; the tests compare the image path.
MarkupObject Stamp(int32_t id, const std::wstring& path) {
  MarkupObject m;
  m.kind = MarkupKind::ImageStamp;
  m.id = id;
  m.imagePath = path;
  return m;
}

TEST(SignatureFiles, RenameTouchesOnlyExactMatches) {
  // Marks 1 and 3 share the path, which shows that renaming does not stop at the first match.
  std::vector<MarkupObject> marks = {Stamp(1, L"C:\\a\\sig-1.png"), Stamp(2, L"C:\\a\\SIG-1.png"),
                                     Stamp(3, L"C:\\a\\sig-1.png"), Stamp(4, L"C:\\a\\sig-2.png")};
  RenameSignatureRefs(marks, L"C:\\a\\sig-1.png", L"C:\\a\\removed\\sig-1.png");
  EXPECT_EQ(marks[0].imagePath, L"C:\\a\\removed\\sig-1.png");
  EXPECT_EQ(marks[1].imagePath, L"C:\\a\\SIG-1.png") << "case-sensitive";
  EXPECT_EQ(marks[2].imagePath, L"C:\\a\\removed\\sig-1.png");
  EXPECT_EQ(marks[3].imagePath, L"C:\\a\\sig-2.png");
}

// Deleting a signature re-points every mark that shows it, in the document, the baseline and all
// snapshots, without making an undo step or changing the edited flag. Uses the signatures folder
// of the test's own user profile and removes what it made.
TEST(SignatureFiles, DeleteRepointsDocumentBaselineAndSnapshots) {
  const std::wstring folder = GetSignaturesDir();
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(Exists(folder)) << "the folder is created when missing";
  // The process id gives test processes running at once different starting numbers: id 1234 starts
  // at sig-900000001234.png. The returned path is used from here on because a taken name moves the
  // number up.
  const std::wstring path = WriteNewSignatureFile(folder, "picture", 900000000000ULL + GetCurrentProcessId());
  ASSERT_FALSE(path.empty());
  // Never created on disk; it only has to come through the delete unchanged.
  const std::wstring other = folder + L"\\sig-other-" + std::to_wstring(GetCurrentProcessId()) + L".png";

  gDoc = Document();
  gDoc.marks = {Stamp(1, path), Stamp(2, other)};
  gDoc.edited = true;
  gSavedState = EditSnapshot();
  gSavedState.marks = {Stamp(1, path)};
  // Only the middle snapshot gets marks, so the re-pointing must look past the newest entry and
  // cope with snapshots that have none.
  gUndo.assign(3, EditSnapshot());
  gUndo[1].marks = {Stamp(1, path), Stamp(2, other)};
  gRedo.assign(1, EditSnapshot());
  gRedo[0].marks = {Stamp(1, path)};
  gStateAtSave = EditSnapshot();
  gStateAtSave.marks = {Stamp(1, path)};

  DeleteSignature(path);
  // The substring keeps its leading backslash, so the file name joins straight onto "removed".
  const std::wstring moved = folder + L"\\removed" + path.substr(path.find_last_of(L'\\'));
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Read(moved), "picture") << "the picture stays findable for the marks";
  EXPECT_EQ(gDoc.marks[0].imagePath, moved);
  EXPECT_EQ(gDoc.marks[1].imagePath, other);
  EXPECT_EQ(gSavedState.marks[0].imagePath, moved);
  EXPECT_EQ(gUndo[1].marks[0].imagePath, moved);
  EXPECT_EQ(gUndo[1].marks[1].imagePath, other);
  EXPECT_EQ(gRedo[0].marks[0].imagePath, moved);
  EXPECT_EQ(gStateAtSave.marks[0].imagePath, moved) << "a save's reopening still matches the document";
  EXPECT_EQ(gUndo.size(), 3u) << "not an undoable edit";
  EXPECT_EQ(gRedo.size(), 1u) << "the redo history is kept";
  EXPECT_TRUE(gDoc.edited) << "the edited flag is left as it was";

  // A second delete of the same path finds no file: nothing changes.
  gDoc.marks[0].imagePath = path;
  DeleteSignature(path);
  EXPECT_EQ(gDoc.marks[0].imagePath, path);

  // The delete left the picture in the profile's "removed" folder, so it is erased there, and the
  // globals are emptied for later tests in this process.
  DeleteFileW(moved.c_str());
  gDoc = Document();
  gSavedState = EditSnapshot();
  gUndo.clear();
  gRedo.clear();
  gStateAtSave = EditSnapshot();
}

}  // namespace
