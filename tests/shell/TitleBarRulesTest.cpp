// The custom title bar as plain functions: caption-button geometry and the window's hit test at
// 100 %, 125 % and 150 %, maximised and not, and the press and hover state of the buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/TitleBarRules.h"

namespace {

// Plain numbers and hit-test codes go into the title bar rules, and the results are compared with
// values worked out by hand, with no window involved. The geometry and hit-test cases are
// stateless tables. The press, hover and glow tests instead keep one CaptionState that the calls
// change, while the returned CaptionEffect tells the caller what to do, such as take the capture,
// repaint or start the timer. Those calls build on one another and cannot be reordered. Times are
// arguments in milliseconds, so nothing waits.
TEST(CaptionButtons, GeometryFollowsTheScale) {
  struct Case {
    float scale;
    double width;
    int bw, bh;
    // Left edge of the minimise button, three rounded button widths in from the right. At 1.25
    // that is 1400 - 174 = 1226, and the edges after it are 1284, 1342 and 1400.
    float minLeft;
  } cases[] = {
      {1.0f, 1120, 46, 32, 1120 - 3 * 46},
      {1.25f, 1400, 58, 40, 1400 - 3 * 58},  // 57.5 rounds up
      {1.5f, 1680, 69, 48, 1680 - 3 * 69},
      {1.75f, 1000, 81, 56, 1000 - 3 * 81},  // 80.5 rounds up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(CaptionButtonWidth(c.scale), c.bw);
    EXPECT_EQ(CaptionButtonHeight(c.scale), c.bh);
    UiRect minimise = CaptionButtonRect(kCaptionMinimise, c.width, c.scale);
    UiRect maximise = CaptionButtonRect(kCaptionMaximise, c.width, c.scale);
    UiRect close = CaptionButtonRect(kCaptionClose, c.width, c.scale);
    EXPECT_EQ(minimise, (UiRect{c.minLeft, 0, c.minLeft + c.bw, static_cast<float>(c.bh)}));
    // Neighbours must share an edge: a gap would be a dead strip between two buttons, an overlap a
    // point that belongs to both.
    EXPECT_EQ(maximise.left, minimise.right);
    EXPECT_EQ(close.left, maximise.right);
    EXPECT_EQ(close.right, c.width);  // flush with the right edge
  }
}

// A button owns its left and top edges but not its right and bottom ones, so x = 808 is already
// maximise while 807.9 is still minimise. x = 900 and y = 32 lie just outside.
TEST(CaptionButtons, HitTestIsHalfOpen) {
  const double w = 900;  // buttons at 762..808..854..900, 0..32 high
  struct Case {
    double x, y;
    int32_t button;
  } cases[] = {
      {761, 5, kCaptionNone},     {762, 5, kCaptionMinimise}, {807.9, 5, kCaptionMinimise},
      {808, 5, kCaptionMaximise}, {853, 31, kCaptionMaximise}, {854, 0, kCaptionClose},
      {899, 31, kCaptionClose},   {900, 5, kCaptionNone},     {880, 32, kCaptionNone},
      {880, -1, kCaptionNone},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTestCaptionButtons(c.x, c.y, w, 1.0f), c.button) << c.x << "," << c.y;
}

// The rows fix which rule wins where several apply. The resize band comes first, even over a
// control or the close button; then the caption buttons, which an open menu does not cover; then a
// menu or control, which turns the bar into client area. What remains of the bar is caption.
// Maximised, the band drops out, so (990, 2) changes from HTTOPRIGHT to HTCLOSE.
TEST(TitleBarHit, WhatEachPartOfTheBarIsToTheSystem) {
  // Client 1000 px wide (1500 at 150 %), top bar 76 px (114), resize band 8 px (12).
  struct Case {
    const char* what;
    float scale;
    bool maximised;
    double x, y;
    bool overlay, control;
    int expected;
  } cases[] = {
      {"top band, left corner", 1, false, 10, 2, false, false, HTTOPLEFT},
      {"top band, right corner over close", 1, false, 990, 2, false, false, HTTOPRIGHT},
      {"top band, middle", 1, false, 500, 7, false, false, HTTOP},
      {"top band over a toolbar control", 1, false, 500, 7, false, true, HTTOP},
      {"maximised: no band, the button", 1, true, 990, 2, false, false, HTCLOSE},
      {"maximised: no band, empty bar", 1, true, 500, 2, false, false, HTCAPTION},
      {"below the band, minimise", 1, false, 1000 - 3 * 46, 8, false, false, HTMINBUTTON},
      {"maximise", 1, false, 1000 - 2 * 46 + 1, 20, false, false, HTMAXBUTTON},
      {"close", 1, false, 999, 31, false, false, HTCLOSE},
      {"under the close button, still the bar", 1, false, 999, 32, false, false, HTCAPTION},
      {"empty bar drags", 1, false, 400, 50, false, false, HTCAPTION},
      {"a control takes the click", 1, false, 400, 50, false, true, HTCLIENT},
      {"open menu takes the whole bar", 1, false, 400, 50, true, false, HTCLIENT},
      {"open menu leaves the buttons", 1, false, 990, 20, true, false, HTCLOSE},
      {"below the bar", 1, false, 400, 76, false, false, HTCLIENT},
      {"150 %: top band", 1.5f, false, 750, 11, false, false, HTTOP},
      {"150 %: left corner is 24 px", 1.5f, false, 23, 5, false, false, HTTOPLEFT},
      {"150 %: past the corner", 1.5f, false, 24, 5, false, false, HTTOP},
      {"150 %: minimise", 1.5f, false, 1500 - 3 * 69, 12, false, false, HTMINBUTTON},
      {"150 %: maximise, maximised", 1.5f, true, 1500 - 2 * 69, 0, false, false, HTMAXBUTTON},
      {"150 %: close ends at 48 px", 1.5f, true, 1499, 47, false, false, HTCLOSE},
      {"150 %: bar under the buttons", 1.5f, true, 1499, 48, false, false, HTCAPTION},
      {"150 %: bar ends at 114 px", 1.5f, true, 600, 113, false, false, HTCAPTION},
      {"150 %: content", 1.5f, true, 600, 114, false, false, HTCLIENT},
  };
  for (const Case& c : cases) {
    TitleBarHitInput in;
    in.x = c.x;
    in.y = c.y;
    in.scale = c.scale;
    // The width scales with the row, and the button columns follow it: at 1.5 it is 1500, so
    // minimise starts at 1500 - 207 = 1293.
    in.clientWidth = 1000 * c.scale;
    in.maximised = c.maximised;
    // 8 px at 100 % and 12 px at 150 %. There the band is rows 0 to 11, which is why y = 11 gives
    // HTTOP and y = 12 already reaches the minimise button.
    in.resizeFrame = static_cast<int>(8 * c.scale);
    in.topBarHeight = 76 * c.scale;
    in.overlayTakesInput = c.overlay;
    in.onBarControl = c.control;
    EXPECT_EQ(DecideTitleBarHit(in), c.expected) << c.what;
  }
}

TEST(TitleBarHit, ButtonsMapToHitCodesAndSystemCommands) {
  EXPECT_EQ(CaptionButtonHitCode(kCaptionMinimise), HTMINBUTTON);
  EXPECT_EQ(CaptionButtonHitCode(kCaptionMaximise), HTMAXBUTTON);
  EXPECT_EQ(CaptionButtonHitCode(kCaptionClose), HTCLOSE);
  // 0 is HTNOWHERE, so "no button" cannot be confused with any of the three button codes.
  EXPECT_EQ(CaptionButtonHitCode(kCaptionNone), 0);
  // The round trip shows that the two mappings are inverses for the three buttons; the checks
  // after it make sure that the caption and the client area do not turn into a button.
  for (int code : {HTMINBUTTON, HTMAXBUTTON, HTCLOSE})
    EXPECT_EQ(CaptionButtonHitCode(CaptionButtonFromHitCode(code)), code);
  EXPECT_EQ(CaptionButtonFromHitCode(HTCAPTION), kCaptionNone);
  EXPECT_EQ(CaptionButtonFromHitCode(HTCLIENT), kCaptionNone);

  EXPECT_EQ(CaptionSysCommand(kCaptionMinimise, false), SC_MINIMIZE);
  // One button sends two commands, and the maximised flag picks between them. Its hit code stays
  // HTMAXBUTTON in both states.
  EXPECT_EQ(CaptionSysCommand(kCaptionMaximise, false), SC_MAXIMIZE);
  EXPECT_EQ(CaptionSysCommand(kCaptionMaximise, true), SC_RESTORE);
  EXPECT_EQ(CaptionSysCommand(kCaptionClose, true), SC_CLOSE);
}

// Windows places a maximised window so that its frame lies outside the monitor: with an 8 px frame
// the top is -8, and adding the frame back gives 0. Without that step the top rows of the drawn
// bar would be off the screen.
TEST(WindowFrame, MaximisedClientStartsBelowTheSpill) {
  EXPECT_EQ(ClientTopAfterFrameCalc(100, false, 8), 100);  // the client reaches the window's top
  EXPECT_EQ(ClientTopAfterFrameCalc(-8, true, 8), 0);      // maximised: the monitor's top edge
  EXPECT_EQ(ClientTopAfterFrameCalc(-11, true, 11), 0);
}

TEST(CaptionGlyph, PixelAlignedAtEveryScale) {
  struct Case {
    float scale;
    // stroke, half and offset are 1, 5 and 2 times the scale, rounded to whole pixels; radius is
    // 1.5 times the scale and stays unrounded, hence its float comparison below.
    float stroke, half, x, y, radius, offset;
  } cases[] = {
      {1.0f, 1, 5, 100.5f, 16.5f, 1.5f, 2},     // odd width: on pixel centres
      {1.25f, 1, 6, 100.5f, 16.5f, 1.875f, 3},  // 6.25 -> 6, 2.5 -> 3
      {1.5f, 2, 8, 100, 16, 2.25f, 3},          // even width: on pixel edges; 7.5 -> 8
      {2.0f, 2, 10, 100, 16, 3, 4},
  };
  for (const Case& c : cases) {
    // The centre is off the pixel grid. It is rounded to (100, 16), and an odd stroke then adds
    // half a pixel: a 1 px line centred on 100.5 fills exactly one column, while one centred on
    // 100 would smear over two.
    CaptionGlyphMetrics m = ComputeCaptionGlyph(c.scale, 99.6, 16.4);
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(m.stroke, c.stroke);
    EXPECT_EQ(m.half, c.half);
    EXPECT_EQ(m.x, c.x);
    EXPECT_EQ(m.y, c.y);
    EXPECT_FLOAT_EQ(m.radius, c.radius);
    EXPECT_EQ(m.offset, c.offset);
  }
}

TEST(CaptionPress, RunsOnlyWhenReleasedOverThePressedButton) {
  CaptionState s;
  // The press marks the button and asks for the capture, without which a release outside the
  // window would not be reported here.
  CaptionEffect down = CaptionNcButtonDown(s, HTCLOSE);
  EXPECT_TRUE(down.finished);
  EXPECT_TRUE(down.capture);
  EXPECT_EQ(s.press, kCaptionClose);
  EXPECT_EQ(s.hover, kCaptionClose);

  // Moving off the button (the capture turns moves into client moves) drops the hover only.
  CaptionEffect off = CaptionMouseMove(s, kCaptionNone, true, 1000);
  EXPECT_TRUE(off.finished);  // the view does not see it
  EXPECT_TRUE(off.repaint);
  EXPECT_EQ(s.hover, kCaptionNone);
  // The release is still consumed and the capture given back, because the press began on a button;
  // only the command is dropped.
  CaptionEffect upOff = CaptionButtonUp(s, kCaptionNone);
  EXPECT_TRUE(upOff.finished);
  EXPECT_TRUE(upOff.releaseCapture);
  EXPECT_EQ(upOff.run, kCaptionNone);
  EXPECT_EQ(s.press, kCaptionNone);

  // Moving back before the release runs it, and forgets hover and glows.
  CaptionNcButtonDown(s, HTCLOSE);
  CaptionMouseMove(s, kCaptionMaximise, true, 1000);
  CaptionMouseMove(s, kCaptionClose, true, 1010);
  // Set by hand, since no glow step runs in this test. Otherwise the check for 0 after the release
  // would prove nothing.
  s.glow[kCaptionClose] = 0.7;
  CaptionEffect up = CaptionButtonUp(s, kCaptionClose);
  EXPECT_EQ(up.run, kCaptionClose);
  EXPECT_EQ(s.hover, kCaptionNone);
  EXPECT_EQ(s.glow[kCaptionClose], 0);

  // Released over another button: nothing runs.
  CaptionNcButtonDown(s, HTMINBUTTON);
  EXPECT_EQ(CaptionButtonUp(s, kCaptionMaximise).run, kCaptionNone);
}

TEST(CaptionPress, NonClientReleaseAndLostCapture) {
  CaptionState s;
  EXPECT_FALSE(CaptionNcButtonDown(s, HTCAPTION).finished);  // the system drags the window
  EXPECT_FALSE(CaptionNcButtonUp(s, HTMAXBUTTON).finished);  // no press: the chain has it

  CaptionNcButtonDown(s, HTMAXBUTTON);
  // A non-client release over another button leaves the press standing, as the next call shows by
  // still running maximise. CaptionButtonUp differs: it ends the press wherever the pointer is.
  EXPECT_FALSE(CaptionNcButtonUp(s, HTMINBUTTON).finished);
  CaptionEffect up = CaptionNcButtonUp(s, HTMAXBUTTON);
  EXPECT_TRUE(up.finished);
  EXPECT_EQ(up.run, kCaptionMaximise);
  EXPECT_TRUE(up.releaseCapture);

  CaptionNcButtonDown(s, HTMINBUTTON);
  // Losing the capture cancels the press without running anything. The message is not consumed,
  // but a repaint is needed because the button was drawn as pressed.
  CaptionEffect lost = CaptionCaptureLost(s);
  EXPECT_FALSE(lost.finished);
  EXPECT_TRUE(lost.repaint);
  EXPECT_EQ(s.press, kCaptionNone);
  EXPECT_EQ(CaptionButtonUp(s, kCaptionMinimise).run, kCaptionNone);  // the press is gone
  // With no press, a client move is passed on, unlike the moves during a press, which are
  // consumed.
  EXPECT_FALSE(CaptionMouseMove(s, kCaptionMinimise, true, 0).finished);
}

TEST(CaptionHover, FollowsTheSystemAndEndsWhenThePointerLeaves) {
  CaptionState s;
  CaptionEffect enter = CaptionNcMouseMove(s, HTMAXBUTTON, true, 1000);
  EXPECT_FALSE(enter.finished);  // the chain still sees the move
  EXPECT_TRUE(enter.repaint);
  EXPECT_TRUE(enter.startTimer);
  EXPECT_TRUE(s.titleBarHover);
  EXPECT_EQ(s.hover, kCaptionMaximise);
  // The effect only asks for the timer; the caller records that it runs. With the flag set,
  // further moves do not ask again.
  s.timerOn = true;
  EXPECT_FALSE(CaptionNcMouseMove(s, HTMAXBUTTON, true, 1020).repaint);  // nothing changed
  EXPECT_FALSE(CaptionNcMouseMove(s, HTMAXBUTTON, true, 1020).startTimer);

  // The pointer leaves the window over the button: the next tick clears the hover.
  CaptionEffect tick = CaptionHoverTick(s, false, false, kCaptionNone, 1050);
  EXPECT_TRUE(tick.finished);
  EXPECT_TRUE(tick.repaint);
  EXPECT_EQ(s.hover, kCaptionNone);
  EXPECT_TRUE(s.titleBarHover);  // the bar stays lit for a second
  EXPECT_FALSE(tick.stopTimer);

  s.titleBarGlow = 1;
  // 2021 is 1001 ms after the move at 1020, so the bar's second is over.
  CaptionEffect late = CaptionHoverTick(s, false, false, kCaptionNone, 2021);
  EXPECT_FALSE(s.titleBarHover);
  EXPECT_TRUE(late.repaint);
  EXPECT_FALSE(late.stopTimer);  // the bar's glow still fades
  // 300 ms is more than the 250 ms a full fade takes, so the glow stops at 0 instead of going
  // below it. The step still returns true because it changed something.
  EXPECT_TRUE(StepCaptionGlows(s, true, 300));
  EXPECT_EQ(s.titleBarGlow, 0);
  // The timer ends only when both the bar's hover and its glow are gone, and the tick clears
  // timerOn itself, so a later move can ask for the timer again.
  CaptionEffect last = CaptionHoverTick(s, false, false, kCaptionNone, 2071);
  EXPECT_TRUE(last.stopTimer);
  EXPECT_FALSE(s.timerOn);
}

TEST(CaptionHover, TickKeepsTheBarLitWhilePointerIsInsideOrAButtonIsPressed) {
  CaptionState s;
  s.titleBarHover = true;
  s.timerOn = true;
  s.titleBarLastInsideMs = 0;
  // The last time inside was 0, so at 5000 the bar would have gone dark had the tick not found the
  // pointer inside.
  CaptionHoverTick(s, true, true, kCaptionClose, 5000);  // still in the bar: time refreshed
  EXPECT_EQ(s.titleBarLastInsideMs, 5000);
  EXPECT_EQ(s.hover, kCaptionClose);
  EXPECT_TRUE(s.titleBarHover);

  s.press = kCaptionClose;
  CaptionHoverTick(s, false, false, kCaptionNone, 9000);
  EXPECT_TRUE(s.titleBarHover);  // a press holds the bar
  s.press = kCaptionNone;
  // Same time as the tick before, with only the press removed. That the bar goes dark also shows
  // that a held press does not refresh the last time inside, which is still 5000.
  CaptionHoverTick(s, false, false, kCaptionNone, 9000);
  EXPECT_FALSE(s.titleBarHover);
}

TEST(CaptionGlows, TimedAndResetByMinimising) {
  CaptionState s;
  s.hover = kCaptionClose;
  s.titleBarHover = true;
  // 75 / 150 gives 0.5 for the button and 75 / 250 gives 0.3 for the bar.
  EXPECT_TRUE(StepCaptionGlows(s, true, 75));
  EXPECT_DOUBLE_EQ(s.glow[kCaptionClose], 0.5);  // 150 ms for a full glow
  EXPECT_DOUBLE_EQ(s.titleBarGlow, 0.3);         // 250 ms for the bar
  EXPECT_EQ(s.glow[kCaptionMinimise], 0);
  // Unlimited, the bar would reach 0.3 + 200 / 250 = 1.1; both glows are held at 1.
  StepCaptionGlows(s, true, 200);
  EXPECT_EQ(s.glow[kCaptionClose], 1);
  EXPECT_EQ(s.titleBarGlow, 1);
  EXPECT_FALSE(StepCaptionGlows(s, true, 0));

  // Full screen (no caption style): the bar's glow fades.
  StepCaptionGlows(s, false, 50);
  EXPECT_DOUBLE_EQ(s.titleBarGlow, 0.8);

  s.press = kCaptionClose;
  ResetCaptionState(s);
  EXPECT_EQ(s.hover, kCaptionNone);
  EXPECT_EQ(s.press, kCaptionNone);
  EXPECT_FALSE(s.titleBarHover);
  EXPECT_EQ(s.titleBarGlow, 0);
  for (double g : s.glow) EXPECT_EQ(g, 0);
}

}  // namespace
