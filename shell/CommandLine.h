// The program's command line: which mode runs, the script, the tab-group target and the paths.
#pragma once

#include <string>
#include <vector>

enum class StartMode { Window, UpdateTest, SelfTest, Install, Uninstall, SetDefault };

struct StartCommand {
  StartMode mode = StartMode::Window;
  std::wstring selfTestFolder;            // --selftest folder
  bool quiet = false;                     // --install: "--quiet" anywhere
  bool dryRun = false;                    // --install: "--dry-run" anywhere
  std::vector<std::wstring> script;       // --script commands, empty pieces dropped
  unsigned long long tabOf = 0;           // --tab-of window handle, 0 for none
  bool joinFrontmost = false;             // no --tab-of, no script, and paths to open
  std::vector<std::wstring> paths;        // everything else, in order
};

// The process command line split by the system's rules, program path included.
std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine);

// args: the command line without the program path.
StartCommand ParseStartCommand(const std::vector<std::wstring>& args);

// The --script text split at every ';' without trimming; empty pieces are dropped.
std::vector<std::wstring> SplitScript(const std::wstring& text);

// Leading decimal digits as an unsigned 64-bit number (reading stops at the first non-digit).
unsigned long long ParseDecimalHandle(const std::wstring& text);

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b);
