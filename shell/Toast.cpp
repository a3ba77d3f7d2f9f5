/*
 * Holds the state changes and geometry of a toast, with the clock and the text width passed in.
 * ShowToast only sets the target; StepToast then moves progress toward it frame by frame.
 */
#include "shell/Toast.h"

#include <algorithm>
#include <cmath>

#include "shell/OverlayAnimation.h"

void ShowToast(ToastState& toast, const std::wstring& text, bool spinner, double nowMs) {
  toast.text = text;
  toast.spinner = spinner;
  toast.visible = true;
  toast.startMs = nowMs;
}

bool StepToast(ToastState& toast, double nowMs) {
  // The first step after idling counts as 16 ms and a long pause as 100 ms, so one step is at most
  // 0.4 of the fade.
  double dt = toast.clockMs == 0 ? 16 : std::min(nowMs - toast.clockMs, 100.0);
  toast.clockMs = nowMs;
  if (toast.visible && !toast.spinner && nowMs - toast.startMs > kToastShowMs) toast.visible = false;
  if (StepProgress(toast.progress, toast.visible ? 1.0 : 0.0, dt / kToastFadeMs)) return true;
  if (toast.visible) return true;  // its timer and spinner still run
  toast.clockMs = 0;
  return false;
}

bool ToastMovesEveryFrame(const ToastState& toast) { return ToastFading(toast) || !toast.spinner; }

bool ToastFading(const ToastState& toast) { return toast.visible ? toast.progress < 1 : toast.progress > 0; }

UiRect ToastPillRect(float textWidth, bool spinner, float s, float cw, float ch, double eased) {
  const float width = 40 * s + textWidth + (spinner ? 24 * s : 0);
  const float height = 38 * s;
  const float left = std::round((cw - width) * 0.5f);
  // The pill rises as it fades in: at scale 1 and ch 800, top goes from 742 to 734.
  const float top = ch - 28 * s - height + 8 * s * static_cast<float>(1 - eased);
  return {left, top, left + width, top + height};
}

double ToastSpinnerAngle(double nowMs) {
  double turns = nowMs / kSpinnerTurnMs;
  return 2 * 3.14159265358979323846 * (turns - std::floor(turns));
}
