// Start-up of the process, its command-line modes, the window program and its shutdown.
#pragma once

#include <windows.h>

// The whole life of the process after the entry point; returns the exit code.
int RunTessaro(HINSTANCE instance, int showCommand);
