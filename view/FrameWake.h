// A frame asked for at a later time, for a change that falls due then while nothing moves before
// it (the scroll bars begin to fade a second after the last scroll): the window draws no frames
// in between. UI thread only.
#pragma once

#include <windows.h>

// Asks for a frame at whenMs on the UI clock (GetNowMs). The earliest time asked for wins; a
// frame drawn then asks again for what is due later.
void AskFrameAt(double whenMs);

// WM_TIMER on the main window: true when it was the frame's timer, which then asks for the frame.
bool HandleFrameWakeTimer(WPARAM timerId);

// A frame is asked for at a later time and its timer has not run yet.
bool FrameWakePending();

// The delay in whole milliseconds for a timer that must not run before whenMs: a millisecond more
// than the time left, at least 1.
UINT FrameWakeDelayMs(double whenMs, double nowMs);
