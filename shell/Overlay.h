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
// Ends a page press running in the view (a menu or a dialog is about to take the input).
void CancelPagePress();
