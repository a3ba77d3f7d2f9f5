// Writing the two program files as one change: both complete under temporary names first, then
// both moved; a failure leaves the folder as it was.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup/SetupPayload.h"

namespace {

std::wstring FreshFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring dir = std::wstring(temp) + L"tessaro-setup-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
  SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
  return dir;
}

std::string ReadAll(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  std::string s(GetFileSize(f, nullptr), '\0');
  DWORD n = 0;
  ReadFile(f, s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
  CloseHandle(f);
  return s;
}

void WriteAll(const std::wstring& path, const std::string& s) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(f, s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
  CloseHandle(f);
}

// The names in the folder, sorted.
std::vector<std::wstring> Listing(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) names.push_back(d.cFileName);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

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
