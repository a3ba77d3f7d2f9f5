/*
 * Lets the user type a percentage while the zoom popup is open. BeginZoomTyping fills in the
 * current value as fresh, meaning untouched. ZoomPercentKeyHook then passes each key with a copy
 * of the state to ZoomTypingKey, which only decides, and afterwards stores the state and carries
 * out the outcome.
 */
#include "commands/ZoomTyping.h"

#include <algorithm>

#include "commands/ZoomCommands.h"
#include "shell/AppState.h"
#include "shell/Menus.h"

bool gZoomTyping = false;
bool gZoomTypingFresh = false;
std::wstring gZoomTypedText;

ZoomKeyOutcome ZoomTypingKey(ZoomTypingState& state, uint32_t message, uint64_t key) {
  ZoomKeyOutcome out;
  if (message == WM_CHAR) {
    // Other characters are consumed too, so letters do not reach the menu.
    out.consumed = true;
    out.repaint = true;
    if (key >= L'0' && key <= L'9') {
      if (state.fresh) {
        state.text.clear();
        state.fresh = false;
      }
      // Three digits at most, so the value stays below 1000.
      if (state.text.size() < 3) state.text.push_back(static_cast<wchar_t>(key));
    } else if (key == 8) {
      if (state.fresh) {
        state.text.clear();
        state.fresh = false;
      } else if (!state.text.empty()) {
        state.text.pop_back();
      }
    }
    return out;
  }
  if (message == WM_KEYDOWN && key == VK_RETURN && !state.fresh) {
    int value = 0;
    for (wchar_t c : state.text) value = value * 10 + (c - L'0');
    out.consumed = true;
    out.repaint = true;
    out.closeMenu = true;
    state.typing = false;
    // 7 becomes 25 and 999 becomes 500; an empty text or 0 closes the menu without zooming.
    if (value > 0) out.zoomTo = std::clamp(value, static_cast<int>(kMinZoomPercent), static_cast<int>(kMaxZoomPercent));
    return out;
  }
  return out;  // the menu's own keys: Enter on an untouched popup chooses the highlighted item
}

void BeginZoomTyping(int percent) {
  gZoomTyping = true;
  gZoomTypingFresh = true;
  gZoomTypedText = std::to_wstring(percent);
}

bool ZoomPercentKeyHook(uint32_t message, uint64_t key) {
  ZoomTypingState state{gZoomTyping, gZoomTypingFresh, gZoomTypedText};
  ZoomKeyOutcome out = ZoomTypingKey(state, message, key);
  gZoomTyping = state.typing;
  gZoomTypingFresh = state.fresh;
  gZoomTypedText = state.text;
  if (out.closeMenu) CloseMenuOverlay();
  if (out.repaint) gNeedsRepaint = true;
  if (out.zoomTo > 0) SetZoom(out.zoomTo);
  return out.consumed;
}
