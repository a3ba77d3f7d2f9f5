// Entry point of TessaroSetup.exe.
#include <windows.h>

#include "setup/SetupStart.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return SetupWinMain(instance); }
