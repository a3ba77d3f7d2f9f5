#include "view/RecentFileCheck.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <thread>

std::vector<std::wstring> PickRecentFiles(const std::vector<std::wstring>& entries,
                                          const std::function<bool(const std::wstring&)>& exists) {
  std::vector<std::wstring> result;
  for (const std::wstring& e : entries) {
    if (result.size() >= 5) break;
    if (e.empty()) continue;
    if (e.compare(0, 2, L"\\\\") == 0 || exists(e)) result.push_back(e);
  }
  return result;
}

namespace {

// Shared with the checking thread, which may outlive a frame (never the process's data it reads).
struct CheckState {
  std::mutex lock;
  std::vector<std::wstring> files;
  bool running = false;
};

std::shared_ptr<CheckState>& State() {
  static auto* state = new std::shared_ptr<CheckState>(std::make_shared<CheckState>());  // never freed: a
  return *state;  // thread still checking at exit must find it
}

double gLastCheckMs = -1e9;

}  // namespace

std::vector<std::wstring> CachedRecentFiles(double nowMs, const std::function<std::vector<std::wstring>()>& entries,
                                            const std::function<void()>& done) {
  std::shared_ptr<CheckState> state = State();
  std::lock_guard<std::mutex> hold(state->lock);
  if (nowMs - gLastCheckMs > 2000 && !state->running) {
    gLastCheckMs = nowMs;
    std::vector<std::wstring> list = entries();
    state->running = true;
    try {
      std::thread([state, list, done] {
        std::vector<std::wstring> found = PickRecentFiles(
            list, [](const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; });
        bool changed;
        {
          std::lock_guard<std::mutex> inner(state->lock);
          changed = found != state->files;
          state->files = std::move(found);
          state->running = false;
        }
        if (changed && done) done();
      }).detach();
    } catch (...) {
      state->running = false;  // no thread: the list stays as it was and the next frame tries again
    }
  }
  return state->files;
}
