#include "engine/PostedPayloads.h"

#include <mutex>
#include <set>
#include <tuple>

namespace {

using PayloadKey = std::tuple<UINT, WPARAM, LPARAM>;

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<PayloadKey>& Registry() {
  static std::set<PayloadKey> registry;
  return registry;
}

unsigned long long gClaimed = 0;  // guarded by RegistryMutex

}  // namespace

bool PostPayload(HWND wnd, UINT msg, WPARAM wParam, void* payload) {
  // A null window would make PostMessageW post to the calling thread's own queue, where nobody
  // takes the payload.
  if (!payload || !wnd) return false;
  PayloadKey key{msg, wParam, reinterpret_cast<LPARAM>(payload)};
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(key);
  }
  // Entered before posting, so the receiver can never see the message ahead of its entry.
  if (PostMessageW(wnd, msg, wParam, reinterpret_cast<LPARAM>(payload))) return true;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().erase(key);
  return false;
}

bool ClaimPostedPayload(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) return false;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  if (Registry().erase(PayloadKey{msg, wParam, lParam}) != 1) return false;
  ++gClaimed;
  return true;
}

size_t CountOutstandingPayloads() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return Registry().size();
}

unsigned long long CountClaimedPayloads() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return gClaimed;
}
