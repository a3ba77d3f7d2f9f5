#include "setup/SetupPaths.h"

#include "install/InstallPaths.h"
#include "setup/SetupGlobals.h"

std::wstring GetTargetDir() {
  if (!gSetup.targetOverride.empty()) return gSetup.targetOverride;
  // Without the programs folder there is no target: "\Tessaro" alone would be a folder at the
  // root of the current drive.
  std::wstring programs = GetUserProgramsFolder();  // the folder the program installs itself into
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
