// Free names beside existing files and the numbered names inside an export folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "output/OutputNames.h"
#include "support/TestPdfs.h"

namespace {

TEST(MakeUniquePath, TakesTheFirstFreeCandidate) {
  struct Case {
    std::set<std::wstring> taken;
    const wchar_t* suffix;
    const wchar_t* expected;
  } cases[] = {
      {{}, L".jpg", L"D:\\out\\Report.jpg"},
      {{L"D:\\out\\Report.jpg"}, L".jpg", L"D:\\out\\Report 2.jpg"},
      {{L"D:\\out\\Report.jpg", L"D:\\out\\Report 2.jpg"}, L".jpg", L"D:\\out\\Report 3.jpg"},
      // A gap is filled: the number stands before the suffix.
      {{L"D:\\out\\Report.jpg", L"D:\\out\\Report 3.jpg"}, L".jpg", L"D:\\out\\Report 2.jpg"},
      // Folders have no suffix.
      {{L"D:\\out\\Report"}, L"", L"D:\\out\\Report 2"},
  };
  for (const Case& c : cases) {
    auto taken = [&](const std::wstring& p) { return c.taken.count(p) > 0; };
    EXPECT_EQ(MakeUniquePath(L"D:\\out", L"Report", c.suffix, taken), c.expected);
  }
}

TEST(MakeUniquePath, NoFreeNameAmongAll999GivesEmptyInsteadOfAnExistingName) {
  int asked = 0;
  auto allTaken = [&](const std::wstring&) {
    ++asked;
    return true;
  };
  EXPECT_EQ(MakeUniquePath(L"D:\\out", L"Scan", L".jpg", allTaken), L"");
  EXPECT_EQ(asked, 999);

  auto onlyLastFree = [](const std::wstring& p) { return p != L"D:\\out\\Scan 999.jpg"; };
  EXPECT_EQ(MakeUniquePath(L"D:\\out", L"Scan", L".jpg", onlyLastFree), L"D:\\out\\Scan 999.jpg");
}

TEST(MakeUniquePath, CountsExistingFilesAndFoldersOnDisk) {
  std::wstring dir = MakeTestFolder(L"names");
  ASSERT_TRUE(WriteTestFile(dir + L"\\照片.jpg", "x"));
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\照片 2.jpg").c_str(), nullptr));  // a folder named like a file
  EXPECT_EQ(MakeUniquePath(dir, L"照片", L".jpg"), dir + L"\\照片 3.jpg");

  std::wstring folder;
  ASSERT_TRUE(CreateUniqueFolder(dir, L"照片（图片）", folder));
  EXPECT_EQ(folder, dir + L"\\照片（图片）");
  ASSERT_TRUE(CreateUniqueFolder(dir, L"照片（图片）", folder));
  EXPECT_EQ(folder, dir + L"\\照片（图片） 2");
  EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  EXPECT_FALSE(CreateUniqueFolder(dir + L"\\missing\\deeper", L"x", folder));
}

TEST(NumberedNames, WidthFollowsThePageCountAndNumbersArePositions) {
  struct Case {
    size_t position, count;
    const wchar_t* expected;
  } cases[] = {
      {1, 1, L"01"},   {1, 12, L"01"},   {12, 12, L"12"},     {99, 99, L"99"},
      {1, 100, L"001"}, {100, 100, L"100"}, {150, 150, L"150"}, {1000, 1000, L"1000"},
      // From 1000 pages on every number has as many digits as the last one, so that the names
      // sort in page order: -0182 comes before -1819 and -1820.
      {1, 1000, L"0001"}, {182, 1820, L"0182"}, {1819, 1820, L"1819"}, {7, 10000, L"00007"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPositionNumber(c.position, c.count), c.expected) << c.position << L" of " << c.count;
  }
  EXPECT_EQ(MakeNumberedPath(L"D:\\o\\Scan（图片）", L"Scan", 3, 12, L".jpg"),
            L"D:\\o\\Scan（图片）\\Scan-03.jpg");
}

}  // namespace
