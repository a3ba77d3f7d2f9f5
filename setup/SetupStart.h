// Entry of the setup program: the command line decides between the quiet run and the window.
#pragma once

#include <windows.h>

// Returns the process exit code.
int SetupWinMain(HINSTANCE instance);
