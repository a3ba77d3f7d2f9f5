// The view state of the window: view mode, zoom, scrolling, current page, page selection, the
// view areas, and the input state of the keyboard and hover. Process-wide, UI thread only.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include <cstdint>
#include <set>
#include <string>

#include "view/PageLayout.h"

extern ViewMode gViewMode;         // current view mode
extern ViewMode gModeBeforeSheet;  // last mode other than Sheet
extern bool gTwoUp;            // two pages side by side in the page view
extern double gZoom;           // page width relative to the fit width
extern double gScrollYShown;   // vertical scroll of the page view as shown
extern double gScrollTarget;   // and the target it eases to
extern double gScrollX;        // horizontal scroll as shown
extern double gScrollXTarget;  // and its target
extern int gCurrentPage;       // index of the current page
extern int gPendingPage;       // page the view is scrolling to, -1 none; counts as current while set
extern JumpSpot gPendingSpot;  // where that jump puts the page (its top, or a search hit's spot)
extern int gReportedPage;      // page last reported as current, -1 initially
extern double gLastScrollMs;   // time of the last scroll of the page view (shows the scroll bar)
extern double gLastThumbScrollMs;  // time of the last scroll of a thumbnail area
extern bool gSnapScroll;       // the next frame jumps to the scroll targets without easing
extern D2D1_RECT_F gContentRect;    // the page view's rectangle
extern D2D1_RECT_F gSidePanelRect;  // the thumbnail strip's rectangle
extern std::set<int32_t> gSelection;  // selected page ids
extern int32_t gAnchorPageId;         // anchor of the page selection, -1 none
extern double gScrollBarShown;        // page view scroll bar visibility, 0..1

extern ThumbArea gThumbStrip;  // the thumbnail strip
extern ThumbArea gSheetArea;   // the contact sheet
extern ThumbArea* gThumbArea;  // the sheet in Sheet mode, the strip otherwise

// A job or page operation runs: commands refuse, open results wait, closing waits.
extern bool gBusy;
// The markup toolbar is shown (makes the top bar taller while the document has pages).
extern bool gMarkupBar;

// Keyboard and hover state.
extern bool gPagesFocused;        // the page list (strip or sheet) has keyboard focus
extern bool gGotoActive;          // the page-number box takes typed digits
extern std::wstring gGotoDigits;  // at most 5 digits
extern POINT gMousePos;           // pointer in client pixels
extern int gHoverCmd;             // hovered toolbar button index, -1 none
extern double gHoverStartMs;      // when gHoverCmd last changed
extern int gHoverBarTitle;        // hovered menu-bar title, -1 none
extern int gHoverOutlineRow;      // hovered outline row, -1 none
