/*
 * Works out where the program and its shortcut belong and compares such paths. Install and
 * uninstall fill an InstallFolders once through ReadInstallFolders, which also validates it, and
 * derive their paths from that. The Get functions read the folders anew on each call and validate
 * nothing.
 */
#include "install/InstallPaths.h"

#include <vector>

std::wstring GetKnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) result = path;
  // Freed on failure too, as the shell requires; a null pointer is harmless here.
  CoTaskMemFree(path);
  return result;
}

std::wstring GetUserProgramsFolder() {
  std::wstring programs = GetKnownFolder(FOLDERID_UserProgramFiles);
  if (!programs.empty()) return programs;
  std::wstring local = GetKnownFolder(FOLDERID_LocalAppData);
  return local.empty() ? std::wstring() : local + L"\\Programs";
}

std::wstring GetModulePath() {
  std::vector<wchar_t> buffer(32768);
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result as large as the buffer means the path was cut off, and a cut path must not be used.
  if (n == 0 || n >= buffer.size()) return std::wstring();
  return std::wstring(buffer.data(), n);
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.rfind(L'\\');
  // "C:\A\b.exe" gives "C:\A", without the backslash.
  return slash == std::wstring::npos ? path : path.substr(0, slash);
}

bool ReadInstallFolders(InstallFolders& f) {
  f.userPrograms = GetUserProgramsFolder();
  f.startMenu = GetKnownFolder(FOLDERID_Programs);
  f.desktop = GetKnownFolder(FOLDERID_Desktop);
  f.localData = GetKnownFolder(FOLDERID_LocalAppData);
  f.roamingData = GetKnownFolder(FOLDERID_RoamingAppData);
  return AllFoldersUsable(f);
}

bool AllFoldersUsable(const InstallFolders& f) {
  for (const std::wstring* p : {&f.userPrograms, &f.startMenu, &f.desktop, &f.localData, &f.roamingData}) {
    const std::wstring& s = *p;
    // "C:\" has three characters and fails; "D:\P" passes.
    bool drive = s.size() > 3 && s[1] == L':' && s[2] == L'\\';
    bool unc = s.size() > 2 && s[0] == L'\\' && s[1] == L'\\';
    if (!drive && !unc) return false;
  }
  return true;
}

std::wstring InstallDirIn(const InstallFolders& f) { return f.userPrograms + L"\\Tessaro"; }
std::wstring InstalledExeIn(const InstallFolders& f) { return InstallDirIn(f) + L"\\Tessaro.exe"; }
std::wstring StartMenuLinkIn(const InstallFolders& f) { return f.startMenu + L"\\Tessaro.lnk"; }

std::wstring GetInstallDir() { return GetUserProgramsFolder() + L"\\Tessaro"; }
std::wstring GetInstalledExePath() { return GetInstallDir() + L"\\Tessaro.exe"; }
std::wstring GetStartMenuLinkPath() { return GetKnownFolder(FOLDERID_Programs) + L"\\Tessaro.lnk"; }

bool SamePath(const std::wstring& a, const std::wstring& b) {
  // Compares text only: a short 8.3 name or a link to the same file counts as different.
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}
