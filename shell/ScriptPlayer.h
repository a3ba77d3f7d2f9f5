// The --script player: commands played one after another on timer 77, with "wait", "waitfile",
// "idle", "settled", "shot", "size" and "quit" handled here and every other verb passed on.
#pragma once

#include <functional>
#include <string>
#include <vector>

extern size_t gScriptIndex;       // next command to play
extern double gScriptWaitUntil;   // UI-clock time before which nothing is played

struct ScriptCommand {
  std::wstring verb;
  std::wstring argument;
};

// Split at the first ':' (the argument may hold more); without ':' the argument is empty.
ScriptCommand SplitScriptCommand(const std::wstring& command);

// "w,h" or "w" (then h = w), each read as _wtoi reads.
void ParseSizeArgument(const std::wstring& argument, int* width, int* height);

// What the player does to the window; tests replace these.
struct ScriptActions {
  std::function<double()> now;
  std::function<void(const std::wstring& path)> shot;
  std::function<void(int width, int height)> size;
  std::function<void()> quit;
  std::function<void(const std::wstring& verb, const std::wstring& argument)> other;
  std::function<void()> repaint;
  std::function<bool(const std::wstring& path)> fileExists;
  // True while the window has work under way that a script must let finish before its next
  // command (a job or page operation, or files still being opened); "idle" waits for false.
  std::function<bool()> busy;
  // Asked once a tick while a "settled" holds the script: true once the window has nothing
  // pending that would change its next frame (ScriptSettle.h) and has drawn a frame since.
  std::function<bool()> settled;
  // True while the worker serves a request or has one waiting; "working" waits for true.
  std::function<bool()> working;
  // Writes to the file the milliseconds from the process's start to the first frame that showed
  // the current page from its render (gFirstPageShownMs); false, writing nothing, before that.
  std::function<bool(const std::wstring& path)> firstPage;
  // Writes to the file the milliseconds from the start of the last search to its move to the
  // first hit and to its end (-1 for a move it did not make); false, writing nothing, while it
  // runs.
  std::function<bool(const std::wstring& path)> searchTimes;
  // Asked once a tick while a "pageshown" holds the script: once the current page has its render,
  // writes to the file the milliseconds from the first time it was asked and returns true.
  std::function<bool(const std::wstring& path)> pageShown;
  // True while a job, a page operation or the reload after a save keeps the window from taking
  // input; "ready" waits for false (the later parts of an open may still be on their way).
  std::function<bool()> windowBusy;
};

// One timer tick: plays commands until a wait, a quit, the end of the list, an unexpired wait,
// an "idle" while work is under way or a "settled" while the window has not settled. Tests wait
// with "settled" before a shot or a dump that must show the drawn result of what came before.
// "waitfile:PATH" holds the script until the file exists (a test driving the window makes it once
// its own input is sent); the tick that finds it ends there, so that the input sent before the
// file was made is taken before the next command.
// "working" holds the script until the worker is at work (a test that must act while a long render
// runs waits with it).
// "firstpage:PATH" holds the script until the first page has been shown and then writes the time
// the start took to show it into the file (a benchmark's measure of the start).
// "pageshown:PATH" holds the script until the current page has its render (the next frame draws it
// sharp) and then writes the milliseconds it waited into the file (a test going to a page waits
// with it; the time is a benchmark's measure of that page).
// "searchtimes:PATH" holds it until the last search has finished and then writes the milliseconds
// from its start to its move to the first hit and to its end (a benchmark's steps of a search).
// "ready" holds it while the window is busy with a job or the reload after a save, but not for the
// later parts of an open (a benchmark's measure of when a save gives the window back).
void PlayScriptStep(const std::vector<std::wstring>& script, size_t& index, double& waitUntil,
                    const ScriptActions& actions);

// The tick of the main window's script timer.
void RunScriptTick();
