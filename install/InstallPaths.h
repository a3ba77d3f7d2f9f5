// The folders and files of a per-user installation.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

// The shell's known folder, or empty when it cannot be had.
std::wstring GetKnownFolder(REFKNOWNFOLDERID id);
// The per-user programs folder: FOLDERID_UserProgramFiles, or, where the shell does not know
// that folder (older Wine), its documented default, local application data + "\Programs".
// Empty when neither can be had.
std::wstring GetUserProgramsFolder();
// Full path of the running program file (read into a buffer of 32768 characters); empty when
// it cannot be read completely.
std::wstring GetModulePath();
// The path up to its last backslash (the whole path when it has none).
std::wstring FolderOf(const std::wstring& path);

// The known folders install and uninstall work in. Install and uninstall refuse to run unless
// every one of them was read: an empty folder would turn "\Tessaro" into a path at the root of
// the current drive.
struct InstallFolders {
  std::wstring userPrograms;  // FOLDERID_UserProgramFiles
  std::wstring startMenu;     // FOLDERID_Programs
  std::wstring desktop;       // FOLDERID_Desktop
  std::wstring localData;     // FOLDERID_LocalAppData
  std::wstring roamingData;   // FOLDERID_RoamingAppData
};
bool ReadInstallFolders(InstallFolders& folders);
// True when every folder is an absolute path (drive letter or UNC) other than a drive root.
bool AllFoldersUsable(const InstallFolders& folders);

std::wstring InstallDirIn(const InstallFolders& f);        // user programs + "\Tessaro"
std::wstring InstalledExeIn(const InstallFolders& f);      // install folder + "\Tessaro.exe"
std::wstring StartMenuLinkIn(const InstallFolders& f);     // start menu + "\Tessaro.lnk"

// The same paths from the known folders read now (empty parts when a folder cannot be had).
std::wstring GetInstallDir();
std::wstring GetInstalledExePath();
std::wstring GetStartMenuLinkPath();

// Equal paths without regard to case.
bool SamePath(const std::wstring& a, const std::wstring& b);
