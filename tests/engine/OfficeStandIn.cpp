// Stands in for an Office application process that hangs: waits the given number of seconds
// (default 60) and ends with 0. The conversion tests start it and expect it to be terminated.
#include <windows.h>

#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
  int seconds = argc > 1 ? _wtoi(argv[1]) : 60;
  Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 60) * 1000);
  return 0;
}
