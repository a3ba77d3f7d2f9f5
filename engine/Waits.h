// Waiting on a condition variable without relying on its wake-up alone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// How often a wait looks again at what it waits for.
constexpr std::chrono::milliseconds kWaitLookAgain{50};

// Waits on `cond` (with `lock` held) until `done()`, looking again every kWaitLookAgain. The
// threads library this program is built with has lost a wake-up under load: a worker waited for
// good on a look whose thread had ended, so no wait here depends on being woken.
template <class Done>
void WaitUntilDone(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, Done done) {
  while (!done()) cond.wait_for(lock, kWaitLookAgain);
}
