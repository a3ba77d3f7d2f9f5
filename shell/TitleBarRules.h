// The custom title bar as plain functions: where the caption buttons sit for a client width and
// scale, what a point of the window is to the system (caption, button, resize band, client), and
// the hover and press state of the caption buttons as it follows the mouse.
#pragma once

#include <cstdint>

#include "shell/UiRect.h"

// Caption buttons, in their order from the left.
constexpr int32_t kCaptionNone = 0;
constexpr int32_t kCaptionMinimise = 1;
constexpr int32_t kCaptionMaximise = 2;  // restore while maximised
constexpr int32_t kCaptionClose = 3;

// Button size: 46 x 32 at 96 dpi, rounded to whole pixels (halves away from zero).
int CaptionButtonWidth(float scale);
int CaptionButtonHeight(float scale);
// Rectangle of button 1..3 in client pixels; the three sit in the top-right corner.
UiRect CaptionButtonRect(int32_t button, double clientWidth, float scale);
// The button under a client point (left <= x < right, 0 <= y < height), 0 for none.
int32_t HitTestCaptionButtons(double x, double y, double clientWidth, float scale);
// The point lies in the top bar: 0 <= x < width, 0 <= y < top-bar height.
bool IsInTitleBar(double x, double y, double clientWidth, float topBarHeight);

// Everything the hit test of a point in the client area depends on.
struct TitleBarHitInput {
  double x = 0, y = 0;        // client pixels
  double clientWidth = 0;
  float scale = 1;
  bool maximised = false;
  int resizeFrame = 0;        // thickness of the system's top resize band
  float topBarHeight = 0;
  bool overlayTakesInput = false;  // a popup menu, or a dialog not fading out, is open
  bool onBarControl = false;       // the point is on a toolbar button, menu title, tab or page box
};
// The hit-test code (HTTOP, HTTOPLEFT, HTTOPRIGHT, HTMINBUTTON, HTMAXBUTTON, HTCLOSE, HTCAPTION
// or HTCLIENT) for a point that the system's own hit test called client area.
int DecideTitleBarHit(const TitleBarHitInput& in);

// Hit-test code of a caption button and back (0 for any other code).
int CaptionButtonHitCode(int32_t button);
int32_t CaptionButtonFromHitCode(int hitCode);
// The system command a caption button runs: minimise; maximise, or restore when maximised; close.
unsigned CaptionSysCommand(int32_t button, bool maximised);

// Top of the client area after the system has computed the frame: the window's own top, moved
// down by the part of a maximised window that lies beyond the monitor.
int ClientTopAfterFrameCalc(int proposedTop, bool maximised, int resizeFrame);

// Pixel-aligned sizes of the caption glyphs at a scale, centred on (cx, cy).
struct CaptionGlyphMetrics {
  float stroke = 1;   // line width, at least one pixel
  float half = 5;     // half the glyph's size
  float x = 0, y = 0; // centre, on a pixel centre for odd line widths
  float radius = 1.5f;
  float offset = 2;   // how far the restore glyph's back square is shifted
};
CaptionGlyphMetrics ComputeCaptionGlyph(float scale, double cx, double cy);

// Hover, press and glow state of the caption buttons and the top bar.
struct CaptionState {
  int32_t hover = kCaptionNone;
  int32_t press = kCaptionNone;
  double glow[4] = {};             // [1..3]: hover glow of each button, 0..1
  bool titleBarHover = false;      // the pointer was in the top bar within the last second
  double titleBarGlow = 0;         // 0..1, follows titleBarHover
  double titleBarLastInsideMs = 0;
  bool timerOn = false;            // the hover timer runs
};

// What a message handled by the caption state asks of the window.
struct CaptionEffect {
  bool finished = false;        // the message is done; otherwise it continues down the chain
  bool repaint = false;
  bool capture = false;         // take the mouse capture
  bool releaseCapture = false;  // give it back
  int32_t run = kCaptionNone;   // run this button's system command
  bool startTimer = false;      // start the hover timer (the caller records whether it started)
  bool stopTimer = false;
};

// The pointer seen at a point: inside the top bar it keeps the bar lit and starts the timer.
void TrackTitleBarHover(CaptionState& s, bool inTopBar, double nowMs, CaptionEffect& effect);
// Non-client move: the hovered button follows the system's hit code.
CaptionEffect CaptionNcMouseMove(CaptionState& s, int hitCode, bool inTopBar, double nowMs);
// Non-client press (or double click) on a caption button starts a press and captures the mouse.
CaptionEffect CaptionNcButtonDown(CaptionState& s, int hitCode);
// Non-client release over the pressed button runs it.
CaptionEffect CaptionNcButtonUp(CaptionState& s, int hitCode);
// Client move: while a button is pressed, the hover follows the button under the pointer.
CaptionEffect CaptionMouseMove(CaptionState& s, int32_t buttonUnder, bool inTopBar, double nowMs);
// Client release while a button is pressed (the capture sends it here): runs the button when the
// pointer is still on it.
CaptionEffect CaptionButtonUp(CaptionState& s, int32_t buttonUnder);
// Another window took the capture: the press is dropped.
CaptionEffect CaptionCaptureLost(CaptionState& s);
// The 50 ms hover timer: catches the pointer leaving the window, which sends no message.
// pointerOverWindow: the caption style is on and the main window is under the pointer.
CaptionEffect CaptionHoverTick(CaptionState& s, bool pointerOverWindow, bool inTopBar, int32_t buttonUnder,
                               double nowMs);
// Hover and glows of the buttons forgotten (a button runs).
void ForgetCaptionHover(CaptionState& s);
// Minimising forgets hover, press and every glow.
void ResetCaptionState(CaptionState& s);
// Top-bar glow toward the bar's hover (250 ms, only with the caption style), button glows toward
// their hover (150 ms); true when a value changed.
bool StepCaptionGlows(CaptionState& s, bool captionStyle, double dtMs);
