/*
 * Splits the process's command line and runs either the quiet update or the window. Bad arguments
 * stop only a quiet run; the window opens regardless.
 */
#include "setup/SetupStart.h"

#include "setup/QuietUpdate.h"
#include "setup/SetupGlobals.h"
#include "setup/SetupRules.h"
#include "setup/SetupWindow.h"

int SetupWinMain(HINSTANCE instance) {
  std::vector<std::wstring> argv = SplitCommandLine(GetCommandLineW());
  SetupArgs args;
  if (!argv.empty()) args = ParseSetupArgs(std::vector<std::wstring>(argv.begin() + 1, argv.end()));
  gSetup.targetOverride = args.target;
  if (args.quiet) {
    int result = args.bad ? kSetupBadArgument : RunQuietUpdate();
    // A run refused for bad arguments writes its result as well.
    if (args.update) WriteInstallResult(result);
    return result;
  }
  // An interactive install always goes to the user's program folder.
  gSetup.targetOverride.clear();
  RunSetupWindow(instance);
  return kSetupDone;
}
