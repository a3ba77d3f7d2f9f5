#include "setup/SetupPaths.h"

#include "setup/SetupGlobals.h"

namespace {

// FOLDERID_UserProgramFiles, or where the shell does not know that folder (older Wine) its
// documented default, local application data + "\Programs" — the folder the program itself
// installs into.
std::wstring UserProgramsFolder() {
  std::wstring programs = GetKnownFolder(FOLDERID_UserProgramFiles);
  if (!programs.empty()) return programs;
  std::wstring local = GetKnownFolder(FOLDERID_LocalAppData);
  return local.empty() ? std::wstring() : local + L"\\Programs";
}

}  // namespace

std::wstring GetKnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) result = path;
  CoTaskMemFree(path);
  return result;
}

std::wstring GetTargetDir() {
  if (!gSetup.targetOverride.empty()) return gSetup.targetOverride;
  // Without the programs folder there is no target: "\Tessaro" alone would be a folder at the
  // root of the current drive.
  std::wstring programs = UserProgramsFolder();
  return programs.empty() ? std::wstring() : programs + L"\\Tessaro";
}

std::wstring GetTargetExePath() {
  std::wstring dir = GetTargetDir();
  return dir.empty() ? std::wstring() : dir + L"\\Tessaro.exe";
}

std::wstring GetDesktopLinkPath() {
  std::wstring desktop = GetKnownFolder(FOLDERID_Desktop);
  return desktop.empty() ? std::wstring() : desktop + L"\\Tessaro.lnk";
}

std::wstring GetSetupProgramPath() {
  wchar_t path[1040];
  DWORD n = GetModuleFileNameW(nullptr, path, 1040);
  if (n == 0 || n >= 1040) return std::wstring();
  return std::wstring(path, n);
}
