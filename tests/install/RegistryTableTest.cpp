// The registration table from an exe path, the self-removal command and the folder guard.
#include <gtest/gtest.h>

#include "install/Install.h"
#include "install/InstallPaths.h"
#include "install/PdfRegistration.h"

namespace {

// Matches on key and name together, since several rows share one key, and returns the first hit or
// null when the table has no such row. The pointer refers into the caller's vector, so it is good
// only while that vector lives and is not resized.
const RegistryValue* Find(const std::vector<RegistryValue>& t, const std::wstring& key, const std::wstring& name) {
  for (const RegistryValue& v : t)
    if (v.key == key && v.name == name) return &v;
  return nullptr;
}

const wchar_t kUn[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaro";

}  // namespace

TEST(RegistryTable, OrderAndValues) {
  const std::wstring exe = L"C:\\Users\\Li Wei\\AppData\\Local\\Programs\\Tessaro\\Tessaro.exe";
  std::vector<RegistryValue> t = BuildRegistryTable(exe, true, 3235328);
  // A fatal check, because the loop and the number checks below index the table up to t[21]; a
  // shorter table would be read past its end.
  ASSERT_EQ(t.size(), 22u);
  // Both the exe path and %1 stand in quotes. The sample path holds a space in "Li Wei", which
  // would otherwise split it into two arguments.
  const std::wstring open = L"\"" + exe + L"\" \"%1\"";
  struct Row {
    const wchar_t* key;
    const wchar_t* name;
    DWORD type;
    std::wstring text;
  } rows[] = {
      {L"Software\\Classes\\Tessaro.PDF", L"", REG_SZ, L"PDF 文档"},
      {L"Software\\Classes\\Tessaro.PDF\\DefaultIcon", L"", REG_SZ, exe + L",0"},
      {L"Software\\Classes\\Tessaro.PDF\\shell\\open\\command", L"", REG_SZ, open},
      {L"Software\\Classes\\Tessaro.PDF\\shell\\open", L"FriendlyAppName", REG_SZ, L"Tessaro"},
      {L"Software\\Classes\\Applications\\Tessaro.exe", L"FriendlyAppName", REG_SZ, L"Tessaro"},
      {L"Software\\Classes\\Applications\\Tessaro.exe\\shell\\open\\command", L"", REG_SZ, open},
      {L"Software\\Classes\\Applications\\Tessaro.exe\\SupportedTypes", L".pdf", REG_SZ, L""},
      {L"Software\\Tessaro\\Capabilities", L"ApplicationName", REG_SZ, L"Tessaro"},
      {L"Software\\Tessaro\\Capabilities", L"ApplicationDescription", REG_SZ,
       L"看 PDF，合并、拆分、压缩、转图片。免费、不联网、没有广告"},
      {L"Software\\Tessaro\\Capabilities", L"ApplicationIcon", REG_SZ, exe + L",0"},
      {L"Software\\Tessaro\\Capabilities\\FileAssociations", L".pdf", REG_SZ, L"Tessaro.PDF"},
      {L"Software\\Classes\\.pdf\\OpenWithProgids", L"Tessaro.PDF", REG_SZ, L""},
      {L"Software\\RegisteredApplications", L"Tessaro", REG_SZ, L"Software\\Tessaro\\Capabilities"},
      {kUn, L"DisplayName", REG_SZ, L"Tessaro"},
      {kUn, L"DisplayIcon", REG_SZ, exe},
      {kUn, L"DisplayVersion", REG_SZ, L"0.1.0"},
      {kUn, L"Publisher", REG_SZ, L"Nimbrel"},
      {kUn, L"InstallLocation", REG_SZ, L"C:\\Users\\Li Wei\\AppData\\Local\\Programs\\Tessaro"},
      {kUn, L"UninstallString", REG_SZ, L"\"" + exe + L"\" --uninstall"},
      {kUn, L"EstimatedSize", REG_DWORD, L""},
      {kUn, L"NoModify", REG_DWORD, L""},
      {kUn, L"NoRepair", REG_DWORD, L""},
  };
  // Rows are compared by position, so a reordered table fails even when its values are right. The
  // trace counts from one, so "22" in a failure means t[21].
  for (size_t i = 0; i < 22; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(t[i].key, rows[i].key);
    EXPECT_EQ(t[i].name, rows[i].name);
    EXPECT_EQ(t[i].type, rows[i].type);
    // The three REG_DWORD rows keep an empty text as filler; their values are checked by number
    // after the loop.
    if (rows[i].type == REG_SZ) {
      EXPECT_EQ(t[i].text, rows[i].text);
    }
  }
  // 3,235,328 / 1024 is 3159.5, and the half is dropped.
  EXPECT_EQ(t[19].number, 3159u);  // 3,235,328 bytes
  EXPECT_EQ(t[20].number, 1u);
  EXPECT_EQ(t[21].number, 1u);
}

TEST(RegistryTable, EstimatedSize) {
  struct Case {
    uint64_t bytes;
    DWORD kib;
  } cases[] = {{0, 0}, {1023, 0}, {1024, 1}, {3235328, 3159}, {(1ull << 32) + 4096, 4}};  // low 32 bits only
  for (const Case& c : cases) {
    std::vector<RegistryValue> t = BuildRegistryTable(L"C:\\T\\Tessaro.exe", true, c.bytes);
    const RegistryValue* v = Find(t, kUn, L"EstimatedSize");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->number, c.kib) << c.bytes;
  }
  // With the size unknown the row is left out, not written as zero. The table shrinks from 22 rows
  // to 21, and NoRepair is still the last one.
  std::vector<RegistryValue> unknown = BuildRegistryTable(L"C:\\T\\Tessaro.exe", false, 0);
  EXPECT_EQ(unknown.size(), 21u);
  EXPECT_EQ(Find(unknown, kUn, L"EstimatedSize"), nullptr);
  EXPECT_EQ(unknown.back().name, L"NoRepair");
}

