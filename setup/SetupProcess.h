// Processes the setup program starts, waits for or finds, and the message pumping of its waits.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Starts the command line and waits for it without a time limit while dispatching the thread's
// window messages; its exit code, or 0xFFFFFFFF when it cannot be started or its code read.
DWORD RunProcessAndWait(const std::wstring& commandLine);

// Starts the command line hidden and without a console, waits up to `limitMs`; its exit code
// when it ended in time, else 0xFFFFFFFF (a process still running is left running).
DWORD RunHiddenWithTimeLimit(const std::wstring& commandLine, DWORD limitMs);

// Dispatches the thread's window messages for `ms` milliseconds.
void PumpMessagesFor(DWORD ms);

// Handles (synchronize and limited query) of the other processes running the target program
// file; the caller closes them.
std::vector<HANDLE> FindRunningInstalledCopies();
