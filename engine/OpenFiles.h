// Opening files into the window's document: sorting the paths on the UI thread and serving the
// open request on the worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// UI thread. Keeps PDFs, images and Office files (others are dropped silently); with none left a
// dialog says so. Office files go to the conversion first; the rest is queued on the worker.
// insertAt -1 appends. The result arrives as WM_APP_LOAD_RESULT.
void OpenFiles(const std::vector<std::wstring>& paths, int32_t insertAt);

// Starts and detaches the Office conversion thread with the request (which it then owns); false,
// the request still the caller's, when no thread can be made. Replaceable for tests.
extern bool (*gStartConversionThread)(OpenRequest* request);

// Reopens a file just saved (reloadAfterSave), with its password when not empty. Its later pages'
// sizes, outline and stored marks follow the result, as an open's do.
void OpenFile(const std::wstring& path, const std::string& password);

// Any thread: queues an open request on the worker.
void PostOpenRequest(OpenRequest request);

// Open requests other than page operations that were queued and whose result the view has not
// applied yet (a result deferred while a job runs still counts). Raised by PostOpenRequest,
// lowered by the view when it applies a result.
extern std::atomic<int> gOpensInFlight;

// The paths of an open that the program can open, in order (the sorting step of OpenFiles).
struct OpenPathSort {
  std::vector<std::wstring> kept;
  bool hasOffice = false;
};
OpenPathSort SortOpenPaths(const std::vector<std::wstring>& paths);

// Worker thread: opens every path of the request and builds its LoadResult (RunOpenRequest posts
// it; BuildLoadResult is the same work without the post). A failure inside one path becomes that
// path's message and the other paths still open. beforeEachPath, when set, is called with each
// path before it is opened (tests use it to make one path fail).
std::unique_ptr<LoadResult> BuildLoadResult(
    OpenRequest& request, const std::function<void(const std::wstring&)>& beforeEachPath = nullptr);
void RunOpenRequest(OpenRequest& request);

// Worker thread: measures the pages after the first of the files opened with their later pages
// left (LoadResult::pagesFollow), reads their outlines, and posts them to the window as a
// LaterNotices with `pages` each, once a file's pages are all measured. Nothing when no open left
// any. With `whole`, every such page now; otherwise kLaterPagesSlice of them, the next wake going
// on where this one stopped (gWorkerQueues.laterPagesDue stays set till all are measured).
void MeasureLaterPages(bool whole);

// A file's name as the open's messages show it: a name of more than 42 characters keeps its first
// 20 and last 12 with "…" between them, so the message always fits its dialog.
std::wstring NameForMessage(const std::wstring& name);

// User texts of the open.
std::wstring MessageCannotRead(const std::wstring& name);
std::wstring MessageBadPdf(const std::wstring& name);
std::wstring MessageNoPages(const std::wstring& name);
std::wstring MessageBadImage(const std::wstring& name);
// An image that declares more pixels than can be decoded even scaled down.
std::wstring MessageImageTooLarge(const std::wstring& name);
// Pages shown blank because a stream of theirs is past the limits, and pages drawn without a part.
std::wstring MessageOversizedPages(const std::wstring& name, size_t pages);
std::wstring MessagePartsLeftOut(const std::wstring& name, size_t pages);
// Parts of the file too heavy to read, left out (ObjectWeights).
std::wstring MessageObjectsLeftOut(const std::wstring& name);
// A form shown only (too many fields to fill), or not even shown.
std::wstring MessageFormTooLarge(const std::wstring& name);
std::wstring MessageFormNotShown(const std::wstring& name);
