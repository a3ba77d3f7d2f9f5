// Self-test and the script commands beyond the window's own.
#pragma once

#include <string>

// Runs the self-test over the folder's fixtures; 1 when a check failed or its report could not be
// written whole, else 0.
int RunSelfTest(const std::wstring& folder);
// Plays one script command other than "wait", "shot", "size" and "quit".
void RunScriptCommand(const std::wstring& verb, const std::wstring& argument);
// A job or page operation runs, or files asked to open have not reached the view yet: the
// script's "idle" waits while this is true.
bool ScriptWorkUnderWay();
// Plays one word of the script verb "cmd".
void RunScriptCmdWord(const std::wstring& word);
