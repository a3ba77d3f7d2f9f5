// Work handed to a thread of its own that nobody waits for.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <new>

// Runs `work` on a new thread that nobody joins; false, with `work` not run, when no thread can
// be had. A thread of the system's own rather than a detached std::thread: under load, detached
// std::threads of the threads library this program is built with sometimes never did their work
// (an open then waited for good on the look at the rest of its file, which no thread was doing).
inline bool RunOnOwnThread(std::function<void()> work) {
  struct Start {
    static DWORD WINAPI Run(void* p) {
      std::unique_ptr<std::function<void()>> taken(static_cast<std::function<void()>*>(p));
      try {
        (*taken)();
      } catch (...) {  // what the work leaves uncaught ends with it
      }
      return 0;
    }
  };
  auto* handed = new (std::nothrow) std::function<void()>(std::move(work));
  if (!handed) return false;
  HANDLE thread = CreateThread(nullptr, 0, Start::Run, handed, 0, nullptr);
  if (!thread) {
    delete handed;
    return false;
  }
  CloseHandle(thread);
  return true;
}
