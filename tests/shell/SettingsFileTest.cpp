// The settings file: the path key, the recent list, and values written and read back through the
// file in UTF-16 (a Chinese path survives), an older file in the code page still read and kept,
// and a damaged file giving defaults for its bad lines only.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "shell/SettingsFile.h"

namespace {

std::wstring TempIni(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + name;
  DeleteFileW(path.c_str());
  return path;
}

void WriteRaw(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

std::string ReadRaw(const std::wstring& path) {
  std::string bytes(1 << 16, '\0');
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  DWORD got = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

}  // namespace

TEST(SettingsFile, PathKeyFoldsOnlyAsciiLetters) {
  EXPECT_EQ(HashPathKey(L""), L"14650fb0739d0383");
  EXPECT_EQ(HashPathKey(L"C:\\Docs\\Report.PDF"), HashPathKey(L"c:\\docs\\report.pdf"));
  EXPECT_NE(HashPathKey(L"C:\\\u00C9t\u00E9.pdf"), HashPathKey(L"C:\\\u00E9t\u00E9.pdf"));
  EXPECT_EQ(HashPathKey(L"x").size(), 16u);
}

TEST(SettingsFile, RecentList) {
  struct Case {
    std::vector<std::wstring> old;
    std::wstring path;
    std::vector<std::wstring> expected;
  } cases[] = {
      {{}, L"a", {L"a"}},
      {{L"a", L"b", L"c"}, L"C", {L"C", L"a", L"b"}},  // reopening the third moves it first
      {{L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"}, L"9", {L"9", L"1", L"2", L"3", L"4", L"5", L"6", L"7"}},
      {{L"", L"b"}, L"a", {L"a", L"b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateRecentList(c.old, c.path), c.expected) << c.path;
}

TEST(SettingsFile, PlacementSize) {
  EXPECT_FALSE(PlacementSizeUsable(399, 600));
  EXPECT_FALSE(PlacementSizeUsable(800, 299));
  EXPECT_TRUE(PlacementSizeUsable(400, 300));
}

TEST(SettingsFile, PlacementNeedsAReachableTitleBar) {
  const std::vector<RECT> one{{0, 0, 1600, 960}};
  const std::vector<RECT> two{{0, 0, 1600, 960}, {1600, -200, 3520, 880}};
  struct Case {
    RECT window;
    const std::vector<RECT>* screens;
    bool reachable;
  } cases[] = {
      {{100, 100, 1220, 860}, &one, true},
      {{-790, -590, 10, 10}, &one, false},        // only a corner of border on the screen
      {{-710, 20, 90, 620}, &one, false},         // 90 px of title: too little to grab
      {{-680, 20, 120, 620}, &one, true},         // 120 px of title on the screen
      {{200, -20, 1000, 580}, &one, false},       // title above the screen's top, 12 of 32 px left
      {{200, -16, 1000, 584}, &one, true},        // half the title still on the screen
      {{200, 950, 1000, 1550}, &one, false},      // 10 px of title above the work area's bottom
      {{1700, -150, 2500, 450}, &two, true},      // on the second screen, above the first one's top
      {{1700, -400, 2500, 200}, &two, false},     // above both screens
      {{5000, 100, 5800, 700}, &two, false},      // right of both screens
      {{100, 100, 1220, 860}, nullptr, false},    // no screen at all
  };
  const std::vector<RECT> none;
  for (const Case& c : cases)
    EXPECT_EQ(TitleBarReachable(c.window, c.screens ? *c.screens : none, 32, 100), c.reachable)
        << c.window.left << "," << c.window.top;
}

TEST(SettingsFile, ChinesePathRoundTripInUtf16) {
  std::wstring ini = TempIni(L"tessaro-settings-zh.ini");
  std::wstring path = L"D:\\\u6587\u4EF6\\\u62A5\u544A \u00E9.pdf";
  ASSERT_TRUE(EnsureUnicodeIni(ini));
  WriteIniString(ini, L"recent", L"1", path);
  WriteIniString(ini, L"window", L"w", L"900");
  EXPECT_EQ(ReadIniString(ini, L"recent", L"1"), path);
  EXPECT_EQ(ReadIniInt(ini, L"window", L"w", 0), 900);
  std::string raw = ReadRaw(ini);
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0xFE);
  EXPECT_TRUE(EnsureUnicodeIni(ini));  // already UTF-16: left alone
  EXPECT_EQ(ReadIniString(ini, L"recent", L"1"), path);
  DeleteFileW(ini.c_str());
}

TEST(SettingsFile, CodePageFileIsReadAndKeptWhenConverted) {
  std::wstring ini = TempIni(L"tessaro-settings-ansi.ini");
  WriteRaw(ini, "[window]\r\nx=10\r\nw=800\r\n[recent]\r\n1=C:\\old.pdf\r\n[update]\r\nauto=0\r\n");
  EXPECT_EQ(ReadIniInt(ini, L"window", L"w", 0), 800);
  EXPECT_EQ(ReadIniString(ini, L"recent", L"1"), L"C:\\old.pdf");
  ASSERT_TRUE(EnsureUnicodeIni(ini));
  WriteIniString(ini, L"recent", L"2", L"E:\\\u65B0.pdf");
  EXPECT_EQ(ReadIniInt(ini, L"window", L"x", 0), 10);
  EXPECT_EQ(ReadIniInt(ini, L"update", L"auto", 1), 0);
  EXPECT_EQ(ReadIniString(ini, L"recent", L"1"), L"C:\\old.pdf");
  EXPECT_EQ(ReadIniString(ini, L"recent", L"2"), L"E:\\\u65B0.pdf");
  DeleteFileW(ini.c_str());
}

TEST(SettingsFile, DamagedFileLosesOnlyItsBadLines) {
  std::wstring ini = TempIni(L"tessaro-settings-bad.ini");
  std::string damaged("\x01\x02garbage\x00\x00\r\n[window]\r\nw=abc\r\nh=600\r\n###\r\n[recent\r\n1=C:\\kept.pdf\r\n", 66);
  WriteRaw(ini, damaged);
  ASSERT_TRUE(EnsureUnicodeIni(ini));
  WriteIniString(ini, L"view", L"mode", L"1");
  EXPECT_EQ(ReadIniInt(ini, L"window", L"w", 0), 0);  // not a number: the default
  EXPECT_EQ(ReadIniInt(ini, L"window", L"h", 0), 600);
  EXPECT_EQ(ReadIniInt(ini, L"view", L"mode", 0), 1);
  EXPECT_EQ(ReadIniInt(ini, L"pages", L"0123456789abcdef", 0), 0);
  DeleteFileW(ini.c_str());
}
