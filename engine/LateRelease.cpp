#include "engine/LateRelease.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "engine/OwnThread.h"

namespace {

// Never destroyed: the release thread may still be ending when the process's statics go.
struct Releases {
  std::mutex lock;
  std::condition_variable idle;
  std::deque<std::shared_ptr<void>> waiting;
  bool running = false;  // a release thread is at work; it ends when nothing is waiting
};

Releases& State() {
  static Releases* state = new Releases;
  return *state;
}

void ReleaseWaiting() {
  Releases& s = State();
  std::unique_lock<std::mutex> hold(s.lock);
  while (!s.waiting.empty()) {
    std::shared_ptr<void> next = std::move(s.waiting.front());
    s.waiting.pop_front();
    hold.unlock();
    next.reset();
    hold.lock();
  }
  s.running = false;
  s.idle.notify_all();
}

// The process does not end while something is being let go of: the release reads the libraries'
// own statics, which go at exit in the reverse order of their making, and a thread stopped inside
// the heap could leave it locked. Each thread started asks again, so that the wait comes before
// the statics made until then go.
void WaitAtExit() { WaitForLateReleases(); }

}  // namespace

void ReleaseLater(std::shared_ptr<void> what) {
  if (!what) return;
  Releases& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.waiting.push_back(std::move(what));  // the last hold: not let go of here
    if (s.running) return;
    if (RunOnOwnThread(ReleaseWaiting)) {
      s.running = true;
    } else {
      what = std::move(s.waiting.back());
      s.waiting.pop_back();
    }
  }
  if (!what) {
    atexit(WaitAtExit);  // outside the lock: the exit holds its own while it calls the wait
    return;
  }
  what.reset();  // no thread: let go of it here, outside the lock
}

void WaitForLateReleases() {
  Releases& s = State();
  std::unique_lock<std::mutex> hold(s.lock);
  s.idle.wait(hold, [&] { return !s.running; });
}
