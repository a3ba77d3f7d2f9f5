/*
 * Works out the title bar's geometry and hit codes, and how pointer events change hover, press and
 * glow, without calling any window function. The event functions update a CaptionState and return
 * a CaptionEffect that the caller must carry out. A press starts in CaptionNcButtonDown and ends
 * in an up function or CaptionCaptureLost; only a release over the pressed button runs it. Bar
 * hover starts with a pointer move and times out in CaptionHoverTick, so it relies on the caller's
 * timer.
 */
#include "shell/TitleBarRules.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "shell/UiClock.h"

namespace {

// Rounding to nearest with halves away from zero, as every length of the title bar.
int RoundPx(double v) { return static_cast<int>(std::lround(v)); }

// Asks for a repaint only on a change, so moves within one button cost no frame.
void SetHover(CaptionState& s, int32_t button, CaptionEffect& effect) {
  if (s.hover == button) return;
  s.hover = button;
  effect.repaint = true;
}

}  // namespace

// At scale 1.25 the width is 57.5, rounded to 58, and the height is 40.
int CaptionButtonWidth(float scale) { return RoundPx(46.0 * scale); }
int CaptionButtonHeight(float scale) { return RoundPx(32.0 * scale); }

UiRect CaptionButtonRect(int32_t button, double clientWidth, float scale) {
  float bw = static_cast<float>(CaptionButtonWidth(scale));
  // Buttons are laid out from the right edge in whole widths. At scale 1 and client width 1000,
  // button 1 spans 862 to 908 and button 3 spans 954 to 1000.
  float left = static_cast<float>(clientWidth) - (4 - button) * bw;
  return UiRect{left, 0, left + bw, static_cast<float>(CaptionButtonHeight(scale))};
}

int32_t HitTestCaptionButtons(double x, double y, double clientWidth, float scale) {
  for (int32_t i = kCaptionMinimise; i <= kCaptionClose; ++i) {
    UiRect r = CaptionButtonRect(i, clientWidth, scale);
    if (r.left <= x && x < r.right && 0 <= y && y < r.bottom) return i;
  }
  return kCaptionNone;
}

bool IsInTitleBar(double x, double y, double clientWidth, float topBarHeight) {
  return 0 <= x && x < clientWidth && 0 <= y && y < topBarHeight;
}

int DecideTitleBarHit(const TitleBarHitInput& in) {
  // The resize band comes before the buttons: at scale 1, width 1000 and frame 8, (990, 3) is
  // HTTOPRIGHT while (990, 20) is HTCLOSE. A maximised window has no band, so its buttons reach
  // the top edge.
  if (!in.maximised && 0 <= in.y && in.y < in.resizeFrame) {
    if (in.x < 16.0 * in.scale) return HTTOPLEFT;
    if (in.x >= in.clientWidth - 16.0 * in.scale) return HTTOPRIGHT;
    return HTTOP;
  }
  // Code 0 means no button. This precedes the overlay check, so the caption buttons keep their
  // codes while a menu or dialog is open.
  if (int code = CaptionButtonHitCode(HitTestCaptionButtons(in.x, in.y, in.clientWidth, in.scale))) return code;
  // An open menu or dialog takes clicks on the bar too, so the bar is plain client area then.
  if (IsInTitleBar(in.x, in.y, in.clientWidth, in.topBarHeight) && !in.overlayTakesInput)
    return in.onBarControl ? HTCLIENT : HTCAPTION;
  return HTCLIENT;
}

int CaptionButtonHitCode(int32_t button) {
  switch (button) {
    case kCaptionMinimise: return HTMINBUTTON;
    case kCaptionMaximise: return HTMAXBUTTON;
    case kCaptionClose: return HTCLOSE;
  }
  return 0;
}

int32_t CaptionButtonFromHitCode(int hitCode) {
  switch (hitCode) {
    case HTMINBUTTON: return kCaptionMinimise;
    case HTMAXBUTTON: return kCaptionMaximise;
    case HTCLOSE: return kCaptionClose;
  }
  return kCaptionNone;
}

// Everything but the first two ends in SC_CLOSE, kCaptionNone included, so callers must rule that
// out first, as CarryOut does.
unsigned CaptionSysCommand(int32_t button, bool maximised) {
  if (button == kCaptionMinimise) return SC_MINIMIZE;
  if (button == kCaptionMaximise) return maximised ? SC_RESTORE : SC_MAXIMIZE;
  return SC_CLOSE;
}

// A maximised window starts above the monitor by the frame's thickness: a proposed top of -8 with
// frame 8 gives 0.
int ClientTopAfterFrameCalc(int proposedTop, bool maximised, int resizeFrame) {
  return maximised ? proposedTop + resizeFrame : proposedTop;
}

CaptionGlyphMetrics ComputeCaptionGlyph(float scale, double cx, double cy) {
  CaptionGlyphMetrics m;
  // At least one pixel, so small scales keep a visible line. Scale 1.5 gives stroke 2, half 8,
  // offset 3 and no half-pixel shift.
  int stroke = std::max(RoundPx(scale), 1);
  m.stroke = static_cast<float>(stroke);
  m.half = static_cast<float>(RoundPx(5.0 * scale));
  float o = stroke % 2 == 1 ? 0.5f : 0.0f;  // odd widths fall on pixel centres
  m.x = static_cast<float>(RoundPx(cx)) + o;
  m.y = static_cast<float>(RoundPx(cy)) + o;
  m.radius = 1.5f * scale;
  m.offset = static_cast<float>(RoundPx(2.0 * scale));
  return m;
}

