// The setup program's decisions that need no system: its command line, the text of its result
// file and the command lines it starts the installed program with.
#pragma once

#include <string>
#include <vector>

// Exit codes of a quiet run.
enum SetupExitCode : int {
  kSetupDone = 0,         // also every interactive run
  kSetupBadArgument = 1,
  kSetupStillRunning = 2,  // copies of the installed program did not end in time
  kSetupNotWritten = 3,    // the program files could not be written
  kSetupInstallFailed = 4  // the install step did not start, hung or failed
};

struct SetupArgs {
  bool quiet = false;
  bool update = false;
  bool bad = false;
  std::wstring target;  // empty unless --target named a folder; trailing separators removed
};

// `args` holds the arguments after the program's own name. Options are compared without regard
// to case; "--target" takes the next argument (the last one given wins); anything else, a
// final "--target" and a target folder holding a double quote are bad arguments.
SetupArgs ParseSetupArgs(const std::vector<std::wstring>& args);

// Splits a whole command line as the system does; the first element is the program. Empty when
// the line cannot be split.
std::vector<std::wstring> SplitCommandLine(const wchar_t* line);

// The text of "install-result.txt": the code in decimal and a line feed.
std::string InstallResultText(int code);

// A path that can stand inside double quotes on a command line: not empty, no double quote.
bool IsQuotablePath(const std::wstring& path);

// The installed program's install step: the program in double quotes, " --install --quiet" and,
// for a test folder, " --dry-run". Empty when the path cannot be quoted.
std::wstring InstallStepCommandLine(const std::wstring& exe, bool dryRun);

// The installed program's default-app step: the program in double quotes and " --set-default".
// Empty when the path cannot be quoted.
std::wstring SetDefaultCommandLine(const std::wstring& exe);
