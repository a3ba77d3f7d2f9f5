// In-window dialogs: modal cards drawn over a dimmed backdrop with a title, an optional wrapped
// message, an optional one-line input (a system EDIT child, also in password style) and a row of
// buttons, the last of which is the primary one. While a dialog is on screen, further dialogs
// wait in a first-in, first-out queue.
//
// The dialog machinery is a plain record (DialogState) with free functions that decide the queue,
// the layout, the input and the animation without a window; the process-wide gDialogs and the
// functions without a state argument add the EDIT child, drawing and the repaint requests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/Menus.h"
#include "shell/UiRect.h"

struct DialogSpec {
  std::wstring title;
  std::wstring message;               // may be empty: no body block
  std::vector<std::wstring> buttons;  // left to right; the last is primary; empty shows "好"
  int32_t cancelIndex = -1;           // reported for Esc; -1 reports 0
  std::function<void(int32_t)> onClose;
  bool hasEdit = false;
  bool password = false;              // the input hides what is typed
  std::wstring editText;              // initial text, selected entirely
  std::wstring placeholder;           // cue banner, translated; empty for none
  bool keepsLines = false;            // a paste keeps all its lines (an input of one line keeps the first)
};

struct DialogState {
  bool open = false;     // on screen (also while fading out)
  bool closing = false;  // fading out: takes no input
  DialogSpec spec;       // the dialog on screen
  double progress = 0;   // fade, 0..1
  int32_t hover = -1;    // button under the pointer
  std::vector<double> hoverProgress;
  UiRect rect;
  float messageHeight = 0;         // wrapped height of the message, 0 without one
  std::vector<UiRect> buttonRects;
  UiRect inputRect;
  UiRect placedInputRect;          // where the EDIT child was last placed
  std::deque<DialogSpec> queue;    // waiting to be shown
  std::wstring input;              // the text typed into the last closed dialog
};

// Shows the dialog, or queues it while another dialog is on screen and not fading out. A dialog
// that is fading out is replaced at once. True when the new dialog is now on screen.
bool ShowDialog(DialogState& dialogs, DialogSpec spec);
// Closes the dialog on screen as if `button` had been chosen: starts the fade-out, runs the
// callback, then shows the next queued spec through `showNext` unless the callback showed a
// dialog of its own. Nothing when no dialog takes input. The typed text of a password input is
// wiped from the dialog input once the callback has run.
void CloseDialog(DialogState& dialogs, int32_t button, const std::function<void(DialogSpec)>& showNext);

// The buttons Enter and Esc choose.
int32_t DialogEnterButton(const DialogState& dialogs);
int32_t DialogEscapeButton(const DialogState& dialogs);

// Lays the dialog out for the client size: messageHeight is the wrapped height of the message
// (0 without one), labelWidths the width of each button label in the button font.
void LayoutDialog(DialogState& dialogs, float clientWidth, float clientHeight, float scale, float messageHeight,
                  const std::vector<float>& labelWidths);

struct DialogInputResult {
  bool consumed = false;
  bool repaint = false;
  int32_t closeButton = -1;  // the button chosen, -1 none
};
// The dialog's share of the window's input, taken while a dialog is open and not closing.
DialogInputResult HandleDialogMessage(DialogState& dialogs, UINT message, WPARAM wParam, LPARAM lParam);

// Advances the fade (250 ms) and the button hover (150 ms); a finished fade-out removes the
// dialog. True when a value moved.
bool StepDialogAnimation(DialogState& dialogs, double dtMs);

// Overwrites a string's buffer before emptying it (for typed passwords).
void WipeString(std::wstring& text);

// --- The window's dialogs ---

// The window's dialog state; gDialogs.input is the text typed into the last closed dialog (or
// the shown dialog's initial text), read by the dialogs' callbacks. A password is wiped from it
// as soon as its dialog's callback has run.
extern DialogState gDialogs;
extern HWND gDialogEdit;  // the EDIT child of the dialog on screen, or null
constexpr int IDC_DIALOG_EDIT = 901;

void ShowDialog(DialogSpec spec);
// A dialog with a title, a message and the one button "好".
void ShowMessage(const std::wstring& title, const std::wstring& message);
void CloseDialog(int32_t button);
// Puts text into the input of the dialog taking input and chooses its primary button (used by
// the script player to answer dialogs).
void AcceptDialogWithText(const std::wstring& text);
void LayoutDialog(double clientWidth, double clientHeight);
void PositionDialogEdit();
LRESULT CALLBACK DialogEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
// Answer to WM_CTLCOLOREDIT for the dialog's EDIT child.
HBRUSH OnDialogEditColor(HDC dc);
// One rounded overlay button; shared with the tool popups and the command bar's popups.
void DrawOverlayButton(const UiRect& rect, const std::wstring& label, bool primary, float hover, float alpha,
                       bool enabled);
// The backdrop and the card; leaves the card's scaling transform set.
void DrawDialogBackdrop(double clientWidth, double clientHeight, const UiRect& rect, double eased);
void PaintDialogCard(double clientWidth, double clientHeight);
// Advanced once after each presented frame with the overlay clock's dt; true when a value moved.
bool AdvanceDialogAnimation(double dtMs);