void TrackTitleBarHover(CaptionState& s, bool inTopBar, double nowMs, CaptionEffect& effect) {
  // Leaving the bar changes nothing here; CaptionHoverTick ends the hover after its delay.
  if (!inTopBar) return;
  s.titleBarLastInsideMs = nowMs;
  if (!s.titleBarHover) {
    s.titleBarHover = true;
    effect.repaint = true;
  }
  if (!s.timerOn) effect.startTimer = true;
}

CaptionEffect CaptionNcMouseMove(CaptionState& s, int hitCode, bool inTopBar, double nowMs) {
  CaptionEffect effect;
  TrackTitleBarHover(s, inTopBar, nowMs, effect);
  SetHover(s, CaptionButtonFromHitCode(hitCode), effect);
  return effect;
}

CaptionEffect CaptionNcButtonDown(CaptionState& s, int hitCode) {
  CaptionEffect effect;
  int32_t button = CaptionButtonFromHitCode(hitCode);
  // Presses elsewhere, such as on the draggable bar, stay unfinished and go on to the system.
  if (button == kCaptionNone) return effect;
  s.press = button;
  s.hover = button;
  effect.capture = true;
  effect.repaint = true;
  effect.finished = true;
  return effect;
}

CaptionEffect CaptionNcButtonUp(CaptionState& s, int hitCode) {
  CaptionEffect effect;
  if (s.press == kCaptionNone || CaptionButtonFromHitCode(hitCode) != s.press) return effect;
  effect.run = s.press;
  s.press = kCaptionNone;
  ForgetCaptionHover(s);
  effect.releaseCapture = true;
  effect.repaint = true;
  effect.finished = true;
  return effect;
}

CaptionEffect CaptionMouseMove(CaptionState& s, int32_t buttonUnder, bool inTopBar, double nowMs) {
  CaptionEffect effect;
  TrackTitleBarHover(s, inTopBar, nowMs, effect);
  // Without a press the button hover is left alone: over the buttons the pointer sends non-client
  // moves, which set it.
  if (s.press == kCaptionNone) return effect;
  SetHover(s, buttonUnder, effect);
  effect.finished = true;  // the view does not see moves of a caption press
  return effect;
}

CaptionEffect CaptionButtonUp(CaptionState& s, int32_t buttonUnder) {
  CaptionEffect effect;
  if (s.press == kCaptionNone) return effect;
  int32_t pressed = s.press;
  s.press = kCaptionNone;
  effect.releaseCapture = true;
  // Releasing away from the pressed button cancels the click but still gives the capture back.
  if (buttonUnder == pressed) {
    effect.run = pressed;
    ForgetCaptionHover(s);
  }
  effect.repaint = true;
  effect.finished = true;
  return effect;
}

// The capture is already gone, so none is released, and the button does not run.
CaptionEffect CaptionCaptureLost(CaptionState& s) {
  CaptionEffect effect;
  if (s.press == kCaptionNone) return effect;
  s.press = kCaptionNone;
  effect.repaint = true;
  return effect;
}

CaptionEffect CaptionHoverTick(CaptionState& s, bool pointerOverWindow, bool inTopBar, int32_t buttonUnder,
                               double nowMs) {
  CaptionEffect effect;
  effect.finished = true;
  int32_t button = kCaptionNone;
  if (pointerOverWindow) {
    if (inTopBar) s.titleBarLastInsideMs = nowMs;
    button = buttonUnder;
  }
  SetHover(s, button, effect);
  if (s.titleBarHover) {
    // The hover outlasts the pointer by 1000 ms: last inside at 5000, it holds at 6000 and ends
    // with the first tick after. A press keeps it alive.
    if (s.press != kCaptionNone || nowMs - s.titleBarLastInsideMs <= 1000) return effect;
    s.titleBarHover = false;
    effect.repaint = true;
  }
  // The timer runs on until the bar's glow has faded. Clearing timerOn lets the next move over the
  // bar start it again.
  if (s.titleBarGlow <= 0 && s.hover == kCaptionNone) {
    effect.stopTimer = true;
    s.timerOn = false;
  }
  return effect;
}

// Glows drop to 0 at once instead of fading.
void ForgetCaptionHover(CaptionState& s) {
  s.hover = kCaptionNone;
  for (double& g : s.glow) g = 0;
}

void ResetCaptionState(CaptionState& s) {
  s.titleBarHover = false;
  s.titleBarGlow = 0;
  s.press = kCaptionNone;
  ForgetCaptionHover(s);
}

bool StepCaptionGlows(CaptionState& s, bool captionStyle, double dtMs) {
  // A 16 ms frame passes a step of 0.064 for the bar and about 0.107 for a button. Each button is
  // stepped even when an earlier value has already changed.
  bool changed = StepToward(s.titleBarGlow, s.titleBarHover && captionStyle ? 1.0 : 0.0, dtMs / 250);
  for (int32_t i = kCaptionMinimise; i <= kCaptionClose; ++i)
    if (StepToward(s.glow[i], s.hover == i ? 1.0 : 0.0, dtMs / 150)) changed = true;
  return changed;
}
