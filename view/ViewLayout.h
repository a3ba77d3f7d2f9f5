// The page layout, hit tests, scrolling and zoom applied to the window's view state (gDoc pages,
// gContentRect, gZoom, scrolls, gScale). The pages' shown aspects and their layout are kept
// between calls and made again only when a page, a learned page size, the page view's rectangle,
// the scale, the zoom or the two-page setting changed; everything else is computed from the
// current state.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include <vector>

#include "view/PageLayout.h"

float GetTopBarHeight();
// Lays out the page view, the strip and the sheet for the client size, and picks gThumbArea.
void LayoutViewAreas(double clientWidth, double clientHeight);
float GetDefaultPageWidth();
float GetPageAspect(const PageItem& page);
// Shown aspect of every page of gDoc in list order. The kept list: it stays valid, and is brought
// up to date by the next call after a change.
const std::vector<float>& GetPageAspects();
// Raised whenever GetPageAspects makes its list again (a page was added, removed, moved, turned or
// learned its size): while it stays, the pages and their aspects are the same.
uint64_t PageAspectsRevision();
ViewGeometry CurrentViewGeometry();

// The layout of gDoc's pages in the current geometry; the kept one, as for GetPageAspects.
const PageLayout& ComputePageLayout();

// While one lives (the painting of a frame, which changes no page), the pages are compared with
// the kept aspects once rather than at every use, so that a frame does not walk a long page list
// again and again. Learned page sizes are still looked at on every use. Scopes may nest.
struct PagesSteadyScope {
  PagesSteadyScope();
  ~PagesSteadyScope();
  PagesSteadyScope(const PagesSteadyScope&) = delete;
  PagesSteadyScope& operator=(const PagesSteadyScope&) = delete;
};
float GetPageLeft(const PageLayout& layout, int i);
D2D1_RECT_F GetPageRect(const PageLayout& layout, int i);
int PageAtPoint(const PageLayout& layout, POINT pt);

ThumbLayout ComputeThumbLayout(const ThumbArea& area);
int ThumbPageAt(const ThumbLayout& layout, POINT pt);
int ThumbInsertIndex(const ThumbLayout& layout, POINT pt);

void ScrollThumbsToPage(int i);
void ScrollToPage(int i, bool immediate);
void SetViewMode(ViewMode mode);
void SelectOnlyPage(int i);

double GetZoomPercent();
void ZoomAt(double factor, POINT pt);

// Clamps the index, selects only that page, scrolls the page view to it and, in Thumbnails mode,
// the strip as well. Nothing without pages.
void GoToPage(int index);

// Keyboard navigation of the contact sheet: moves (or with extend, stretches from the anchor) the
// selection by delta pages.
void MoveSheetSelection(int delta, bool extend);
