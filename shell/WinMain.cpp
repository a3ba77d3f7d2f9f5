// Entry point of Tessaro.exe.
#include <windows.h>

#include "shell/StartUp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) { return RunTessaro(instance, show); }
