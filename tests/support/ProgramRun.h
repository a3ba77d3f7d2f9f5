// Starting the real Tessaro.exe from a test and finding its main window.
#pragma once

#include <windows.h>

#include <string>

// The folder of the running test program (where Tessaro.exe is built too), without a slash.
std::wstring ProgramFolder();

// The visible main window ("NimbrelTessaro") of the process, waiting up to `waitMs` for it;
// null when none appeared.
HWND FindMainWindow(DWORD pid, DWORD waitMs = 10000);
