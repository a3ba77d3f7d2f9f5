/*
 * Keeps the dialog logic on a DialogState passed in, with no window or drawing of its own.
 * ShowDialog shows a dialog or queues it, HandleDialogMessage reports which button was chosen, and
 * the caller passes that to CloseDialog. A closing dialog stays open until StepDialogAnimation has
 * faded it out, but a new one may replace it at once.
 */
#include "shell/Dialogs.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "shell/OverlayAnimation.h"

// Clearing alone would leave the characters in memory, and SecureZeroMemory is not optimised away.
void WipeString(std::wstring& text) {
  // The buffer holds capacity() + 1 units (the terminator included), also for short strings kept
  // inside the string object.
  SecureZeroMemory(text.data(), (text.capacity() + 1) * sizeof(wchar_t));
  text.clear();
}

bool ShowDialog(DialogState& d, DialogSpec spec) {
  // A dialog that is already closing does not block: the new one takes over its state.
  if (d.open && !d.closing) {
    d.queue.push_back(std::move(spec));
    return false;
  }
  d.open = false;
  d.closing = false;
  d.progress = 0;
  d.hover = -1;
  d.rect = {};
  d.buttonRects.clear();
  d.inputRect = {};
  d.placedInputRect = {};
  d.hoverProgress.clear();

  d.spec = std::move(spec);
  // At least one button, so DialogEnterButton never gives -1 for a dialog shown here.
  if (d.spec.buttons.empty()) d.spec.buttons.push_back(L"好");
  d.open = true;
  d.hoverProgress.assign(d.spec.buttons.size(), 0.0);
  WipeString(d.input);  // it may still hold the text of a password dialog
  d.input = d.spec.editText;
  return true;
}

void CloseDialog(DialogState& d, int32_t button, const std::function<void(DialogSpec)>& showNext) {
  if (!d.open || d.closing) return;
  // Set before the callback, so a close requested from inside it returns at once.
  d.closing = true;
  // Read now, because the callback may replace d.spec.
  const bool secret = d.spec.hasEdit && d.spec.password;
  if (d.spec.onClose) {
    // A copy: the callback may show a dialog, which replaces the current one on screen.
    std::function<void(int32_t)> onClose = d.spec.onClose;
    onClose(button);
  }
  // ShowDialog resets closing, and it has wiped the old input as well.
  if (!d.closing) return;  // the callback showed a dialog; queued ones wait for it
  if (secret) WipeString(d.input);
  if (!d.queue.empty()) {
    DialogSpec next = std::move(d.queue.front());
    // Taken off the queue before it is shown. It appears without waiting for the fade, since
    // closing is still set.
    d.queue.pop_front();
    if (showNext) showNext(std::move(next));
  }
}

int32_t DialogEnterButton(const DialogState& d) { return static_cast<int32_t>(d.spec.buttons.size()) - 1; }

int32_t DialogEscapeButton(const DialogState& d) { return d.spec.cancelIndex < 0 ? 0 : d.spec.cancelIndex; }

void LayoutDialog(DialogState& d, float cw, float ch, float s, float messageHeight,
                  const std::vector<float>& labelWidths) {
  const float W = 420 * s, P = 24 * s;
  const float M = messageHeight > 0 ? messageHeight : 0;
  d.messageHeight = M;
  const float body = M > 0 ? 8 * s + M : 0;
  // At scale 1, a 40-high message without an input gives 24 + 26 + 48 + 24 + 32 + 24 = 178; an
  // input adds 50. In a 1000 by 800 client area that card lies at (290, 291), 20 above the middle.
  const float H = P + 26 * s + body + (d.spec.hasEdit ? 16 * s + 34 * s : 0) + 24 * s + 32 * s + P;
  const float left = std::round((cw - W) * 0.5f);
  const float top = std::round((ch - H) * 0.5f - 20 * s);
  d.rect = {left, top, left + W, top + H};

  const size_t n = d.spec.buttons.size();
  d.buttonRects.assign(n, UiRect{});
  const float buttonTop = d.rect.bottom - P - 32 * s;
  float right = left + W - P;
  // Placed from the right edge leftwards, 10 apart. At scale 1 a 30-wide label gets the minimum of
  // 84, and an 80-wide one gets 112.
  for (size_t k = n; k-- > 0;) {
    float label = k < labelWidths.size() ? labelWidths[k] : 0;
    float w = std::max(label + 32 * s, 84 * s);
    d.buttonRects[k] = {right - w, buttonTop, right, buttonTop + 32 * s};
    right -= w + 10 * s;
  }

  const float inputTop = top + P + 26 * s + body + 16 * s;
  d.inputRect = d.spec.hasEdit ? UiRect{left + P, inputTop, left + W - P, inputTop + 34 * s} : UiRect{};
}

// Only reports: nothing is closed here, and -1 stands for no button.
DialogInputResult HandleDialogMessage(DialogState& d, UINT message, WPARAM wParam, LPARAM lParam) {
  const float x = static_cast<float>(GET_X_LPARAM(lParam));
  const float y = static_cast<float>(GET_Y_LPARAM(lParam));
  auto buttonAt = [&]() -> int32_t {
    for (size_t i = 0; i < d.buttonRects.size(); ++i)
      if (RectContains(d.buttonRects[i], x, y)) return static_cast<int32_t>(i);
    return -1;
  };
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) return {true, true, DialogEnterButton(d)};
      if (wParam == VK_ESCAPE) return {true, true, DialogEscapeButton(d)};
      return {true, false, -1};
    case WM_SYSKEYDOWN:
      // Alt+F4 still closes the window through the system.
      return {wParam != VK_F4, false, -1};
    case WM_MOUSEMOVE: {
      int32_t hover = buttonAt();
      bool changed = hover != d.hover;
      d.hover = hover;
      return {true, changed, -1};
    }
    case WM_LBUTTONDOWN:
    // The second press of a fast double click arrives as this message, so it counts as a press
    // too.
    case WM_LBUTTONDBLCLK: {
      int32_t button = buttonAt();
      return {true, button >= 0, button};
    }
    case WM_CONTEXTMENU:
    case WM_CHAR:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      return {true, false, -1};
    default:
      return {false, false, -1};
  }
}

bool StepDialogAnimation(DialogState& d, double dtMs) {
  // A full fade takes 250 ms and a full hover change 150 ms, so a 50 ms frame asks for steps of
  // 0.2 and a third.
  bool moved = StepProgress(d.progress, d.open && !d.closing ? 1.0 : 0.0, dtMs / 250.0);
  for (size_t i = 0; i < d.hoverProgress.size(); ++i)
    moved |= StepProgress(d.hoverProgress[i], static_cast<int32_t>(i) == d.hover ? 1.0 : 0.0, dtMs / 150.0);
  if (d.closing && d.progress <= 0 && d.open) {
    d.open = false;
    moved = true;
  }
  return moved;
}
