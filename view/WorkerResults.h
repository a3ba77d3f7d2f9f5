// The handlers of the results that the worker, the page operations and the reopening of a saved
// file post to the main window (declared in view/View.h), and the state of the save-and-reload
// road. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "view/Document.h"

// What the running save wrote: its pages, marks, settings and outline, filled when the save job
// ends successfully with the flag to reopen its output (RememberSaveForReload). The reopened
// result is applied in place only when the document still matches all of it.
extern EditSnapshot gStateAtSave;
extern std::wstring gSavedOutputPath;       // the file the save wrote
extern bool gSaveReplacedSource;            // a source of the save had the output's path
extern bool gCloseAfterSave;                // close the window when the running save has ended

// Results that arrived while gBusy was set, in arrival order.
extern std::vector<std::unique_ptr<LoadResult>> gDeferredResults;

// Called by the job completion before it reopens a saved file.
void RememberSaveForReload(const std::vector<PageItem>& pages, const std::vector<MarkupObject>& marks,
                           const SaveSettings& settings, const OutlineMap& outline, const std::wstring& output,
                           bool replacedSource);

// Passes every deferred result, oldest first, to ViewOnLoaded; results deferred again meanwhile
// wait in a new list.
void DrainDeferredResults();

// The later stored marks a result announces are counted among the opens in flight until they come;
// those that came before their result was adopted join it then.
void NoteLaterStoredMarks(const LoadResult& result);
void AdoptEarlyStoredMarks(const LoadResult& result);

// Likewise the later pages' sizes and the outline a result announces (LoadResult::pagesFollow).
// With `drawnNext` the window draws the result in its next frame, and the worker measures them once
// that frame has asked for its pages (OpenLaterWorkGate); otherwise it may measure them at once.
void NoteLaterPages(const LoadResult& result, bool drawnNext);
// Takes a LaterNotices with `pages` into the document, its saved state and its undo steps, or into
// the result that still waits.
void OnLaterPages(const LaterNotices& later);
// Those that came while the result's pages were being adopted (its undo step waits for them).
void AdoptEarlyPages(const LoadResult& result);
bool LaterPagesOnTheirWay();

// Settings of a freshly opened or reloaded document.
SaveSettings DefaultSaveSettings();
