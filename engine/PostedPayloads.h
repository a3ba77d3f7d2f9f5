// Heap objects handed to the main window through posted messages.
//
// The WM_APP messages that carry a pointer in lParam hand the object to the window, which frees
// it. Any process on the desktop can post those message numbers, so the window must never trust
// an lParam by itself: every payload is entered in a process-local registry before it is posted,
// and the window takes ownership only of a payload it finds there, removing it as it does. A
// message from another process, or the same message seen twice, finds nothing and is ignored.
#pragma once

#include <windows.h>

#include <memory>

// Records the payload as outstanding and posts it. When posting fails (or there is no window)
// the entry is removed again and false is returned; the caller then still owns the payload.
bool PostPayload(HWND wnd, UINT msg, WPARAM wParam, void* payload);

// True exactly once for a payload this process posted with these values: the entry is removed and
// the caller now owns the object. False for anything else (foreign, repeated, or never posted).
bool ClaimPostedPayload(UINT msg, WPARAM wParam, LPARAM lParam);

// Number of payloads posted and not yet claimed (for tests and the script's "settled").
size_t CountOutstandingPayloads();

// Number of payloads claimed since the process started.
unsigned long long CountClaimedPayloads();

// Typed forms for records created with new.
template <typename T>
bool PostOwned(HWND wnd, UINT msg, WPARAM wParam, std::unique_ptr<T> payload) {
  if (!payload) return false;
  if (!PostPayload(wnd, msg, wParam, payload.get())) return false;  // payload is freed here
  payload.release();
  return true;
}

template <typename T>
std::unique_ptr<T> TakePosted(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!ClaimPostedPayload(msg, wParam, lParam)) return nullptr;
  return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
}
