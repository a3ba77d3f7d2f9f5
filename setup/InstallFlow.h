// The install flow of the setup window's primary button.
#pragma once

#include <string>

// Asks every window of the program (class "NimbrelTessaro") to close, one after the other;
// false with a user text when one is still open after 5 seconds (it may be asking about
// unsaved changes).
bool CloseRunningCopies(std::wstring& error);


// Opens the installed program through the shell; errors are ignored.
void OpenInstalledProgram();

// Closes running copies, writes the program files, runs the install step, makes or removes the
// desktop shortcut, runs the default-app step when asked and opens the program when asked. Its
// outcome is the window's state.
void RunInteractiveInstall();
