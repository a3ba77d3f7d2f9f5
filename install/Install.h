// Per-user install, uninstall and registration as the command line reaches them.
#pragma once

#include <windows.h>

// The running program is the installed copy.
bool IsRunningInstalledCopy();
// Install step of --install; true on success; messages unless quiet.
bool InstallSelf(bool quiet);
// Writes "install-dryrun.txt" beside the program; 0 when written completely, 1 otherwise.
int WriteInstallDryRun();
// Uninstall of --uninstall; always 0.
int UninstallSelf();
// Lets the user make the program the default PDF application; true when the user's choice for
// .pdf is this program afterwards.
bool SetAsDefaultPdfApp(HWND owner);
// Another copy of this very program is running.
bool IsOtherInstanceRunning();
