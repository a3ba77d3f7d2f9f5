// Where the programs take their DLLs from, and what happens when a system DLL that is loaded on
// first use does not load.
#pragma once

#include <windows.h>
#include <delayimp.h>

// Limits the DLL search to System32 (the program's own folder is never looked in; pdfium.dll is
// loaded by its full path) and installs RetryFailedDllLoad as the delay-load failure hook. Called
// first thing in each program, before any delay-loaded DLL is used.
void LimitDllSearchToSystem();

// The attempts made again at loading a delay-loaded system DLL whose first load failed, and the
// pause before the first of them (doubled before each next one).
constexpr int kDllLoadRetries = 3;
constexpr DWORD kDllLoadRetryPauseMs = 25;

// The delay-load failure hook. For a DLL whose load failed (dliFailLoadLib) it tries the load again
// from System32 up to kDllLoadRetries times and hands back the module once one loads; a failed load
// under Wine can succeed a moment later, when threads of the process load DLLs at the same time.
// Every failure is written to the standard error as one line (the DLL, the error, and the attempt
// that loaded it if one did). Null for anything else or when no attempt loaded it: the helper then
// raises its exception as without the hook.
FARPROC WINAPI RetryFailedDllLoad(unsigned reason, PDelayLoadInfo info);
