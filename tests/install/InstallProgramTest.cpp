// --install, --install --dry-run and --uninstall of the real Tessaro.exe, read back from the
// registry with reg.exe and from the file system. Runs alone: uninstall removes the per-user
// data folders.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

#include "install/PdfRegistration.h"
#include "UpdateTestSupport.h"
#include "output/TextUtf8.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

std::wstring Known(REFKNOWNFOLDERID id) {
  PWSTR p = nullptr;
  std::wstring s;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p)) && p) s = p;
  CoTaskMemFree(p);
  return s;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A started process whose handle the caller owns (the driver tries a start that Wine refuses now
// and then again); null when it could not start.
HANDLE Start(const std::wstring& exe, const std::wstring& args) {
  ProgramRun run;
  if (!StartProgramRun(run, args, {}, exe)) {
    ADD_FAILURE() << "could not start " << std::string(exe.begin(), exe.end()) << ": error " << GetLastError();
    return nullptr;
  }
  HANDLE process = run.pi.hProcess;
  run.pi = PROCESS_INFORMATION{};
  return process;
}

DWORD Finish(HANDLE process, DWORD waitMs = 60000) {
  DWORD code = 999;
  if (WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

DWORD RunToEnd(const std::wstring& exe, const std::wstring& args) {
  HANDLE p = Start(exe, args);
  return p ? Finish(p) : 999;
}

// Waits for a message box of the process, returns its text and presses the button.
std::wstring AnswerBox(HANDLE process, int button) {
  HWND box = FindProcessDialog(GetProcessId(process), nullptr, kStateWaitMs);
  if (!box) return L"(no message box)";
  wchar_t text[512] = {};
  WaitUntil([&] { return GetDlgItemTextW(box, 0xFFFF, text, 512) > 0; });  // the box has its message
  PostMessageW(box, WM_COMMAND, button, 0);
  WaitUntil([&] { return !IsWindow(box); });  // gone before the next box is looked for
  return text;
}

// The values of a key tree as reg.exe exports them: "key|name" -> data text.
std::map<std::wstring, std::wstring> Export(const std::wstring& key) {
  std::map<std::wstring, std::wstring> values;
  static int n = 0;
  std::wstring file = MakeTestFolder(L"reg") + L"\\e" + std::to_wstring(n++) + L".reg";
  DWORD code = RunToEnd(L"C:\\windows\\system32\\reg.exe", L"export \"HKCU\\" + key + L"\" \"" + file + L"\" /y");
  if (code != 0) {
    printf("reg export %ls: exit code %lu\n", key.c_str(), static_cast<unsigned long>(code));
    return values;
  }
  std::string bytes;
  if (!ReadTestFile(file, bytes) || bytes.size() < 2) return values;
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);  // UTF-16 with BOM
  std::wstring current;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L'\n', at);
    std::wstring line = text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    at = end == std::wstring::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.size() > 2 && line[0] == L'[') {
      current = line.substr(1 + std::wstring(L"HKEY_CURRENT_USER\\").size(), line.size() - 2 - 18);
      continue;
    }
    std::wstring name, data;
    size_t eq;
    if (!line.empty() && line[0] == L'@') {
      eq = 1;
    } else if (!line.empty() && line[0] == L'"') {
      eq = line.find(L"\"=", 1);
      if (eq == std::wstring::npos) continue;
      name = line.substr(1, eq - 1);
      ++eq;
    } else {
      continue;
    }
    data = line.substr(eq + 1);
    std::wstring unescaped;
    for (size_t i = 0; i < name.size(); ++i) unescaped += (name[i] == L'\\' && i + 1 < name.size()) ? name[++i] : name[i];
    name = unescaped;
    if (data.size() >= 2 && data[0] == L'"') {
      std::wstring s;
      for (size_t i = 1; i + 1 < data.size(); ++i) s += (data[i] == L'\\' && i + 2 < data.size()) ? data[++i] : data[i];
      data = L"sz:" + s;
    }
    values[current + L"|" + name] = data;
  }
  return values;
}

const wchar_t* const kRoots[] = {
    L"Software\\Classes\\Tessaro.PDF",
    L"Software\\Classes\\Applications\\Tessaro.exe",
    L"Software\\Tessaro",
    L"Software\\Classes\\.pdf\\OpenWithProgids",
    L"Software\\RegisteredApplications",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaro",
};

std::map<std::wstring, std::wstring> ExportAll() {
  std::map<std::wstring, std::wstring> all;
  for (const wchar_t* root : kRoots) {
    auto part = Export(root);
    all.insert(part.begin(), part.end());
  }
  return all;
}

