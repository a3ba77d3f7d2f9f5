// Entry point of TessaroSetup.exe.
#include <windows.h>

#include "setup/SetupStart.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // A setup program is usually started from the Downloads folder, where anything may lie beside
  // it: DLLs come from System32 only. Its system DLLs that are not KnownDLLs are delay-loaded, so
  // none of them is looked for before this line.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return SetupWinMain(instance);
}
