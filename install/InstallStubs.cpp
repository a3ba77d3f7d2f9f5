// Placeholders until install and uninstall land: nothing is installed or registered, and the
// install steps report failure.
#include "install/Install.h"

bool IsRunningInstalledCopy() { return false; }
bool InstallSelf(bool) { return false; }
int WriteInstallDryRun() { return 1; }
int UninstallSelf() { return 0; }
void SetAsDefaultPdfApp(HWND) {}
bool IsOtherInstanceRunning() { return false; }
