// The command-line modes that run without a window and end the process with their exit code:
// the update-test harness, self-test, install, uninstall and set-default.
#pragma once

#include <string>
#include <vector>

#include "install/Update.h"
#include "shell/CommandLine.h"

// The services the modes call; tests replace them.
struct ModeCalls {
  void (*startWorker)();
  void (*stopWorker)();
  int (*runSelfTest)(const std::wstring& folder);
  int (*writeInstallDryRun)();
  bool (*installSelf)(bool quiet);
  int (*uninstallSelf)();
  void (*setAsDefaultPdfApp)();
  int (*checkOnce)(const Ctx& ctx, std::wstring& detail, bool force);
  int (*tidyUpdatesAtStartup)(const Ctx& ctx, std::wstring& detail);
  bool (*prepareInstallOnExit)(const Ctx& ctx, std::wstring& setupPath, std::wstring& detail);
  bool (*writeFileAtomic)(const std::wstring& path, const std::string& bytes);
};

ModeCalls DefaultModeCalls();

// Exit code of a window-less mode (not StartMode::Window).
int RunStartMode(const StartCommand& cmd, const std::vector<std::wstring>& argv, const ModeCalls& calls);

// The parsed arguments of --updatetest; exitCode 2 when they are bad.
struct UpdateTestArgs {
  int exitCode = 0;
  std::wstring mode;
  std::wstring folder;   // trailing separators removed
  Ctx ctx;               // folder, version and base URL filled in
};

// argv: the whole command line, program path first.
UpdateTestArgs ParseUpdateTestArgs(const std::vector<std::wstring>& argv);

// Runs the harness and writes folder\result.txt; 0 written, 1 not written, 2 bad arguments.
int RunUpdateTest(const std::vector<std::wstring>& argv, const ModeCalls& calls);

// Names written for CheckOnce results 0..12 and for start-up results 0..3 ("" when out of range).
std::wstring CheckResultName(int result);
std::wstring StartupResultName(int result);
