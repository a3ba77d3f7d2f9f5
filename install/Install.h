// Per-user install, uninstall and registration as the command line and the menu reach them.
#pragma once

#include <windows.h>

#include <string>

// The running program is the installed copy.
bool IsRunningInstalledCopy();
// Install step of --install: copies the program and pdfium.dll into the per-user program
// folder, registers it and makes the Start-menu shortcut; true on success; messages unless quiet.
bool InstallSelf(bool quiet);
// Writes "install-dryrun.txt" beside the program; 0 when written completely, 1 otherwise.
int WriteInstallDryRun();
// Uninstall of --uninstall, with its confirmation and messages; always 0.
int UninstallSelf();
// Leads the user to the system's choice of the default PDF app; true only when the user's
// choice for .pdf is now this program (never known on Windows 11).
bool SetAsDefaultPdfApp(HWND owner);
// Another process runs this very program file.
bool IsOtherInstanceRunning();
// Another process than this one runs the program file at path (compared without regard to case).
bool IsProgramFileRunning(const std::wstring& path);

// The command that removes the install folder once this process has ended: it tries two seconds
// after the start, then every second while the folder is still there, for half a minute at most. False when
// the folder is not a plain absolute path or holds a character cmd.exe would expand or end a
// quoted word with (% ! "), so no command is ever built from such a path.
bool BuildSelfRemovalCommand(const std::wstring& installDir, std::wstring& commandLine);
