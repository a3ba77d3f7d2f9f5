// Plain rules of the window program: the UI clock's steps, the easing curve, the toolbar's
// glow and tooltip timing, the default window geometry, the script player, the text format
// table and the messages of an EDIT whose picture the frame shows.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>
#include <commctrl.h>

#include <cmath>

#include "shell/ControlPicture.h"
#include "shell/FrameComposition.h"
#include "shell/ScriptPlayer.h"
#include "shell/ScriptSettle.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "shell/WindowGeometry.h"

namespace {

TEST(UiClock, EaseInOutCubic) {
  struct Case {
    double t, expected;
  } cases[] = {{-1, 0}, {0, 0}, {0.25, 0.0625}, {0.5, 0.5}, {0.75, 0.9375}, {1, 1}, {2, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(EaseInOutCubic(c.t), c.expected) << c.t;
  // Continuous and rising through the middle.
  EXPECT_NEAR(EaseInOutCubic(0.4999999), EaseInOutCubic(0.5000001), 1e-5);
  EXPECT_LT(EaseInOutCubic(0.49), EaseInOutCubic(0.51));
}

TEST(UiClock, StepClockCapsAndIdles) {
  double clock = 0;
  EXPECT_EQ(StepClock(clock, 5000), 16);  // idle clock: 16 ms
  EXPECT_EQ(clock, 5000);
  EXPECT_EQ(StepClock(clock, 5007), 7);
  EXPECT_EQ(StepClock(clock, 5507), 100);  // a stall counts as 100 ms
  EXPECT_EQ(clock, 5507);
}

TEST(UiClock, StepTowardNeverPasses) {
  double v = 0;
  EXPECT_TRUE(StepToward(v, 1, 16.0 / 250));
  EXPECT_DOUBLE_EQ(v, 0.064);
  EXPECT_TRUE(StepToward(v, 1, 2));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(StepToward(v, 1, 0.1));  // at target: no change, no frame
  EXPECT_TRUE(StepToward(v, 0, 0.3));
  EXPECT_DOUBLE_EQ(v, 0.7);
  EXPECT_TRUE(StepToward(v, 0, 5));
  EXPECT_EQ(v, 0);
  // A 250 ms fade at 16 ms frames takes 16 steps.
  int steps = 0;
  for (double p = 0; StepToward(p, 1, 16.0 / 250);) ++steps;
  EXPECT_EQ(steps, 16);
}

TEST(UiClock, ApproachTargetEasesAndSnaps) {
  double v = 0;
  EXPECT_TRUE(ApproachTarget(v, 100, 55, 0.3));
  EXPECT_NEAR(v, 100 * (1 - std::exp(-1.0)), 1e-9);
  double w = 99.8;  // closer than 0.3 after the step: snaps
  EXPECT_TRUE(ApproachTarget(w, 100, 16, 0.3));
  EXPECT_EQ(w, 100);
  EXPECT_FALSE(ApproachTarget(w, 100, 16, 0.3));
  double a = 10;  // angles snap at 0.2 degree
  int frames = 0;
  while (ApproachTarget(a, 0, 16, 0.2)) ++frames;
  EXPECT_EQ(a, 0);
  EXPECT_LT(frames, 40);
}

TEST(FrameComposition, ToolbarGlowAndTooltipTiming) {
  double glows[kCmdCount] = {};
  double fade = 0;
  ToolbarHoverState hover;
  hover.hoveredCmd = 5;
  hover.hasTooltip = true;
  hover.hoverStartMs = 1000;
  // 100 ms into the hover: the glow rises, the tooltip still waits but frames keep coming.
  EXPECT_TRUE(StepToolbarHover(glows, fade, hover, 1100, 75));
  EXPECT_DOUBLE_EQ(glows[5], 0.5);
  EXPECT_EQ(fade, 0);
  EXPECT_TRUE(StepToolbarHover(glows, fade, hover, 1200, 100));
  EXPECT_EQ(glows[5], 1);
  EXPECT_EQ(fade, 0);
  // After 600 ms the tooltip fades in over 150 ms.
  EXPECT_TRUE(StepToolbarHover(glows, fade, hover, 1601, 75));
  EXPECT_DOUBLE_EQ(fade, 0.5);
  EXPECT_TRUE(StepToolbarHover(glows, fade, hover, 1700, 100));
  EXPECT_EQ(fade, 1);
  EXPECT_FALSE(StepToolbarHover(glows, fade, hover, 1800, 16));  // settled: no more frames
  // A press hides the tooltip.
  hover.pressIdle = false;
  EXPECT_TRUE(StepToolbarHover(glows, fade, hover, 1900, 150));
  EXPECT_EQ(fade, 0);
  // Another button: the old glow falls, the new one rises.
  hover = {};
  hover.hoveredCmd = 7;
  hover.hoverStartMs = 2000;
  EXPECT_TRUE(StepToolbarHover(glows, fade, hover, 2010, 75));
  EXPECT_DOUBLE_EQ(glows[5], 0.5);
  EXPECT_DOUBLE_EQ(glows[7], 0.5);
}

TEST(FrameComposition, ButtonWithoutTooltipAsksForNoFrames) {
  double glows[kCmdCount] = {};
  glows[3] = 1;
  double fade = 0;
  ToolbarHoverState hover;
  hover.hoveredCmd = 3;
  hover.hasTooltip = false;
  EXPECT_FALSE(StepToolbarHover(glows, fade, hover, 10000, 16));
  ToolbarHoverState none;
  EXPECT_TRUE(StepToolbarHover(glows, fade, none, 10000, 16));  // leaving fades the glow
}

TEST(WindowGeometry, DefaultSizeCappedAndCentred) {
  struct Case {
    RECT work;
    float scale;
    WindowBox expected;
  } cases[] = {
      {{0, 0, 1600, 1000}, 1.0f, {240, 120, 1120, 760}},
      {{0, 0, 1920, 1040}, 1.5f, {120, 20, 1680, 1000}},           // height capped, centred
      {{0, 0, 1024, 728}, 1.0f, {20, 20, 984, 688}},               // both capped by the work area
      {{100, 50, 1700, 1050}, 1.25f, {200, 75, 1400, 950}},        // 1120 x 1.25, 760 x 1.25
      {{-1280, 0, 0, 1024}, 1.0f, {-1200, 132, 1120, 760}},        // work area left of (0, 0)
      {{0, 0, 1365, 767}, 1.0f, {122, 20, 1120, 727}},             // odd remainder truncates
  };
  for (const Case& c : cases) {
    WindowBox b = ComputeDefaultGeometry(c.work, c.scale);
    const WindowBox& e = c.expected;
    EXPECT_EQ(b.width, e.width) << c.work.right;
    EXPECT_EQ(b.height, e.height) << c.work.right;
    EXPECT_EQ(b.x, e.x) << c.work.right;
    EXPECT_EQ(b.y, e.y) << c.work.right;
  }
}

TEST(ScriptPlayer, SplitsVerbAndArgument) {
  struct Case {
    const wchar_t* command;
    const wchar_t* verb;
    const wchar_t* argument;
  } cases[] = {
      {L"shot:C:\\out\\a.png", L"shot", L"C:\\out\\a.png"},
      {L"quit", L"quit", L""},
      {L"wait:", L"wait", L""},
      {L":x", L"", L"x"},
  };
  for (const Case& c : cases) {
    ScriptCommand s = SplitScriptCommand(c.command);
    EXPECT_EQ(s.verb, c.verb);
    EXPECT_EQ(s.argument, c.argument);
  }
  int w = 0, h = 0;
  ParseSizeArgument(L"800", &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 800);
  ParseSizeArgument(L"1000,700", &w, &h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 700);
  ParseSizeArgument(L"x,5", &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 5);
}

struct Played {
  double now = 0;
  std::vector<std::wstring> log;
  int repaints = 0;
  std::vector<std::wstring> files;
  ScriptActions Actions() {
    return ScriptActions{
        [this] { return now; },
        [this](const std::wstring& p) { log.push_back(L"shot " + p); },
        [this](int w, int h) { log.push_back(L"size " + std::to_wstring(w) + L"x" + std::to_wstring(h)); },
        [this] { log.push_back(L"quit"); },
        [this](const std::wstring& v, const std::wstring& a) { log.push_back(v + L"|" + a); },
        [this] { ++repaints; },
        [this](const std::wstring& path) { return std::find(files.begin(), files.end(), path) != files.end(); },
    };
  }
};

TEST(ScriptPlayer, WaitfileHoldsUntilTheFileExistsAndEndsThatTick) {
  std::vector<std::wstring> script = {L"shot:a.png", L"waitfile:go", L"shot:b.png", L"quit"};
  Played p;
  size_t index = 0;
  double waitUntil = 0;
  PlayScriptStep(script, index, waitUntil, p.Actions());
  PlayScriptStep(script, index, waitUntil, p.Actions());  // held: the file is not there
  EXPECT_EQ(p.log, (std::vector<std::wstring>{L"shot a.png"}));
  EXPECT_EQ(index, 1u);
  p.files.push_back(L"go");
  PlayScriptStep(script, index, waitUntil, p.Actions());  // found: nothing more in this tick
  EXPECT_EQ(p.log.size(), 1u);
  PlayScriptStep(script, index, waitUntil, p.Actions());
  EXPECT_EQ(p.log, (std::vector<std::wstring>{L"shot a.png", L"shot b.png", L"quit"}));
}

TEST(ScriptPlayer, PlaysUntilWaitAndHonoursIt) {
  std::vector<std::wstring> script = {L"size:800", L"shot:a.png", L"wait:500", L"shot:b.png", L"Quit",
                                      L"quit",     L"shot:never.png"};
  Played p;
  size_t index = 0;
  double waitUntil = 0;
  p.now = 1000;
  PlayScriptStep(script, index, waitUntil, p.Actions());  // several commands in one tick, in order
  EXPECT_EQ(p.log, (std::vector<std::wstring>{L"size 800x800", L"shot a.png"}));
  EXPECT_EQ(p.repaints, 2);  // "wait" asks for no repaint
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(waitUntil, 1500);

  p.now = 1499;  // the wait has not expired: nothing is played
  PlayScriptStep(script, index, waitUntil, p.Actions());
  EXPECT_EQ(p.log.size(), 2u);

  p.now = 1500;  // "Quit" is no "quit": it goes to the other commands; "quit" ends the tick
  PlayScriptStep(script, index, waitUntil, p.Actions());
  EXPECT_EQ(p.log, (std::vector<std::wstring>{L"size 800x800", L"shot a.png", L"shot b.png", L"Quit|", L"quit"}));
  EXPECT_EQ(index, 6u);

  // Later ticks play what follows; past the end a tick does nothing.
  PlayScriptStep(script, index, waitUntil, p.Actions());
  PlayScriptStep(script, index, waitUntil, p.Actions());
  EXPECT_EQ(p.log.back(), L"shot never.png");
  EXPECT_EQ(p.log.size(), 6u);
}

TEST(ScriptPlayer, WaitWithoutNumberWaitsZero) {
  std::vector<std::wstring> script = {L"wait:abc", L"shot:x"};
  Played p;
  p.now = 10;
  size_t index = 0;
  double waitUntil = 0;
  PlayScriptStep(script, index, waitUntil, p.Actions());
  EXPECT_EQ(waitUntil, 10);
  EXPECT_TRUE(p.log.empty());  // the tick still ends at the wait
  PlayScriptStep(script, index, waitUntil, p.Actions());
  EXPECT_EQ(p.log, std::vector<std::wstring>{L"shot x"});
}

// "idle" holds while work is under way; "working" the other way round, until the worker works.
TEST(ScriptPlayer, IdleWorkingAndReadyHoldUntilTheirState) {
  struct Case {
    const wchar_t* verb;
    bool holdsWhileBusy;
  } cases[] = {{L"idle", true}, {L"working", false}, {L"ready", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.verb);
    std::vector<std::wstring> script = {L"shot:a", c.verb, L"shot:b", c.verb, L"shot:c"};
    Played p;
    bool busy = c.holdsWhileBusy;
    ScriptActions actions = p.Actions();
    actions.busy = [&busy] { return busy; };
    actions.working = [&busy] { return busy; };
    if (std::wstring(c.verb) == L"ready") {
      actions.busy = [] { return true; };  // the later parts of an open do not hold it
      actions.windowBusy = [&busy] { return busy; };
    }
    size_t index = 0;
    double waitUntil = 0;
    PlayScriptStep(script, index, waitUntil, actions);
    PlayScriptStep(script, index, waitUntil, actions);  // held: nothing past the verb
    EXPECT_EQ(p.log, std::vector<std::wstring>{L"shot a"});
    EXPECT_EQ(index, 1u);
    busy = !busy;  // both pass at once in the same tick
    PlayScriptStep(script, index, waitUntil, actions);
    EXPECT_EQ(p.log, (std::vector<std::wstring>{L"shot a", L"shot b", L"shot c"}));
    EXPECT_EQ(index, script.size());
  }
}

TEST(ScriptPlayer, SettledHoldsUntilTheWindowSettledAndPlaysOnInTheSameTick) {
  std::vector<std::wstring> script = {L"settled", L"shot:a", L"settled", L"shot:b"};
  Played p;
  int looks = 0;
  bool settled = false;
  ScriptActions actions = p.Actions();
  actions.settled = [&] {
    ++looks;
    return settled;
  };
  size_t index = 0;
  double waitUntil = 0;
  PlayScriptStep(script, index, waitUntil, actions);
  PlayScriptStep(script, index, waitUntil, actions);
  EXPECT_TRUE(p.log.empty());
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(looks, 2);  // one look a tick
  settled = true;
  PlayScriptStep(script, index, waitUntil, actions);
  EXPECT_EQ(p.log, (std::vector<std::wstring>{L"shot a", L"shot b"}));
}

// Each case: the looks of one "settled" command in order, each with what the window shows and
// the verdict expected.
TEST(ScriptSettle, HoldsForPendingWorkAndNeedsAQuietLookAndAFrameAfterIt) {
  struct Look {
    SettleSignals signals;
    double ms;
    SettleVerdict verdict;
  };
  auto quiet = [](uint64_t frames, uint64_t results = 0) {
    SettleSignals s;
    s.framesDrawn = frames;
    s.resultsTaken = results;
    return s;
  };
  auto with = [&](uint64_t frames, bool SettleSignals::*flag) {
    SettleSignals s = quiet(frames);
    s.*flag = true;
    return s;
  };
  using V = SettleVerdict;
  struct Case {
    const char* name;
    std::vector<Look> looks;
  } cases[] = {
      {"a window at rest settles after the frame asked for",
       {{quiet(5), 0, V::AskFrame}, {quiet(5), 50, V::AskFrame}, {quiet(6), 100, V::Settled}}},
      {"a frame drawn before the first quiet look is not enough", {{quiet(9), 0, V::AskFrame}}},
      {"a job holds",
       {{with(5, &SettleSignals::workUnderWay), 0, V::Hold}, {quiet(6), 50, V::AskFrame}, {quiet(7), 100, V::Settled}}},
      {"the worker holds", {{with(5, &SettleSignals::workerBusy), 0, V::Hold}}},
      {"a posted result not taken holds", {{with(5, &SettleSignals::resultsWaiting), 0, V::Hold}}},
      {"an animation holds", {{with(5, &SettleSignals::animating), 0, V::Hold}}},
      {"a change not drawn holds", {{with(5, &SettleSignals::changeNotDrawn), 0, V::Hold}}},
      {"something pending between the looks begins the quiet again",
       {{quiet(5), 0, V::AskFrame},
        {with(6, &SettleSignals::animating), 50, V::Hold},
        {quiet(7), 100, V::AskFrame},
        {quiet(8), 150, V::Settled}}},
      {"a result taken after the quiet look needs a frame after it",
       {{quiet(5, 1), 0, V::AskFrame}, {quiet(6, 2), 50, V::AskFrame}, {quiet(7, 2), 100, V::Settled}}},
      {"a window that never settles is given up",
       {{with(5, &SettleSignals::animating), 0, V::Hold},
        {with(9, &SettleSignals::animating), kSettleLimitMs - 1, V::Hold},
        {with(9, &SettleSignals::animating), kSettleLimitMs, V::GaveUp}}},
      {"a window never drawing again is given up", {{quiet(5), 0, V::AskFrame}, {quiet(5), kSettleLimitMs, V::GaveUp}}},
  };
  for (const Case& c : cases) {
    SettleWatch watch;
    const double start = 1000;
    for (size_t i = 0; i < c.looks.size(); ++i)
      EXPECT_EQ(StepSettle(watch, c.looks[i].signals, start + c.looks[i].ms), c.looks[i].verdict)
          << c.name << ", look " << i;
  }
}

TEST(ScriptSettle, ANewCommandStartsItsOwnWatch) {
  SettleWatch watch;
  SettleSignals s;
  s.framesDrawn = 1;
  EXPECT_EQ(StepSettle(watch, s, 0), SettleVerdict::AskFrame);
  s.framesDrawn = 2;
  EXPECT_EQ(StepSettle(watch, s, 50), SettleVerdict::Settled);
  // The next "settled": its own quiet look and its own frame, and its own time limit.
  EXPECT_EQ(StepSettle(watch, s, kSettleLimitMs + 100), SettleVerdict::AskFrame);
  s.framesDrawn = 3;
  EXPECT_EQ(StepSettle(watch, s, kSettleLimitMs + 150), SettleVerdict::Settled);
}

TEST(UiText, FormatTable) {
  struct Case {
    int index;
    float size;
    int weight;
    DWRITE_TEXT_ALIGNMENT align;
    bool wrapped;
  } cases[] = {
      {0, 24, 700, DWRITE_TEXT_ALIGNMENT_LEADING, false},  {3, 17, 600, DWRITE_TEXT_ALIGNMENT_CENTER, false},
      {4, 14, 400, DWRITE_TEXT_ALIGNMENT_LEADING, false},  {9, 12, 600, DWRITE_TEXT_ALIGNMENT_CENTER, false},
      {10, 13, 600, DWRITE_TEXT_ALIGNMENT_CENTER, false},  {11, 14, 400, DWRITE_TEXT_ALIGNMENT_LEADING, true},
      {12, 14, 400, DWRITE_TEXT_ALIGNMENT_CENTER, true},   {13, 14, 400, DWRITE_TEXT_ALIGNMENT_TRAILING, false},
  };
  for (const Case& c : cases) {
    const TextFormatSpec& s = GetTextFormatSpec(c.index);
    EXPECT_EQ(s.size, c.size) << c.index;
    EXPECT_EQ(s.weight, c.weight) << c.index;
    EXPECT_EQ(s.alignment, c.align) << c.index;
    EXPECT_EQ(s.wrapped, c.wrapped) << c.index;
  }
  EXPECT_FALSE(TextFormatsNeedRebuild(1.5f, 1.5f, true));
  EXPECT_TRUE(TextFormatsNeedRebuild(1.5f, 1.0f, true));
  EXPECT_TRUE(TextFormatsNeedRebuild(1.0f, 1.0f, false));
  EXPECT_TRUE(TextFormatsNeedRebuild(NAN, NAN, true));
}

// Text reaches DirectWrite cut to a length the layout handles, never splitting a character.
TEST(UiText, LongTextsAreCutAtACharacterWithAnEllipsis) {
  struct Case {
    std::wstring text;
    size_t limit;
    std::wstring expected;
  };
  const std::wstring smile = L"\U0001F600";  // two UTF-16 units
  const Case cases[] = {
      {L"", 3, L""},
      {L"abc", 3, L"abc"},
      {L"abcd", 3, L"abc\u2026"},
      {L"目录删除", 2, L"目录\u2026"},
      {L"ab" + smile, 3, L"ab\u2026"},          // the pair is not split
      {L"ab" + smile, 4, L"ab" + smile},
      {L"a" + smile + L"b", 3, L"a" + smile + L"\u2026"},
      {smile, 1, L"\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutUiText(c.text, c.limit), c.expected) << c.text << " " << c.limit;
  const std::wstring huge(1 << 20, L'\u76EE');
  EXPECT_EQ(CutUiText(huge, kLineTextLimit).size(), kLineTextLimit + 1);
  EXPECT_EQ(UiTextLimit(4), kLineTextLimit);
  EXPECT_EQ(UiTextLimit(11), kWrappedTextLimit);
  EXPECT_EQ(UiTextLimit(12), kWrappedTextLimit);
}

TEST(ControlPicture, WhatAnEditIsToldThatChangesItsPicture) {
  struct Case {
    UINT message;
    WPARAM wParam;
    bool frame;
  };
  const Case cases[] = {
      {WM_CHAR, 'a', true},          {WM_KEYDOWN, VK_LEFT, true},   {WM_KEYUP, VK_LEFT, false},
      {WM_LBUTTONDOWN, 0, true},     {WM_MOUSEMOVE, MK_LBUTTON, true},
      {WM_MOUSEMOVE, 0, false},      // the pointer only passing over it
      {WM_SETTEXT, 0, true},         {WM_PASTE, 0, true},           {EM_SETSEL, 0, true},
      {WM_SETFOCUS, 0, true},        {WM_KILLFOCUS, 0, true},
      // Scrolling its text: the messages whose handling moves its offsets.
      {EM_LINESCROLL, 0, true},      {EM_SCROLLCARET, 0, true},     {WM_HSCROLL, SB_LINERIGHT, true},
      {EM_SETMARGINS, 0, true},
      // What drawing its picture sends must never ask for another frame.
      {WM_PRINT, 0, false},          {WM_PRINTCLIENT, 0, false},    {WM_PAINT, 0, false},
      {WM_ERASEBKGND, 0, false},     {WM_GETTEXT, 0, false},        {WM_GETTEXTLENGTH, 0, false},
      {EM_GETSEL, 0, false},         {WM_NCHITTEST, 0, false},      {WM_SETCURSOR, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(EditMessageChangesPicture(c.message, c.wParam), c.frame) << c.message;
}

}  // namespace
