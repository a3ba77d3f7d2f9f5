// Starting the real Tessaro.exe from a test, finding its main window and reading the screenshots
// its script writes.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/TestImages.h"

// The folder of the running test program (where Tessaro.exe is built too), without a slash.
std::wstring ProgramFolder();

// Starts the built Tessaro.exe with the arguments (quoted as the command line needs them) and
// closes the thread handle; the process handle in `pi` is the caller's. False when it cannot start.
bool StartProgram(const std::wstring& arguments, PROCESS_INFORMATION* pi);

// The visible main window ("NimbrelTessaro") of the process, waiting up to `waitMs` for it;
// null when none appeared.
HWND FindMainWindow(DWORD pid, DWORD waitMs = 10000);

// Waits up to `ms` for the file to appear, then a moment more for its writer to finish; false
// when it did not appear.
bool WaitForFile(const std::wstring& path, DWORD ms);

// A PNG file decoded to straight BGRA, width * 4 bytes a row: the tests' one picture reader.
using Png = TestPicture;
inline bool ReadPng(const std::wstring& path, Png* out) { return ReadTestPicture(path, out); }

// A mouse button event (MOUSEEVENTF_LEFTDOWN ...) and a key going down or up through the system's
// input, each followed by a pause for the program to take it.
void SendMouse(DWORD flags, DWORD pauseMs = 40);
void SendKey(WORD vk, bool up, DWORD pauseMs = 40);

// The keys pressed in order and released in reverse, through the system's input (to the
// foreground window), e.g. {VK_CONTROL, VK_SHIFT, 'S'}.
void PressKeyChord(std::initializer_list<WORD> keys);

// A visible system dialog window (class "#32770") of the process other than `except`, waiting up
// to `waitMs`; with a title given, only one with that title. Null when none appeared.
HWND FindProcessDialog(DWORD pid, HWND except, DWORD waitMs, const std::wstring& title = L"");

// The text of a dialog's static controls, joined by new lines (a message box's message).
std::wstring DialogStaticText(HWND dialog);
