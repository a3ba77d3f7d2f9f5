// Where the setup program writes the program. The known folders come from the program's own
// install paths (install/InstallPaths.h), so the setup writes where the program installs itself.
#pragma once

#include <windows.h>

#include <string>

// The --target folder when one was given (quiet mode), else the per-user programs folder +
// "\Tessaro", the folder the program installs itself into; empty when the shell gives neither.
std::wstring GetTargetDir();
// Target folder + "\Tessaro.exe" and the desktop + "\Tessaro.lnk"; empty without their folder.
std::wstring GetTargetExePath();
std::wstring GetDesktopLinkPath();
// The path of the setup program itself; empty when it does not fit 1040 characters.
std::wstring GetSetupProgramPath();
