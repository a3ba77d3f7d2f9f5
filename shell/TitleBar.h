// The custom title bar: the caption taken into the client area, its hit testing, the three
// caption buttons and their hover glows.
#pragma once

#include <windows.h>

// Dark mode, rounded corners and the frame extended into the client area.
void InitWindowFrame(HWND window);
// Frame and caption messages (non-client messages, mouse on the caption buttons, timer 12);
// true when the message is finished, with its answer in *result.
bool HandleTitleBarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Minimising forgets hover, press and glows.
void ResetCaptionState();
// Moves the top-bar and caption glows by the frame's dt; true when a value changed.
bool AdvanceCaptionGlows(double dtMs);
// Draws the three caption buttons for the client width.
void PaintCaptionButtons(double clientWidth);
