/*
 * Gives the tests scratch folders, whole-file reads and comparisons, and program runs under a time
 * limit. Failed reads, listings and runs come back as values (a marker text, an empty list, -2),
 * while errors in making, deleting or writing pass silently. InstallStepMissing combines these
 * helpers to try the built program in a folder of its own.
 */
#include "SetupTestSupport.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "support/ProgramRun.h"

// Within one process the same name gives the same path, so a second call empties the folder the
// first one returned.
std::wstring FreshFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring dir = std::wstring(temp) + L"tessaro-setup-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
  RemoveFolder(dir);
  SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
  return dir;
}

void RemoveFolder(const std::wstring& dir) {
  // SHFileOperationW takes a list of paths ended by two nulls: this one and the one c_str() adds.
  // With a single null it would read on past the path.
  std::wstring from = dir + L'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&op);
}

std::string ReadAll(const std::wstring& path) {
  // Full sharing lets a file be read while another process has it open, such as the pdfium.dll of
  // a running copy.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  std::string s(static_cast<size_t>(size.QuadPart), '\0');
  DWORD n = 0;
  if (!s.empty()) ReadFile(f, s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
  CloseHandle(f);
  s.resize(n);
  return s;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
}

bool SameBytes(const std::wstring& a, const std::wstring& b) {
  std::string x = ReadAll(a);
  // Without the first check two unreadable files would compare equal.
  return x != "<missing>" && x == ReadAll(b);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> Listing(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) names.push_back(d.cFileName);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  // Sorted by character code, so capitals come first: Tessaro.exe stands before install-dryrun.txt
  // in expected lists.
  std::sort(names.begin(), names.end());
  return names;
}

int RunToEnd(const std::wstring& commandLine, DWORD limitMs, DWORD* elapsedMs) {
  PROCESS_INFORMATION pi{};
  if (!StartCommandLine(commandLine, &pi)) return -2;
  // Taken after the start, so time spent in StartCommandLine is not counted.
  const ULONGLONG start = GetTickCount64();
  int result = -2;
  if (WaitForSingleObject(pi.hProcess, limitMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result = static_cast<int>(code);
  } else {
    TerminateProcess(pi.hProcess, 99);
  }
  if (elapsedMs) *elapsedMs = static_cast<DWORD>(GetTickCount64() - start);
  CloseHandle(pi.hProcess);
  return result;
}

std::wstring ProcessImage(HANDLE process) {
  wchar_t image[1040];
  DWORD size = 1040;
  return QueryFullProcessImageNameW(process, 0, image, &size) ? std::wstring(image, size) : std::wstring();
}

std::string InstallStepMissing() {
  std::wstring dir = FreshFolder(L"install-probe");
  std::wstring built = ProgramFolder() + L"\\Tessaro.exe";
  CopyFileW(built.c_str(), (dir + L"\\Tessaro.exe").c_str(), FALSE);
  int code = RunToEnd(L"\"" + dir + L"\\Tessaro.exe\" --install --quiet --dry-run", 60000);
  // Exit code 0 alone does not prove the step ran; the file must also have appeared in the fresh
  // folder.
  bool real = code == 0 && Exists(dir + L"\\install-dryrun.txt");
  RemoveFolder(dir);
  return real ? std::string()
              : "the built Tessaro.exe has no install step yet (--install --dry-run did not write "
                "install-dryrun.txt): this test needs the program's install modes";
}
