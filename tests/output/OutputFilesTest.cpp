// The small file and text helpers of the output code.
#include <gtest/gtest.h>

#include <windows.h>

#include "output/OutputFiles.h"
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

}  // namespace
