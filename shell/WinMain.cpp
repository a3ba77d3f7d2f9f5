// Entry point of Tessaro.exe.
#include <windows.h>

#include "shell/SystemLibraries.h"
#include "shell/StartUp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  // DLLs come from System32 only, never from the program's folder (pdfium.dll is loaded by its
  // full path). The system DLLs that are not KnownDLLs are delay-loaded, so none of them is
  // looked for before this line.
  LimitDllSearchToSystem();
  return RunTessaro(instance, show);
}
