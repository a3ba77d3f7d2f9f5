// The overlay user interface as the window procedure and the frame renderer reach it: popup
// menu and dialog state, input first to them, their painting and animation, the busy toast and
// the colour of the dialog's edit control.
#pragma once

#include <windows.h>

#include <string>

extern bool gMenuOpen;       // a popup menu is on screen (also while it fades out)
extern bool gDialogOpen;     // a dialog is on screen (also while it fades out)
extern bool gDialogClosing;  // the dialog on screen is fading out and takes no input

// Input to the open dialog or menu; true when consumed.
bool HandleOverlayInput(UINT message, WPARAM wParam, LPARAM lParam);
// The dialog, then the menu, over the composed frame.
void PaintDialog(double clientWidth, double clientHeight);
// The busy toast, over dialogs and menus.
void PaintBusyToast(double clientWidth, double clientHeight);
// Shows the toast or replaces the text of the toast on screen.
void ShowBusyToast(const std::wstring& text, bool spinner);
// Answer to WM_CTLCOLOREDIT for the dialog's edit control.
HBRUSH OnDialogEditColor(HDC dc);

// Advanced once after each presented frame with the overlay clock's dt; true when a value moved.
bool AdvanceMenuAnimation(double dtMs);
bool AdvanceDialogAnimation(double dtMs);
// Advanced once after each presented frame with the toast's own clock; true when it needs frames.
bool AdvanceToastAnimation();
