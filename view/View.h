// Entry points of the document view that the window procedure, the frame composition and the
// graphics device call. The view state they read (gViewMode, gSnapScroll, gSidePanelRect,
// gThumbArea, gHoverCmd, gHoverStartMs, gPress) is declared in ViewState.h and EditState.h.
#pragma once

#include <windows.h>
#include <d2d1.h>
#include <wincodec.h>

#include <memory>

#include "engine/EngineRecords.h"
#include "view/EditState.h"
#include "view/ViewState.h"

struct Job;

bool DocumentHasPages();   // the working document has at least one page
bool IsDocumentEdited();   // the working document has unsaved changes

// Input: true when the view handled the message (its answer in *result).
bool ViewHandle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Results posted by the worker and job threads, already claimed from the posted-payload registry;
// each handler owns what it gets (a bitmap comes with one reference to release).
void ViewOnLoaded(std::unique_ptr<LoadResult> result);
void OnThumbnailRendered(WPARAM ids, IWICBitmap* bitmap);
void OnPageRendered(WPARAM ids, IWICBitmap* bitmap);
void OnPageInfo(std::unique_ptr<PageInfo> info);
// The pages of a batch are taken in the order searched, each as if it had come alone.
void OnSearchHits(std::unique_ptr<SearchHitsBatch> batch);
// The stored marks of a source's later pages (LoadResult::marksFollow).
void OnLaterStoredMarks(std::unique_ptr<LaterStoredMarks> later);
// What the look at the rest of an opened file found after its first page was shown, or the sizes
// of its later pages and its outline.
void OnLaterNotices(const LaterNotices& later);
// Waits for the later stored marks, page sizes and outlines still on their way and takes them:
// before anything copies the document's pages, marks or outline (an undo step, a job). True when
// page sizes came.
bool TakeLaterOpenFactsNow();
// After a frame has asked for the pages of a file just opened, the worker may go on to measure its
// later pages.
void OpenLaterWorkGate();

// The reading view's area: false in the contact sheet, else inside the page view's rectangle.
bool IsInPageView(POINT pt);

// Painting, called by the frame composition inside a drawing pass.
void LayoutViewAreas(double clientWidth, double clientHeight);
void PaintWelcome(double clientWidth, double clientHeight);
void RequestThumbnails(int first, int last);
void PaintPageView(double dtMs, bool snap, bool* needsRepaint);
void PaintOutlinePanel(double dtMs, bool* needsRepaint);
void PaintThumbnailPanel(ThumbArea& area, double dtMs, bool snap, bool* needsRepaint);
void PaintToolPopup(double dtMs, bool& animating);
void PaintSignaturePad(double clientWidth, double clientHeight, double dtMs, bool& animating);

// On device loss: empties the thumbnail, page-render and markup-image caches (releasing every
// bitmap), tells the worker to render the thumbnails again, and forgets the last render and
// thumbnail wishes so the next frame asks again.
void ReleaseViewBitmaps();
// Drops every page's picture and thumbnail (those kept for undo too), so that each is asked for and
// drawn again.
void RedrawEveryPage();

// Job completion and closing.
bool ViewCanClose();
void OnJobDone(Job* job);  // owns the job
HBRUSH OnEditControlColors(HDC dc, HWND control);  // null when the control is not the view's
void StopSpeaking();
