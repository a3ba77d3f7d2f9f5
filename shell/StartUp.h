// Start-up of the process, its command-line modes, the window program and its shutdown.
#pragma once

#include <windows.h>

#include "shell/CommandLine.h"

// The whole life of the process after the entry point; returns the exit code.
int RunTessaro(HINSTANCE instance, int showCommand);

// Starts making the window program's graphics device on a thread of its own: the slowest step of
// its start, begun before anything else the process sets up. StartWindowProgram takes the device
// (and starts making it itself when this was not called).
void StartMakingGraphicsDevice();

// The window program's start, after the command-line modes and before the message loop (DPI
// awareness, OLE and the UI factories are set up already): the window, its tab group, the worker
// and the open of the file arguments, the graphics device, title bar, settings, drop target,
// script timer or update service, and the window shown. 0 when the window runs, else the exit
// code to end with.
int StartWindowProgram(HINSTANCE instance, int showCommand, const StartCommand& cmd);

// After the message loop: the worker stopped, a staged update started, OLE left.
void EndWindowProgram();
