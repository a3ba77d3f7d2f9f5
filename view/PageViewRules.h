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

// The probe of the current page in unscrolled coordinates: a third down the view.
double ReadingProbe(const ViewGeometry& g, double scrollY);

// Where the reader is: the row of pages at the probe and how far into it the probe lies, as a
// fraction of the row's pitch (from its top to the next row's top, or to the layout's end).
struct ReadingPlace {
  int page = -1;        // first page of the row; -1 for an empty layout
  double fraction = 0;  // below 1; negative in the space above the first row
};
ReadingPlace ReadingPlaceAt(const PageLayout& layout, double probe);

// The vertical scroll that keeps the reader's place when the same pages (aspects) are laid out
// again for a new geometry (a resized window, a new scale or zoom, two pages side by side): the
// same row lies at the probe, as far into it, clamped to the new scroll range. `before` holds the
// old geometry with its scroll (scrollY); a row split by the change keeps the current page's part.
double ScrollKeepingPlace(const std::vector<float>& aspects, const ViewGeometry& before, const ViewGeometry& after,
                          int current);
// The same when the pages' sizes changed too (an aspect learned from a bitmap): `beforeAspects`
// were laid out in `before`, `afterAspects` (as many) are laid out in `after`.
double ScrollKeepingPlace(const std::vector<float>& beforeAspects, const std::vector<float>& afterAspects,
                          const ViewGeometry& before, const ViewGeometry& after, int current);

// The page a jump put at the top of the view (its index), kept from frame to frame while nothing
// else moves the view: the pending page while a jump runs; else the page kept by the last frame,
// unless the scroll target has been changed since that frame (a wheel, a key, a drag) or the
// zoom changed (a zoom sets its own scroll); -1 for none.
int KeptJumpPage(int pending, int lastJumpPage, double target, double lastTarget, bool zoomChanged);

// Whether the pages were laid out anew under the reader between two frames: the page view's
// rectangle, the scale or the two-page setting changed, and not the zoom (a zoom sets its own
// scroll, keeping the point under the pointer).
bool LayoutMovedUnderTheReader(const ViewGeometry& before, const ViewGeometry& after);

// The scroll bar's thumb: top and length for a view from top to bottom scrolled by scrollY of
// maxY (> 0); at least 36 px long.
void ScrollBarThumb(float top, float bottom, double maxY, double scrollY, float scale, float& y, float& length);

// Visibility of the scroll bar moves toward 1 for a second after the last scroll, then toward 0,
// by dt / 250 ms per frame. True when it changed.
bool StepScrollBar(double& shown, double sinceScrollMs, double dtMs);
// Whether the visibility is still short of where it is going (1 for a second after the last
// scroll, then 0): only then does the next frame change it.
bool ScrollBarFading(double shown, double sinceScrollMs);
