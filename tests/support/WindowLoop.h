// The program's own message loop run for a while inside a test process, and the CPU time a
// process has used: for tests that watch a window of their own idle.
#pragma once

#include <windows.h>

// Runs the program's message loop for ms milliseconds.
void RunLoopFor(UINT ms);

// Kernel and user time the process has used, in seconds.
double CpuSecondsOf(HANDLE process);
