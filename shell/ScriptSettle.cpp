/*
 * Decides, one look at a time, whether the window has come to rest, by comparing the counters of a
 * quiet look with those of a later one.
 */
#include "shell/ScriptSettle.h"

SettleVerdict StepSettle(SettleWatch& watch, const SettleSignals& now, double nowMs) {
  if (!watch.started) {
    watch = SettleWatch{};
    watch.started = true;
    watch.startMs = nowMs;
  }
  const bool pending = now.workUnderWay || now.workerBusy || now.resultsWaiting || now.animating || now.changeNotDrawn;
  if (!pending && watch.quiet && now.framesDrawn > watch.quietFrames && now.resultsTaken == watch.quietResults) {
    watch.started = false;
    return SettleVerdict::Settled;
  }
  // Tested after the settled case, so a look that settles right at the limit still reports
  // Settled.
  if (nowMs - watch.startMs >= kSettleLimitMs) {
    watch.started = false;
    return SettleVerdict::GaveUp;
  }
  if (pending) {
    watch.quiet = false;
    return SettleVerdict::Hold;
  }
  // Quiet now: the frame drawn after this look shows everything that came before it.
  if (!watch.quiet || now.resultsTaken != watch.quietResults) {
    watch.quiet = true;
    watch.quietFrames = now.framesDrawn;
    watch.quietResults = now.resultsTaken;
  }
  return SettleVerdict::AskFrame;
}
