// Entry point of TessaroSetup.exe.
#include <windows.h>

#include "shell/SystemLibraries.h"
#include "setup/SetupStart.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // A setup program is usually started from the Downloads folder, where anything may lie beside
  // it: DLLs come from System32 only. Its system DLLs that are not KnownDLLs are delay-loaded, so
  // none of them is looked for before this line.
  LimitDllSearchToSystem();
  return SetupWinMain(instance);
}