std::wstring Expected(const RegistryValue& v) {
  if (v.type == REG_DWORD) {
    wchar_t hex[16];
    swprintf(hex, 16, L"dword:%08x", static_cast<unsigned>(v.number));
    return hex;
  }
  return L"sz:" + v.text;
}

void RemoveTree(const std::wstring& folder) {
  std::wstring from = folder;
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&op);
}

const wchar_t kToasts[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\ApplicationAssociationToasts";

}  // namespace

TEST(InstallProgram, InstallThenUninstall) {
  const std::wstring built = ProgramFolder() + L"\\Tessaro.exe";
  std::wstring programs = Known(FOLDERID_UserProgramFiles);
  if (programs.empty()) programs = Known(FOLDERID_LocalAppData) + L"\\Programs";  // Wine lacks the known folder
  const std::wstring dir = programs + L"\\Tessaro";
  const std::wstring installed = dir + L"\\Tessaro.exe";
  const std::wstring startLink = Known(FOLDERID_Programs) + L"\\Tessaro.lnk";
  const std::wstring desktopLink = Known(FOLDERID_Desktop) + L"\\Tessaro.lnk";
  const std::wstring local = Known(FOLDERID_LocalAppData) + L"\\Tessaro";
  const std::wstring roaming = Known(FOLDERID_RoamingAppData) + L"\\Tessaro";
  ASSERT_TRUE(FileExists(built));
  RemoveTree(dir);  // left by an earlier run
  RemoveTree(local + L"\\update");
  // Wine 8 has no timeout.exe, which the self-removal command waits with.
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring timeout = std::wstring(system) + L"\\timeout.exe";
  if (!FileExists(timeout)) {
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\timeout_standin.exe").c_str(), timeout.c_str(), TRUE));
  }

  // The dry run writes the program's own path and version beside it and installs nothing.
  const std::wstring dry = ProgramFolder() + L"\\install-dryrun.txt";
  DeleteFileW(dry.c_str());
  EXPECT_EQ(RunToEnd(built, L"--install --dry-run"), 0u);
  std::string dryText;
  ASSERT_TRUE(ReadTestFile(dry, dryText));
  EXPECT_EQ(dryText, ToUtf8(built) + "\n0.1.0\n");
  EXPECT_FALSE(FileExists(installed));
  DeleteFileW(dry.c_str());

  EXPECT_EQ(RunToEnd(built, L"--install --quiet"), 0u);
  ASSERT_TRUE(FileExists(installed));
  EXPECT_TRUE(FileExists(dir + L"\\pdfium.dll"));
  EXPECT_TRUE(FileExists(startLink));

  WIN32_FILE_ATTRIBUTE_DATA fa{};
  ASSERT_TRUE(GetFileAttributesExW(installed.c_str(), GetFileExInfoStandard, &fa));
  std::vector<RegistryValue> table = BuildRegistryTable(installed, true, fa.nFileSizeLow);
  ASSERT_EQ(table.size(), 22u);
  std::map<std::wstring, std::wstring> values = ExportAll();
  for (const RegistryValue& v : table) EXPECT_EQ(values[v.key + L"|" + v.name], Expected(v)) << v.key << L" " << v.name;
  EXPECT_EQ(values[L"Software\\Classes\\Tessaro.PDF\\shell\\open\\command|"], L"sz:\"" + installed + L"\" \"%1\"");
  EXPECT_EQ(values[L"Software\\Tessaro\\Capabilities|ApplicationDescription"],
            L"sz:看 PDF，合并、拆分、压缩、转图片。免费、不联网、没有广告");

  // Installing from the installed copy copies nothing and succeeds.
  EXPECT_EQ(RunToEnd(installed, L"--install --quiet"), 0u);

  // A verified installer waits in the update folder; the installed copy's window starts it
  // when it closes. While that window is open, it blocks the uninstall.
  const std::wstring update = local + L"\\update";
  const std::wstring setup = update + L"\\TessaroSetup-0.2.0.exe";
  SHCreateDirectoryExW(nullptr, update.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\setup_standin.exe").c_str(), setup.c_str(), FALSE));
  std::string setupBytes;
  ASSERT_TRUE(ReadTestFile(setup, setupBytes));
  ASSERT_TRUE(WriteTestFile(update + L"\\pending.txt", "0.2.0\nTessaroSetup-0.2.0.exe\n" +
                                                           std::to_string(setupBytes.size()) + "\n" +
                                                           Sha256HexOf(setupBytes) + "\n"));
  HANDLE window = Start(installed, L"");
  ASSERT_NE(window, nullptr);
  HWND main = FindMainWindow(GetProcessId(window));
  ASSERT_NE(main, nullptr);
  HANDLE blocked = Start(installed, L"--uninstall");
  ASSERT_NE(blocked, nullptr);
  EXPECT_EQ(AnswerBox(blocked, IDOK), L"Tessaro 还开着。先把它的窗口都关掉，再卸载。");
  EXPECT_EQ(Finish(blocked), 0u);
  // Another copy of the program, started with --uninstall while the installed copy runs, is
  // blocked as well (were it asked to confirm, the answer would cancel).
  HANDLE blockedFromCopy = Start(built, L"--uninstall");
  ASSERT_NE(blockedFromCopy, nullptr);
  EXPECT_EQ(AnswerBox(blockedFromCopy, IDCANCEL), L"Tessaro 还开着。先把它的窗口都关掉，再卸载。");
  EXPECT_EQ(Finish(blockedFromCopy), 0u);
  EXPECT_TRUE(FileExists(installed));
  EXPECT_TRUE(FileExists(startLink));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(Finish(window), 0u);
  std::string launched;
  WaitUntil([&] { return ReadTestFile(update + L"\\launched.txt", launched); });
  EXPECT_EQ(launched, "\"" + ToUtf8(setup) + "\" --quiet --update");
  std::string attempts;
  EXPECT_TRUE(ReadTestFile(update + L"\\attempts.txt", attempts));
  EXPECT_EQ(attempts, "0.2.0\n1\n");

  // Cancelling changes nothing.
  HANDLE cancelled = Start(installed, L"--uninstall");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_EQ(AnswerBox(cancelled, IDCANCEL), L"确定卸载 Tessaro 吗？\n（你的 PDF 文件不会受影响）");
  EXPECT_EQ(Finish(cancelled), 0u);
  EXPECT_EQ(ExportAll().size(), values.size());

  // Uninstall removes the values, the shortcuts, the data folders and, after the program
  // ended, the install folder; unrelated values stay.
  CopyFileW(startLink.c_str(), desktopLink.c_str(), FALSE);
  SHCreateDirectoryExW(nullptr, (local + L"\\update").c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(local + L"\\update\\checked.txt", "1\n"));
  SHCreateDirectoryExW(nullptr, roaming.c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(roaming + L"\\settings.ini", "[update]\nauto=1\n"));
  for (const wchar_t* name : {L"Tessaro.PDF_.pdf", L"Applications\\Tessaro.exe_.pdf", L"Other.PDF_.pdf"}) {
    DWORD one = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kToasts, name, REG_DWORD, &one, sizeof(one)), ERROR_SUCCESS);
  }
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", L"Other", REG_SZ, L"x", 4),
            ERROR_SUCCESS);
  HANDLE un = Start(installed, L"--uninstall");
  ASSERT_NE(un, nullptr);
  EXPECT_EQ(AnswerBox(un, IDOK), L"确定卸载 Tessaro 吗？\n（你的 PDF 文件不会受影响）");
  EXPECT_EQ(AnswerBox(un, IDOK), L"已经卸载。");
  EXPECT_EQ(Finish(un), 0u);

  std::map<std::wstring, std::wstring> after = ExportAll();
  for (const RegistryValue& v : table) EXPECT_EQ(after.count(v.key + L"|" + v.name), 0u) << v.key << L" " << v.name;
  EXPECT_EQ(after[L"Software\\RegisteredApplications|Other"], L"sz:x");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tessaro", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, kToasts, L"Tessaro.PDF_.pdf", RRF_RT_ANY, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, kToasts, L"Applications\\Tessaro.exe_.pdf", RRF_RT_ANY, nullptr, nullptr,
                         &size),
            ERROR_SUCCESS);
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kToasts, L"Other.PDF_.pdf", RRF_RT_ANY, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kToasts, L"Other.PDF_.pdf");
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", L"Other");
  EXPECT_FALSE(FileExists(startLink));
  EXPECT_FALSE(FileExists(desktopLink));
  EXPECT_FALSE(FileExists(local));
  EXPECT_FALSE(FileExists(roaming));
  // The removal starts 2 s after the program ended and tries again each second for half a minute
  // while the program file is still locked; on a loaded machine each try can take seconds of its own.
  WaitUntil([&] { return !FileExists(dir); }, 3 * kStateWaitMs);
  EXPECT_FALSE(FileExists(dir));
}
