// Helpers of the setup program's tests: folders, files and the programs they start.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/ProgramRun.h"

// An empty folder under the temporary folder, named for the test and the process.
std::wstring FreshFolder(const std::wstring& name);
void RemoveFolder(const std::wstring& dir);

std::string ReadAll(const std::wstring& path);  // "<missing>" when it cannot be read
void WriteAll(const std::wstring& path, const std::string& bytes);
bool SameBytes(const std::wstring& a, const std::wstring& b);
bool Exists(const std::wstring& path);
// The names in a folder, sorted.
std::vector<std::wstring> Listing(const std::wstring& dir);

// Runs a command line to its end (at most `limitMs`); its exit code, or -2 when it cannot start
// (a start refused for a passing reason is tried again, StartCommandLine) or does not end in time
// (it is then ended). A program that started is never run again. `elapsedMs` receives the time it
// ran.
int RunToEnd(const std::wstring& commandLine, DWORD limitMs, DWORD* elapsedMs = nullptr);

// Full image path of a process.
std::wstring ProcessImage(HANDLE process);

// Empty when the built Tessaro.exe has its real install step (`--install --dry-run` writes
// "install-dryrun.txt" beside it); otherwise a line saying that the tests that run the install
// step need it. Used to explain such a test's failure.
std::string InstallStepMissing();
