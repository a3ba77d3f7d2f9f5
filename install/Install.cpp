/*
 * Copies the running program into the per-user program folder, registers it there, and later takes
 * all of that away again. Both directions read the known folders first and stop before any change
 * if one is unusable. Installing goes from files to registry to shortcut; uninstalling checks for
 * running copies, asks the user, then removes registry entries, shortcuts, data folders and
 * finally the program folder. A running program cannot delete its own file, so that last step is
 * handed to a hidden cmd.exe that outlives this process.
 */
#include "install/Install.h"
#include "install/Shortcut.h"

#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <vector>

#include "install/InstallPaths.h"
#include "install/PdfRegistration.h"
#include "install/Update.h"
#include "output/TextUtf8.h"
#include "shell/Translate.h"

namespace {

const wchar_t kFoldersUnreadable[] = L"读不到 Windows 的用户文件夹，什么都没有改动。";

void Message(const wchar_t* text, UINT icon) { MessageBoxW(nullptr, Translate(text).c_str(), L"Tessaro", icon); }

// Deletes a folder and everything in it through the shell, silently.
void DeleteFolderTree(const std::wstring& folder) {
  std::wstring from = folder;
  from.push_back(L'\0');  // the list ends with a second NUL (the string's own)
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // Without FOF_ALLOWUNDO the files are deleted for good and do not go to the recycle bin.
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  SHFileOperationW(&op);
}

}  // namespace

bool IsRunningInstalledCopy() {
  std::wstring self = GetModulePath();
  std::wstring programs = GetUserProgramsFolder();
  // The empty checks matter: an empty programs folder would leave "\Tessaro\Tessaro.exe", a path
  // on the current drive.
  return !self.empty() && !programs.empty() && SamePath(self, programs + L"\\Tessaro\\Tessaro.exe");
}

