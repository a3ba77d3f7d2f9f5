// The whole-program driver's look at a file being saved opens it only when it changed: the
// program saves by moving its new copy over the file, and under Wine and Windows that move fails
// while anyone, a reader too, has the file open.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

// Opens the file with no sharing: nobody else has it open when this succeeds.
HANDLE HoldAlone(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(DriverFiles, AFileIsOpenedOnlyAfterItChanged) {
  const std::wstring folder = MakeTestFolder(L"driver-files");
  const std::wstring target = folder + L"\\doc.pdf", temp = folder + L"\\doc.pdf.tmp";
  ASSERT_TRUE(WriteTestFile(target, "old bytes"));

  FileWatch watch;
  std::string bytes;
  ASSERT_EQ(LookAtFile(watch, target, bytes), FileLook::Read);  // the first look reads
  EXPECT_EQ(bytes, "old bytes");

  // Unchanged: not opened, so a writer holding it alone meanwhile is no obstacle, and nobody has
  // it open after the look.
  HANDLE held = HoldAlone(target);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LookAtFile(watch, target, bytes), FileLook::Unchanged);
  CloseHandle(held);

  // A save moves a new copy over it; once moved, the next look reads the new bytes...
  ASSERT_TRUE(WriteTestFile(temp, "the saved bytes, longer"));
  ASSERT_TRUE(MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  held = HoldAlone(target);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LookAtFile(watch, target, bytes), FileLook::Busy);  // ...not while someone has it alone
  CloseHandle(held);
  EXPECT_EQ(LookAtFile(watch, target, bytes), FileLook::Read);
  EXPECT_EQ(bytes, "the saved bytes, longer");
  EXPECT_EQ(LookAtFile(watch, target, bytes), FileLook::Unchanged);

  // The wait built on it returns the saved bytes.
  std::string now;
  EXPECT_TRUE(WaitForChangedFile(target, "old bytes", &now, 5000));
  EXPECT_EQ(now, "the saved bytes, longer");
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(DriverFiles, AMissingFileIsLookedAtAgain) {
  const std::wstring folder = MakeTestFolder(L"driver-files");
  FileWatch watch;
  std::string bytes;
  EXPECT_EQ(LookAtFile(watch, folder + L"\\none.pdf", bytes), FileLook::Busy);
  EXPECT_FALSE(watch.read);
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
