// The small file and text helpers of the output code.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/Worker.h"
#include "output/OutputFiles.h"
#include "output/TempFiles.h"
#include "output/TextUtf8.h"
#include "support/TestPdfs.h"

namespace {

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
