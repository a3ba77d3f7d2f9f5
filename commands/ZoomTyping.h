// Typing a zoom percentage into the open zoom popup: digits replace the shown value, Backspace
// edits it, Enter applies it. The decision is a plain state machine; the hook carries it out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

extern bool gZoomTyping;             // the zoom popup is open and takes digits
extern bool gZoomTypingFresh;        // gZoomTypedText still holds the value the popup opened with
extern std::wstring gZoomTypedText;  // at most three digits

struct ZoomTypingState {
  bool typing = false;
  bool fresh = false;
  std::wstring text;
};

struct ZoomKeyOutcome {
  bool consumed = false;  // the menu does not see the message
  bool repaint = false;
  bool closeMenu = false;  // close the popup at once (Enter on a typed value)
  int zoomTo = 0;          // apply this percentage (25..500), 0 for none
};

// One key or character message while the popup is open.
ZoomKeyOutcome ZoomTypingKey(ZoomTypingState& state, uint32_t message, uint64_t key);

// Starts typing afresh with the current percentage.
void BeginZoomTyping(int percent);
// The hook installed as gMenu.keyHook while the zoom popup is open.
bool ZoomPercentKeyHook(uint32_t message, uint64_t key);
