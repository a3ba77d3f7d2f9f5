// Writing the two program files as one change: both complete under temporary names first, then
// both moved; a failure leaves the folder as it was.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupTestSupport.h"
#include "setup/SetupPayload.h"

namespace {

struct Payload {
  std::string dll = std::string(300000, 'D') + "new dll";
  std::string exe = std::string(500000, 'E') + "new exe";
  std::vector<PayloadFile> Files(const std::wstring& dir) const {
    return {{dll.data(), dll.size(), dir + L"\\pdfium.dll"}, {exe.data(), exe.size(), dir + L"\\Tessaro.exe"}};
  }
};

const std::vector<std::wstring> kBoth = {L"Tessaro.exe", L"pdfium.dll"};

TEST(PayloadWrite, FirstInstallAndUpdateLeaveOnlyTheTwoFiles) {
  std::wstring dir = FreshFolder(L"ok");
  Payload p;
  std::wstring error;
  ASSERT_TRUE(WritePayloadFiles(p.Files(dir), dir, error)) << error.c_str();
  EXPECT_EQ(ReadAll(dir + L"\\pdfium.dll"), p.dll);
  EXPECT_EQ(ReadAll(dir + L"\\Tessaro.exe"), p.exe);
  EXPECT_EQ(Listing(dir), kBoth);

  // Over an older pair: both replaced, no temporary or kept file left.
  WriteAll(dir + L"\\pdfium.dll", "old dll");
  WriteAll(dir + L"\\Tessaro.exe", "old exe");
  ASSERT_TRUE(WritePayloadFiles(p.Files(dir), dir, error)) << error.c_str();
  EXPECT_EQ(ReadAll(dir + L"\\pdfium.dll"), p.dll);
  EXPECT_EQ(ReadAll(dir + L"\\Tessaro.exe"), p.exe);
  EXPECT_EQ(Listing(dir), kBoth);
}

// The program file is held open (as a running copy holds it): its move fails after pdfium.dll
// was already moved, and the old pdfium.dll comes back, so the old pair stays together.
TEST(PayloadWrite, ProgramFileInUseKeepsTheOldPair) {
  std::wstring dir = FreshFolder(L"exe-in-use");
  WriteAll(dir + L"\\pdfium.dll", "old dll");
  WriteAll(dir + L"\\Tessaro.exe", "old exe");
  HANDLE held = CreateFileW((dir + L"\\Tessaro.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Payload p;
  std::wstring error;
  EXPECT_FALSE(WritePayloadFiles(p.Files(dir), dir, error));
  CloseHandle(held);
  EXPECT_EQ(error, L"写入程序文件失败。如果 Tessaro 还开着，请关掉它再试。");
  EXPECT_EQ(ReadAll(dir + L"\\pdfium.dll"), "old dll");
  EXPECT_EQ(ReadAll(dir + L"\\Tessaro.exe"), "old exe");
  EXPECT_EQ(Listing(dir), kBoth);
}

// pdfium.dll held open: nothing moves, the program file is untouched, no ".new" file stays.
TEST(PayloadWrite, LockedDllLeavesEverythingAsItWas) {
  std::wstring dir = FreshFolder(L"dll-in-use");
  WriteAll(dir + L"\\pdfium.dll", "old dll");
  WriteAll(dir + L"\\Tessaro.exe", "old exe");
  HANDLE held = CreateFileW((dir + L"\\pdfium.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Payload p;
  std::wstring error;
  EXPECT_FALSE(WritePayloadFiles(p.Files(dir), dir, error));
  CloseHandle(held);
  EXPECT_EQ(error, L"写入程序文件失败。如果 Tessaro 还开着，请关掉它再试。");
  EXPECT_EQ(ReadAll(dir + L"\\pdfium.dll"), "old dll");
  EXPECT_EQ(ReadAll(dir + L"\\Tessaro.exe"), "old exe");
  EXPECT_EQ(Listing(dir), kBoth);
}

// On a first install the program file cannot be moved in (a folder stands in its place): the
// new pdfium.dll goes again, so no new DLL is left alone.
TEST(PayloadWrite, FailedFirstInstallLeavesNoNewDll) {
  std::wstring dir = FreshFolder(L"first-fails");
  CreateDirectoryW((dir + L"\\Tessaro.exe").c_str(), nullptr);
  Payload p;
  std::wstring error;
  EXPECT_FALSE(WritePayloadFiles(p.Files(dir), dir, error));
  EXPECT_EQ(Listing(dir), std::vector<std::wstring>{L"Tessaro.exe"});
  RemoveDirectoryW((dir + L"\\Tessaro.exe").c_str());
}

TEST(PayloadWrite, FolderThatCannotBeWrittenIsNamed) {
  std::wstring dir = FreshFolder(L"missing") + L"\\not\\there";
  Payload p;
  std::wstring error;
  EXPECT_FALSE(WritePayloadFiles(p.Files(dir), dir, error));
  EXPECT_EQ(error, L"没法写入安装目录：\n" + dir);
  EXPECT_FALSE(WritePayloadFiles(p.Files(L""), L"", error));
  EXPECT_EQ(error, L"没法写入安装目录：\n");
}

}  // namespace
