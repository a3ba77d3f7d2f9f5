/*
 * Plays a list of text commands against the window from a timer. A command that has to wait does
 * not block: it leaves the index on itself and returns, and the next tick asks again.
 * PlayScriptStep holds the rules of order and waiting and reaches the window only through
 * ScriptActions, while RunScriptTick supplies the real actions and keeps the position and wait
 * time in globals between ticks. The functions that write measurements return false until there is
 * something to measure, which is what holds the script.
 */
#include "shell/ScriptPlayer.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "engine/FileHelpers.h"
#include "engine/PostedPayloads.h"
#include "engine/Worker.h"
#include "selftest/SelfTest.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/ScriptSettle.h"
#include "shell/ScriptShot.h"
#include "shell/TabGroups.h"
#include "shell/UiClock.h"
#include "view/FrameWake.h"
#include "view/MarkLayers.h"
#include "view/TextSelection.h"
#include "view/ViewState.h"

size_t gScriptIndex = 0;
double gScriptWaitUntil = 0;

// Only the first colon splits, so "waitfile:C:\a.txt" keeps the drive's colon in its argument.
ScriptCommand SplitScriptCommand(const std::wstring& command) {
  size_t colon = command.find(L':');
  if (colon == std::wstring::npos) return {command, L""};
  return {command.substr(0, colon), command.substr(colon + 1)};
}

// "800,600" gives 800 by 600 and "800" gives 800 by 800; text that is no number reads as 0.
void ParseSizeArgument(const std::wstring& argument, int* width, int* height) {
  *width = _wtoi(argument.c_str());
  size_t comma = argument.find(L',');
  *height = comma == std::wstring::npos ? *width : _wtoi(argument.c_str() + comma + 1);
}

void PlayScriptStep(const std::vector<std::wstring>& script, size_t& index, double& waitUntil,
                    const ScriptActions& actions) {
  while (index < script.size()) {
    if (actions.now() < waitUntil) return;
    ScriptCommand cmd = SplitScriptCommand(script[index]);
    // The holding verbs are tested before the index moves. A missing busy, settled or windowBusy
    // action lets the script pass, but a missing working action holds it.
    if (cmd.verb == L"idle" && actions.busy && actions.busy()) return;  // asked again next tick
    if (cmd.verb == L"settled" && actions.settled && !actions.settled()) return;
    if (cmd.verb == L"working" && (!actions.working || !actions.working())) return;
    if (cmd.verb == L"ready" && actions.windowBusy && actions.windowBusy()) return;
    // Moved on before the command runs, so a tick arriving from inside the command would not play
    // it twice. The file verbs below step back when they have to be asked again.
    ++index;
    if (cmd.verb == L"idle" || cmd.verb == L"settled" || cmd.verb == L"working" || cmd.verb == L"ready") continue;
    if (cmd.verb == L"wait") {
      // In milliseconds: "wait:500" played at 1200 holds until the first tick at or after 1700.
      waitUntil = actions.now() + _wtoi(cmd.argument.c_str());
      return;
    }
    if (cmd.verb == L"waitfile") {
      if (!actions.fileExists || !actions.fileExists(cmd.argument)) --index;
      return;
    }
    if (cmd.verb == L"firstpage") {
      if (!actions.firstPage || !actions.firstPage(cmd.argument)) --index;
      return;
    }
    if (cmd.verb == L"pageshown") {
      if (!actions.pageShown || !actions.pageShown(cmd.argument)) --index;
      return;
    }
    if (cmd.verb == L"searchtimes") {
      if (!actions.searchTimes || !actions.searchTimes(cmd.argument)) --index;
      return;
    }
    if (cmd.verb == L"quit") {
      actions.quit();
      return;
    }
    if (cmd.verb == L"shot") {
      actions.shot(cmd.argument);
    } else if (cmd.verb == L"size") {
      int w = 0, h = 0;
      ParseSizeArgument(cmd.argument, &w, &h);
      actions.size(w, h);
    } else {
      actions.other(cmd.verb, cmd.argument);
    }
    actions.repaint();
  }
}

