/*
 * Bounds the program's message loop with a timer that posts the quit message, and reads a
 * process's CPU use.
 */
#include "support/WindowLoop.h"

#include "shell/MainWindow.h"

void RunLoopFor(UINT ms) {
  SetTimer(nullptr, 0, ms, [](HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until killed, so it must go before the loop ends.
    KillTimer(nullptr, id);
    PostQuitMessage(0);
  });
  RunMessageLoop();
}

double CpuSecondsOf(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](FILETIME t) {
    // FILETIME counts 100 ns units: 10,000,000 make one second.
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}
