// The busy toast: the pill-shaped note at the bottom centre of the window that says what just
// happened or what is running (then with a spinning arc in front of the text). A plain toast
// hides itself 3200 ms after it was last shown; a spinner toast stays until its owner clears
// gToast.visible.
#pragma once

#include <string>

#include "shell/UiRect.h"

struct ToastState {
  std::wstring text;     // Chinese; translated when measured and drawn
  bool spinner = false;  // draw the arc and never hide by time
  double startMs = 0;    // UI clock when last shown
  double progress = 0;   // fade, 0..1
  bool visible = false;  // should be on screen; its owner clears it to hide a spinner toast
  double clockMs = 0;    // time of the last animation step, 0 when idle
};

constexpr double kToastShowMs = 3200;
constexpr double kToastFadeMs = 250;
constexpr double kSpinnerTurnMs = 900;

// Shows the toast or replaces the text of the toast on screen (its timer restarts; its fade goes
// on from where it is).
void ShowToast(ToastState& toast, const std::wstring& text, bool spinner, double nowMs);
// One animation step at nowMs with the toast's own clock; true while the toast needs frames.
bool StepToast(ToastState& toast, double nowMs);
// The spinner of a toast that is fully shown turns in steps of this many milliseconds rather than
// at every frame the screen could show: each frame draws the whole window, and while a job runs
// those frames take the processor and the memory allocator the job needs (a save of two manuals
// under load took twice as long beside frames drawn as fast as they could be).
constexpr double kSpinnerStepMs = 100;
// True while the toast asks for every frame: while it fades in or out, and while a toast without a
// spinner is shown (its timer hides it). A steady spinner needs a frame only every kSpinnerStepMs.
bool ToastMovesEveryFrame(const ToastState& toast);
// True while the toast fades in or out (not while it stands on screen, spinner or not).
bool ToastFading(const ToastState& toast);

// The pill for a text of the given width at eased progress e.
UiRect ToastPillRect(float textWidth, bool spinner, float scale, float clientWidth, float clientHeight, double eased);
// Angle in radians at which the spinner's arc starts: one turn every 900 ms.
double ToastSpinnerAngle(double nowMs);

// --- The window's toast ---

extern ToastState gToast;

void ShowBusyToast(const std::wstring& text, bool spinner);
// The plain refusal of a command that is not built yet; the tests check that no command says it.
constexpr const wchar_t* kNotAvailableText = L"这项功能还不能用。";
// Drawn after the dialog and the menu, so the toast lies above them.
void PaintBusyToast(double clientWidth, double clientHeight);
// Advanced once after each presented frame; true when the toast needs frames.
bool AdvanceToastAnimation();
