// The overlay user interface as the window procedure and the frame renderer reach it: input goes
// first to the dialog or the popup menu, and both are painted over the composed frame, with the
// busy toast above them.
#pragma once

#include <windows.h>

#include "shell/Dialogs.h"
#include "shell/Menus.h"
#include "shell/Toast.h"

// Input to the dialog taking input, else to the open menu; true when consumed. Called for every
// message the window procedure does not handle itself, before the view.
bool HandleOverlayInput(UINT message, WPARAM wParam, LPARAM lParam);
// The dialog, then the menu, over the composed frame (before the toast).
void PaintDialog(double clientWidth, double clientHeight);
// Something lies over the window and takes its input: the popup menu (also while it fades out),
// a dialog that is not fading out, the ID card dialog or the signature pad. The editors laid over
// the window (search box, text box and form field editors) hide under it and take no input.
bool IsOverlayOpen();
// Where an in-place editor (an EDIT child of the main window) belongs: its rectangle in client
// pixels, or hidden.
struct EditorPlace {
  bool hidden = false;
  RECT rect{0, 0, 0, 0};
  bool operator==(const EditorPlace& o) const { return hidden == o.hidden && EqualRect(&rect, &o.rect); }
};
// Moves an in-place editor to its place, or hides it. Never
// called while a frame is drawn: moving a child window from inside a frame can stall the window
// for good. The move neither copies nor redraws (resizing a multi-line EDIT that way while the
// window presents its frames stalled it under Wine); the EDIT paints itself afterwards. Under an
// overlay a hidden editor hands the keys back to the window, which may end the edit and clear
// `edit`.
void MoveInPlaceEditor(HWND& edit, const EditorPlace& place);
// Ends a page press running in the view (a menu or a dialog is about to take the input).
void CancelPagePress();
