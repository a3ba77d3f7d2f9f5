/*
 * Runs the start modes that need no window and returns the process exit code. RunStartMode picks
 * the service to call from the parsed StartCommand, while the update test reads the full argument
 * list again, program path included, through ParseUpdateTestArgs. Services are reached through the
 * ModeCalls table, and DefaultModeCalls fills it with the real functions.
 */
#include "shell/CommandLineModes.h"

#include <windows.h>
#include <shlobj.h>

#include "engine/Worker.h"
#include "install/Install.h"
#include "output/TextUtf8.h"
#include "selftest/SelfTest.h"

namespace {

// Gives the call the parameterless shape that ModeCalls stores.
void SetDefaultWithoutOwner() { SetAsDefaultPdfApp(nullptr); }

// Index of the element after the first one (from the program path on) equal to name, ignoring
// case; 0 when there is none.
size_t FindOptionValue(const std::vector<std::wstring>& argv, const wchar_t* name) {
  // Stops one short of the end, so an option without a following value counts as absent. A match
  // gives at least 1, which leaves 0 free to mean none.
  for (size_t i = 0; i + 1 < argv.size(); ++i)
    if (EqualsIgnoreCase(argv[i], name)) return i + 1;
  return 0;
}

}  // namespace

ModeCalls DefaultModeCalls() {
  // Filled by position, so this must follow the field order of ModeCalls. Some neighbours share a
  // type, such as startWorker and stopWorker, and swapping them would still compile.
  return ModeCalls{StartWorker,   StopWorker,         RunSelfTest,           WriteInstallDryRun,
                   InstallSelf,   UninstallSelf,      SetDefaultWithoutOwner, CheckOnce,
                   TidyUpdatesAtStartup, PrepareInstallOnExit, WriteFileAtomic};
}

std::wstring CheckResultName(int result) {
  static const wchar_t* const kNames[] = {L"throttled", L"neterror", L"notfound",    L"badmanifest", L"badsignature",
                                          L"badurl",    L"notnewer", L"gaveup",      L"alreadyhave", L"badsize",
                                          L"badhash",   L"downloaded", L"stopped"};
  return result >= 0 && result < 13 ? kNames[result] : L"";
}

std::wstring StartupResultName(int result) {
  static const wchar_t* const kNames[] = {L"nothing", L"updated", L"cleared", L"gaveup"};
  return result >= 0 && result < 4 ? kNames[result] : L"";
}

UpdateTestArgs ParseUpdateTestArgs(const std::vector<std::wstring>& argv) {
  UpdateTestArgs a;
  if (argv.size() < 4) {
    a.exitCode = 2;
    return a;
  }
  // Element 0 is the program path and 1 the --updatetest switch.
  a.mode = argv[2];
  a.folder = argv[3];
  while (!a.folder.empty() && (a.folder.back() == L'\\' || a.folder.back() == L'/')) a.folder.pop_back();
  // A folder made up of separators alone, such as "\", is empty by now and is refused.
  if (a.folder.empty()) {
    a.exitCode = 2;
    return a;
  }
  a.ctx.updateFolder = a.folder;
  a.ctx.currentVersion = L"0.1.0";
  if (size_t i = FindOptionValue(argv, L"--current"); i && !argv[i].empty()) a.ctx.currentVersion = argv[i];
  if (size_t i = FindOptionValue(argv, L"--port"); i && !argv[i].empty()) {
    // _wtoi gives 0 for text that does not start with a number, so the range check below refuses
    // that too.
    int port = _wtoi(argv[i].c_str());
    if (port < 1 || port > 65535) {
      a.exitCode = 2;
      return a;
    }
    a.ctx.baseUrl = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
  }
  return a;
}

int RunUpdateTest(const std::vector<std::wstring>& argv, const ModeCalls& calls) {
  UpdateTestArgs a = ParseUpdateTestArgs(argv);
  if (a.exitCode != 0) return a.exitCode;
  SHCreateDirectoryExW(nullptr, a.folder.c_str(), nullptr);
  std::wstring text, detail;
  if (EqualsIgnoreCase(a.mode, L"check")) {
    // Only the check needs --port; start-up and exit run without a base URL.
    if (a.ctx.baseUrl.empty()) return 2;
    // Background mode lasts until the matching END call on the same thread, so both must enclose
    // the check.
    SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
    int result = calls.checkOnce(a.ctx, detail, false);
    SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_END);
    text = CheckResultName(result) + L"\n" + detail;
  } else if (EqualsIgnoreCase(a.mode, L"startup")) {
    int result = calls.tidyUpdatesAtStartup(a.ctx, detail);
    text = StartupResultName(result) + L"\n" + detail;
  } else if (EqualsIgnoreCase(a.mode, L"exit")) {
    std::wstring setupPath;
    if (calls.prepareInstallOnExit(a.ctx, setupPath, detail))
      text = L"launch\n" + setupPath + L" --quiet --update\n" + detail;
    else
      text = L"none\n" + detail;
  } else {
    return 2;
  }
  text += L"\n";
  // A failed check is still exit code 0: the outcome is in the text, and the code only tells
  // whether the file was written.
  return calls.writeFileAtomic(a.folder + L"\\result.txt", ToUtf8(text)) ? 0 : 1;
}

int RunStartMode(const StartCommand& cmd, const std::vector<std::wstring>& argv, const ModeCalls& calls) {
  switch (cmd.mode) {
    case StartMode::UpdateTest:
      return RunUpdateTest(argv, calls);
    case StartMode::SelfTest: {
      // The worker runs for the whole self-test and is stopped before its code is returned.
      calls.startWorker();
      int code = calls.runSelfTest(cmd.selfTestFolder);
      calls.stopWorker();
      return code;
    }
    case StartMode::Install:
      if (cmd.dryRun) return calls.writeInstallDryRun();
      return calls.installSelf(cmd.quiet) ? 0 : 1;
    case StartMode::Uninstall:
      return calls.uninstallSelf();
    case StartMode::SetDefault:
      calls.setAsDefaultPdfApp();
      return 0;
    case StartMode::Window:
      break;
  }
  return 0;
}
