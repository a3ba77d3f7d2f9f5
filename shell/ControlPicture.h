// The picture of a child control drawn into the frame. The frames of the main window are
// presented over its client area, and where the system puts them above the window's child
// controls (as Wine does), a control such as the EDIT of a dialog would not be seen at all; its
// own picture, with the caret, is therefore drawn into the frame at the control's place. Where
// the system shows the control itself, the control covers the same picture.
#pragma once

#include <windows.h>

// Draws the control's client area as the control paints it (its colours come from the parent's
// WM_CTLCOLOREDIT answer), and the caret when the control holds it, at the control's place in
// the main window's client area, with the given opacity; the caret in the colour given (the
// control's text colour). Nothing for a null, hidden or empty control. Inside a drawing pass of
// the device context.
void DrawControlPicture(HWND control, float opacity, COLORREF caret);

// Whether a message to an EDIT control may change what it shows (text, selection, caret, focus,
// size), so that the frame that holds its picture must be drawn again. The messages the picture
// itself sends (painting, reading the text) never do, and a mouse move only while it drags a
// selection.
bool EditMessageChangesPicture(UINT message, WPARAM wParam);

// Hands a message to an in-place EDIT control's own procedure (`own`, saved when it was subclassed)
// and asks for a frame when the message may change the control's picture. While the control takes
// a message that may scroll its text (typing, pasting, undo, a selection or caret moved, a new
// size or font), its drawing is held off: the control then scrolls by moving its offsets alone and
// is painted afresh afterwards. A control that scrolls its painted pixels in place waits on the
// display, and over the window's presented frames (under Wine) that wait never ends.
LRESULT CallEditControl(WNDPROC own, HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

// The styles of an EDIT that takes one line of text. The system's one-line EDIT keeps where its
// caret lies in 16 bits: once its text runs more than 32767 pixels wide, moving the caret across
// it (a long paste, Home, End, selecting all) can send the control into a loop that never ends
// (as under Wine), and the window stops answering. Such an input is therefore a multi-line EDIT
// that breaks the line at its width and scrolls to the caret's line, and that takes a paste up to
// its first line break (PasteOneLine). An input that must stay a one-line EDIT (a masked one, or
// one that shows a hint while empty) takes at most kOneLineEditLimit characters instead.
DWORD OneLineEditStyle(bool masked);
// The most characters an EDIT that scrolls across its one line takes, and the most an EDIT that
// breaks its lines takes.
constexpr int kOneLineEditLimit = 1024;
constexpr int kEditTextLimit = 100000;
// Sets the most characters the EDIT takes by its style: one that breaks its lines kEditTextLimit;
// one that scrolls across its one line as many as stay well within 32767 pixels at its font's
// size (`fontPixels`), and at most kOneLineEditLimit. A longer paste is cut there and the control
// tells its parent (EN_MAXTEXT).
void LimitEditText(HWND edit, int fontPixels);
// For a one-line input made with OneLineEditStyle: the clipboard's text up to its first line
// break replaces the selection, as a one-line EDIT pastes (through the control's `own` procedure).
void PasteOneLine(WNDPROC own, HWND edit);