namespace {

// The window read for the "settled" rule; a frame is asked for when the rule wants one.
bool WindowSettled() {
  // Kept between ticks; StepSettle marks it finished, so the next "settled" starts afresh.
  static SettleWatch watch;
  SettleSignals now;
  now.workUnderWay = ScriptWorkUnderWay();
  now.workerBusy = !WorkerAtRest();
  now.resultsWaiting = CountOutstandingPayloads() > 0;
  // A fade that has yet to begin, or a picture of marks still being drawn between frames.
  now.animating = gFrameMotion.animating || FrameWakePending() || MarkLayersDrawing();
  // A repaint requested only to continue an animation is not a change.
  now.changeNotDrawn = gNeedsRepaint && !gFrameMotion.continuing;
  now.framesDrawn = gFrameCount;
  now.resultsTaken = CountClaimedPayloads();
  switch (StepSettle(watch, now, GetNowMs())) {
    case SettleVerdict::Hold: return false;
    // If the next tick comes before this frame is drawn, the request can itself count as a change
    // not drawn, and the quiet then starts over.
    case SettleVerdict::AskFrame: gNeedsRepaint = true; return false;
    case SettleVerdict::Settled:
    case SettleVerdict::GaveUp:  // the script goes on; what the test checks next says what is wrong
      break;
  }
  return true;
}

bool WriteFirstPageShown(const std::wstring& path) {
  if (gFirstPageShownMs < 0) return false;
  char text[32];
  const int n = std::snprintf(text, sizeof(text), "%.1f", gFirstPageShownMs);
  // A formatting error makes n negative; the file is then written empty but still appears.
  WriteFileBytes(path, text, n > 0 ? static_cast<size_t>(n) : 0);
  return true;
}

bool WriteSearchTimes(const std::wstring& path) {
  if (!gSearchDone || gSearchDoneMs < 0 || gSearchStartMs < 0) return false;
  char text[64];
  // A start at 1000, first hit at 1040 and end at 1250 write "40.0 250.0"; without a hit the first
  // number is -1.0.
  const double first = gSearchFirstHitMs >= 0 ? gSearchFirstHitMs - gSearchStartMs : -1;
  const int n = std::snprintf(text, sizeof(text), "%.1f %.1f", first, gSearchDoneMs - gSearchStartMs);
  WriteFileBytes(path, text, n > 0 ? static_cast<size_t>(n) : 0);
  return true;
}

// Holds till the current page has its render; the wait is counted from the first time it is asked.
bool WritePageShown(const std::wstring& path) {
  static double askedFromMs = -1;
  if (askedFromMs < 0) askedFromMs = GetNowMs();
  if (!CurrentPageRendered()) return false;
  char text[32];
  const int n = std::snprintf(text, sizeof(text), "%.1f", GetNowMs() - askedFromMs);
  // Reset so that the next "pageshown" measures its own wait.
  askedFromMs = -1;
  WriteFileBytes(path, text, n > 0 ? static_cast<size_t>(n) : 0);
  return true;
}

}  // namespace

void RunScriptTick() {
  // Filled by position, so the entries must stay in the order of the ScriptActions members.
  static const ScriptActions actions{
      GetNowMs,
      [](const std::wstring& path) { SaveClientShot(path); },
      [](int w, int h) {
        // Sets the outer window size, frame included: "size:800,600" at a scale of 1.5 gives 1200
        // by 900 pixels.
        SetWindowPos(gMainWnd, nullptr, 0, 0, static_cast<int>(w * gScale), static_cast<int>(h * gScale),
                     SWP_NOMOVE | SWP_NOZORDER);
      },
      [] {
        // Needs the window handle, so it comes before the window is destroyed.
        ShowNeighbourTab(gMainWnd);
        DestroyWindow(gMainWnd);
      },
      RunScriptCommand,
      [] { gNeedsRepaint = true; },
      [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; },
      ScriptWorkUnderWay,
      WindowSettled,
      [] { return !WorkerAtRest(); },
      WriteFirstPageShown,
      WriteSearchTimes,
      WritePageShown,
      [] { return gBusy; },
  };
  PlayScriptStep(gScript, gScriptIndex, gScriptWaitUntil, actions);
}
