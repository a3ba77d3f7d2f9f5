#include "view/FrameWake.h"

#include <cmath>

#include "shell/AppState.h"
#include "shell/UiClock.h"

namespace {

bool gWakePending = false;
double gWakeAtMs = 0;

}  // namespace

UINT FrameWakeDelayMs(double whenMs, double nowMs) {
  // One millisecond more: the timer's clock is coarser than the UI clock, and a frame drawn just
  // before the time would only ask again.
  const double wait = std::ceil(whenMs - nowMs) + 1;
  if (!(wait >= 1)) return 1;
  return wait > 0x7fffffff ? 0x7fffffffu : static_cast<UINT>(wait);
}

void AskFrameAt(double whenMs) {
  if (!gMainWnd) return;
  if (gWakePending && gWakeAtMs <= whenMs) return;
  if (!SetTimer(gMainWnd, TIMER_FRAME_WAKE, FrameWakeDelayMs(whenMs, GetNowMs()), nullptr)) {
    gNeedsRepaint = true;  // no timer: keep drawing frames until the change is due
    return;
  }
  gWakePending = true;
  gWakeAtMs = whenMs;
}

bool HandleFrameWakeTimer(WPARAM timerId) {
  if (timerId != TIMER_FRAME_WAKE) return false;
  if (gMainWnd) KillTimer(gMainWnd, TIMER_FRAME_WAKE);
  gWakePending = false;
  gNeedsRepaint = true;
  return true;
}

bool FrameWakePending() { return gWakePending; }
