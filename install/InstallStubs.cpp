// Placeholders until install and uninstall land: nothing is installed or registered, and the
// install steps report failure; asked from the menu, the default-app step says it is not
// available yet.
#include "install/Install.h"

#include "shell/Toast.h"

bool IsRunningInstalledCopy() { return false; }
bool InstallSelf(bool) { return false; }
int WriteInstallDryRun() { return 1; }
int UninstallSelf() { return 0; }
bool SetAsDefaultPdfApp(HWND owner) {
  if (owner) ShowNotAvailableToast();
  return false;
}
bool IsOtherInstanceRunning() { return false; }
