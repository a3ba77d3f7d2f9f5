// A stand-in for Windows' timeout.exe, which Wine 8 lacks: "timeout /t N [/nobreak]" waits N
// seconds. The install test puts it into the Wine prefix's system folder when none is there,
// so the uninstall's self-removal command runs as it does on Windows.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  int seconds = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (_wcsicmp(argv[i], L"/t") == 0) seconds = _wtoi(argv[i + 1]);
  if (seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000);
  return 0;
}
