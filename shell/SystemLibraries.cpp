/*
 * Limits the DLL search to the system folder and retries delay-loaded DLLs that fail to load.
 * LimitDllSearchToSystem installs the hook, so it must run before the first delay-loaded call that
 * is to be covered.
 */
#include "shell/SystemLibraries.h"

#include <cstdio>
#include <cstring>

namespace {

void WriteToStandardError(const char* line) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (!err || err == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(err, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
}

}  // namespace

FARPROC WINAPI RetryFailedDllLoad(unsigned reason, PDelayLoadInfo info) {
  // A null result leaves the failure to the delay-load helper's own handling.
  if (reason != dliFailLoadLib || !info || !info->szDll) return nullptr;
  HMODULE loaded = nullptr;
  int attempt = 0;
  DWORD pause = kDllLoadRetryPauseMs;
  while (!loaded && attempt < kDllLoadRetries) {
    Sleep(pause);
    // The pause doubles on the calling thread: p, 2p, 4p.
    pause *= 2;
    ++attempt;
    loaded = LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  char line[256];
  if (loaded)
    std::snprintf(line, sizeof line, "Tessaro: %.80s did not load (error %lu); it did at attempt %d\n", info->szDll,
                  static_cast<unsigned long>(info->dwLastError), attempt + 1);
  else
    std::snprintf(line, sizeof line, "Tessaro: %.80s did not load (error %lu), nor in %d more attempts (error %lu)\n",
                  info->szDll, static_cast<unsigned long>(info->dwLastError), kDllLoadRetries,
                  static_cast<unsigned long>(GetLastError()));
  WriteToStandardError(line);
  // For a failed load, the helper expects the module handle here, cast to FARPROC.
  return reinterpret_cast<FARPROC>(loaded);
}

void LimitDllSearchToSystem() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  __pfnDliFailureHook2 = RetryFailedDllLoad;
}
