// The quiet run of the setup program (--quiet, and --update when the program updates itself).
#pragma once

#include <string>

// Waits for running copies of the installed program, writes the program files and runs the
// install step; an exit code of SetupExitCode.
int RunQuietUpdate();

// Writes the code into "install-result.txt" beside the setup program; errors are ignored.
void WriteInstallResult(int code);