bool IsProgramFileRunning(const std::wstring& path) {
  if (path.empty()) return false;
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
  // name.
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  DWORD me = GetCurrentProcessId();
  bool found = false;
  std::vector<wchar_t> image(32768);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    // The snapshot holds only file names, so this cheap test picks the candidates whose full path
    // is worth asking for.
    if (entry.th32ProcessID == me || CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL)
      continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    // A process that cannot be opened is passed over and so counts as not running.
    if (!process) continue;
    // The call overwrites size with the length it returned, so it has to be set again for each
    // process.
    DWORD size = static_cast<DWORD>(image.size());
    if (QueryFullProcessImageNameW(process, 0, image.data(), &size) && SamePath(std::wstring(image.data(), size), path))
      found = true;
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

bool IsOtherInstanceRunning() { return IsProgramFileRunning(GetModulePath()); }

bool InstallSelf(bool quiet) {
  InstallFolders f;
  if (!ReadInstallFolders(f)) {
    if (!quiet) Message(kFoldersUnreadable, MB_ICONWARNING);
    return false;
  }
  std::wstring dir = InstallDirIn(f), installed = InstalledExeIn(f), self = GetModulePath();
  if (self.empty()) {
    if (!quiet) Message(L"复制程序文件没成功。如果 Tessaro 已经开着，先把它关掉再试。", MB_ICONWARNING);
    return false;
  }
  // The result is not looked at, because an already existing folder also reports an error; a
  // folder that is really absent makes the program copy below fail.
  SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
  // When the installed copy runs this itself there is nothing to copy, yet registration and
  // shortcut are still renewed.
  if (!SamePath(self, installed)) {
    CopyFileW((FolderOf(self) + L"\\pdfium.dll").c_str(), (dir + L"\\pdfium.dll").c_str(), FALSE);
    if (!CopyFileW(self.c_str(), installed.c_str(), FALSE)) {
      if (!quiet) Message(L"复制程序文件没成功。如果 Tessaro 已经开着，先把它关掉再试。", MB_ICONWARNING);
      return false;
    }
  }
  // Comes after the copy because RegisterPdfHandler reads the size of the installed file.
  if (!RegisterPdfHandler(installed)) {
    if (!quiet) Message(L"写注册表没成功。", MB_ICONWARNING);
    return false;
  }
  // A shortcut that cannot be made does not turn the install into a failure.
  CreateShortcut(StartMenuLinkIn(f), installed);
  return true;
}

int WriteInstallDryRun() {
  std::wstring self = GetModulePath();
  if (self.empty()) return 1;
  std::string bytes = ToUtf8(self + L"\n" + kProgramVersion + L"\n");
  std::wstring path = FolderOf(self) + L"\\install-dryrun.txt";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok ? 0 : 1;
}

bool BuildSelfRemovalCommand(const std::wstring& installDir, std::wstring& commandLine) {
  commandLine.clear();
  // More than three characters are required so that a bare drive root such as "C:\" is refused.
  bool drive = installDir.size() > 3 && installDir[1] == L':' && installDir[2] == L'\\';
  bool unc = installDir.size() > 2 && installDir[0] == L'\\' && installDir[1] == L'\\';
  if (!drive && !unc) return false;
  if (installDir.find_first_of(L"%!\"") != std::wstring::npos) return false;
  // Two seconds as before, then again each second while the folder is still there (the program
  // file stays locked until this process has ended, which can take longer on a busy machine), for
  // half a minute at most.
  const std::wstring quoted = L"\"" + installDir + L"\"";
  // The loop variable is %l with one percent sign, as cmd.exe wants it on a command line; a batch
  // file would need two. The worst case is 2 + 30 x 1 seconds of waiting, and "exit" ends the loop
  // as soon as the folder is gone.
  commandLine = L"cmd.exe /c timeout /t 2 /nobreak >nul & for /l %i in (1,1,30) do (rmdir /s /q " + quoted +
                L" 2>nul & if exist " + quoted + L" (timeout /t 1 /nobreak >nul) else exit)";
  return true;
}

int UninstallSelf() {
  InstallFolders f;
  if (!ReadInstallFolders(f)) {
    Message(kFoldersUnreadable, MB_ICONWARNING);
    return 0;
  }
  // The installed copy blocks the uninstall whichever copy runs it, as does another process of
  // this program file.
  if (IsOtherInstanceRunning() || IsProgramFileRunning(InstalledExeIn(f))) {
    Message(L"Tessaro 还开着。先把它的窗口都关掉，再卸载。", MB_ICONINFORMATION);
    return 0;
  }
  if (MessageBoxW(nullptr, Translate(L"确定卸载 Tessaro 吗？\n（你的 PDF 文件不会受影响）").c_str(), L"Tessaro",
                  MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return 0;
  // Nothing is changed before this point, so cancelling or a running copy leaves the installation
  // whole.
  UnregisterPdfHandler();
  DeleteFileW(StartMenuLinkIn(f).c_str());
  DeleteFileW((f.desktop + L"\\Tessaro.lnk").c_str());
  // This is the data folder directly under local application data, distinct from the program
  // folder, which by default lies below "Programs".
  DeleteFolderTree(f.localData + L"\\Tessaro");
  DeleteFolderTree(f.roamingData + L"\\Tessaro");
  std::wstring dir = InstallDirIn(f), command;
  bool removedLater = false;
  // Only the installed copy has to remove itself afterwards; any other copy can delete the
  // installed files directly below.
  if (SamePath(GetModulePath(), InstalledExeIn(f)) && BuildSelfRemovalCommand(dir, command)) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // The command runs from the system folder: a command whose working folder is the one it
    // removes could never remove it.
    wchar_t system[MAX_PATH] = {};
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    const wchar_t* from = systemLength > 0 && systemLength < MAX_PATH ? system : nullptr;
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, from, &si, &pi)) {
      // Closing the handles does not end the command; it goes on after this process exits.
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      removedLater = true;
    }
  }
  if (!removedLater) {
    // What this process can delete now; the running program file itself stays when it is this one.
    DeleteFileW(InstalledExeIn(f).c_str());
    DeleteFileW((dir + L"\\pdfium.dll").c_str());
    // Removes the folder only when it is empty, so a file of unknown origin keeps it in place.
    RemoveDirectoryW(dir.c_str());
  }
  Message(L"已经卸载。", MB_ICONINFORMATION);
  return 0;
}
