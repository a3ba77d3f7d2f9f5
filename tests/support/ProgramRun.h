// Starting the real Tessaro.exe from a test, finding its main window and reading the screenshots
// its script writes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The folder of the running test program (where Tessaro.exe is built too), without a slash.
std::wstring ProgramFolder();

// The visible main window ("NimbrelTessaro") of the process, waiting up to `waitMs` for it;
// null when none appeared.
HWND FindMainWindow(DWORD pid, DWORD waitMs = 10000);

// A PNG file decoded to straight BGRA, width * 4 bytes a row.
struct Png {
  UINT width = 0, height = 0;
  std::vector<BYTE> bgra;
};

// Decodes the file (COM must be initialised on the calling thread); false when it cannot.
bool ReadPng(const std::wstring& path, Png* out);
