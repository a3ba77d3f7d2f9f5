// The custom title bar: the caption taken into the client area, its hit testing, the three
// caption buttons and their hover glows.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include "shell/TitleBarRules.h"

// Hover, press and glows of the caption buttons and the top bar (UI thread only).
extern CaptionState gCaption;

// Dark mode, rounded corners and the frame extended into the client area.
void InitWindowFrame(HWND window);
// The system's padded border plus its sizing frame at the window's DPI: the top resize band, and
// the part of a maximised window that lies beyond the monitor.
int GetResizeFrameThickness(HWND window);
// Frame and caption messages (non-client messages, mouse on the caption buttons, timer 12);
// true when the message is finished, with its answer in *result.
bool HandleTitleBarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Runs a caption button through the system's window commands (posted).
void RunCaptionButton(HWND window, int32_t button);
// Minimising forgets hover, press and glows.
void ResetCaptionState();
// Moves the top-bar and caption glows by the frame's dt; true when a value changed.
bool AdvanceCaptionGlows(double dtMs);
// Draws the three caption buttons for the client width.
void PaintCaptionButtons(double clientWidth);
// The white symbol of one button, centred on (cx, cy).
void DrawCaptionGlyph(int32_t button, float cx, float cy, ID2D1Brush* brush);
