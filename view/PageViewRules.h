// The decisions of the page view's frame as pure functions: scroll easing, the current page and
// the scroll bar.
#pragma once

#include "view/PageLayout.h"

// Moves a shown scroll toward its target: at once with snap or when closer than 0.3 px, else by
// the factor 1 - exp(-dt / 55 ms). True while it still moves (another frame is needed).
bool StepScroll(double& shown, double target, double dtMs, bool snap);

// The current page of a frame: the last page whose top lies at or above the probe (a third down
// the view), the left page of a two-up row unless the right one was already current, the pending
// page while a jump runs; clamped to the list.
int DecideCurrentPage(const PageLayout& layout, double probe, bool twoUp, int current, int pending, int count);

// The scroll bar's thumb: top and length for a view from top to bottom scrolled by scrollY of
// maxY (> 0); at least 36 px long.
void ScrollBarThumb(float top, float bottom, double maxY, double scrollY, float scale, float& y, float& length);

// Visibility of the scroll bar moves toward 1 for a second after the last scroll, then toward 0,
// by dt / 250 ms per frame. True when it changed.
bool StepScrollBar(double& shown, double sinceScrollMs, double dtMs);
