// The rule behind the script's "settled": the window has nothing pending that would change its
// next frame, and a frame was drawn after that was seen. A plain function over plain records; the
// script player reads the window into SettleSignals once per tick.
//
// What counts: work that ends by itself (a job or open, the worker's page renders, thumbnails and
// page text, results posted and not yet taken, an animation that runs to its end, a change not
// drawn yet). What does not: what never ends while the window rests, such as a toast standing on
// screen or the turning spinner of a job toast (the job itself counts).
#pragma once

#include <cstdint>

// What may still change the next frame, read at one script tick.
struct SettleSignals {
  bool workUnderWay = false;    // a job or page operation runs, or files are still being opened
  bool workerBusy = false;      // the worker has requests queued or is serving one
  bool resultsWaiting = false;  // results posted to the window and not taken yet
  bool animating = false;       // the last frame ran an animation that ends by itself
  bool changeNotDrawn = false;  // a frame is asked for by a change rather than by an animation
  uint64_t framesDrawn = 0;     // frames drawn since start
  uint64_t resultsTaken = 0;    // posted results the window has taken since start
};

// The progress of one "settled" command; a fresh record (or one left by a finished command)
// starts a new one.
struct SettleWatch {
  bool started = false;
  double startMs = 0;          // UI clock at the command's first look
  bool quiet = false;          // the last look found nothing pending
  uint64_t quietFrames = 0;    // framesDrawn at the look that began the quiet
  uint64_t quietResults = 0;   // resultsTaken at that look
};

enum class SettleVerdict {
  Hold,      // something is pending: look again at the next tick
  AskFrame,  // nothing pending, but no frame drawn since: ask for one and look again
  Settled,   // go on
  GaveUp,    // kSettleLimitMs passed without settling: go on, the test's own checks will fail
};

// Long enough for a loaded two-core machine; only a window that never settles waits this long.
constexpr double kSettleLimitMs = 60000;

// One look at nowMs. Settled once a look finds nothing pending after an earlier look that found
// nothing pending, with a frame drawn and no result taken in between.
SettleVerdict StepSettle(SettleWatch& watch, const SettleSignals& now, double nowMs);