TEST(RegistryTable, FolderOfABarePath) {
  std::vector<RegistryValue> t = BuildRegistryTable(L"Tessaro.exe", true, 1);
  // A path without a backslash has no folder part to cut off, so it comes back whole.
  EXPECT_EQ(Find(t, kUn, L"InstallLocation")->text, L"Tessaro.exe");
  EXPECT_EQ(OpenCommandFor(L"D:\\a b\\T.exe"), L"\"D:\\a b\\T.exe\" \"%1\"");
}

TEST(SelfRemoval, RefusesPathsCmdWouldRewrite) {
  std::wstring cmd;
  // An ampersand is accepted because the folder is quoted in the command, and cmd takes &
  // literally inside quotes.
  ASSERT_TRUE(BuildSelfRemovalCommand(L"C:\\Users\\Li & Wei\\Programs\\Tessaro", cmd));
  const std::wstring dir = L"\"C:\\Users\\Li & Wei\\Programs\\Tessaro\"";
  // The command waits two seconds for the program to end, then tries rmdir up to 30 times, a
  // second apart, and exits as soon as the folder is gone.
  EXPECT_EQ(cmd, L"cmd.exe /c timeout /t 2 /nobreak >nul & for /l %i in (1,1,30) do (rmdir /s /q " + dir +
                     L" 2>nul & if exist " + dir + L" (timeout /t 1 /nobreak >nul) else exit)");
  // Quotes do not stop cmd from expanding %, and ! is special under delayed expansion, while a
  // quote in the path would end the quoting early. The last four are refused for their shape:
  // empty, without a drive, a bare drive root, and relative.
  for (const wchar_t* bad : {L"C:\\Users\\100%\\Tessaro", L"C:\\Users\\%USERPROFILE%\\Tessaro", L"C:\\Users\\a!b!\\Tessaro",
                             L"C:\\Users\\a\" & del x & \"\\Tessaro", L"", L"\\Tessaro", L"C:\\", L"Tessaro"}) {
    EXPECT_FALSE(BuildSelfRemovalCommand(bad, cmd)) << bad;
    // A refusal must also empty the output. On the first round cmd still holds the command built
    // above, so a function that left it alone would fail here.
    EXPECT_TRUE(cmd.empty());
  }
}

TEST(InstallFoldersGuard, EveryFolderMustBeAbsolute) {
  // The roaming folder is a network share, so a UNC path has to count as absolute too.
  InstallFolders ok{L"C:\\U\\Programs", L"C:\\U\\Start", L"C:\\U\\Desktop", L"C:\\U\\Local", L"\\\\server\\u\\Roaming"};
  EXPECT_TRUE(AllFoldersUsable(ok));
  // Spoils one folder at a time with each bad value, 20 combinations, so a guard that skipped one
  // field would be caught.
  for (int i = 0; i < 5; ++i) {
    for (const wchar_t* bad : {L"", L"C:\\", L"Local", L"\\Local"}) {
      InstallFolders f = ok;
      // The pointers must be taken anew in each round, since f is a fresh copy of the good set.
      std::wstring* fields[] = {&f.userPrograms, &f.startMenu, &f.desktop, &f.localData, &f.roamingData};
      *fields[i] = bad;
      EXPECT_FALSE(AllFoldersUsable(f)) << i << " " << bad;
    }
  }
  EXPECT_EQ(InstallDirIn(ok), L"C:\\U\\Programs\\Tessaro");
  EXPECT_EQ(InstalledExeIn(ok), L"C:\\U\\Programs\\Tessaro\\Tessaro.exe");
  EXPECT_EQ(StartMenuLinkIn(ok), L"C:\\U\\Start\\Tessaro.lnk");
  EXPECT_EQ(FolderOf(L"C:\\a\\b.exe"), L"C:\\a");
}
