// A shell shortcut to the program, as the installer and the setup program make them.
#pragma once

#include <string>

// Writes a shortcut at linkPath to targetPath (its icon and working folder the target's). False
// when either path is empty or the shell cannot write it. COM must be initialised.
bool CreateShortcut(const std::wstring& linkPath, const std::wstring& targetPath);
