// Background page operations: crop, trim white margins, unify to A4, two-up, four-up and the
// blank-page scan. Each sets gBusy, copies what it needs of the document and runs on a detached
// thread of its own, which ends by posting exactly one LoadResult carrying the operation's id
// (itself, or through the worker that opens the new PDF bytes). ViewOnLoaded hands that result to
// ApplyPageJobResult, which makes the change as one undo step and clears gBusy.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "view/DocumentRecords.h"

// What a page operation does; for the layouts the number of pages per new sheet.
enum class PageOpMode : int32_t { BlankScan = -1, Crop = 0, UnifyA4 = 1, TwoUp = 2, FourUp = 4 };

// One operation, from its start to its result. Shared by the registry, the operation's thread and
// ApplyPageJobResult. A trim thread rewrites pageIds and boxes before it posts its result; the
// UI thread reads them only when that result arrives.
struct CropOp {
  std::vector<int32_t> pageIds;   // pages worked on, in the order passed to the thread
  std::vector<FloatRect> boxes;   // crop box per entry of pageIds, fractions without the user's turns
  bool trim = false;              // boxes are found by content detection
  int32_t originSourceId = 0;     // the one origin source of all pages, 0 when several
  PageOpMode opMode = PageOpMode::Crop;
};

// Running operations by id (UI thread only); ids start at 1 and are never reused.
extern std::map<int32_t, std::shared_ptr<CropOp>> gPageJobs;
extern int32_t gNextPageJobId;

// Registers the operation under the next id, sets gBusy and shows the busy toast, then calls
// start with the id. When start returns false (no thread could be made) the operation is
// unregistered, gBusy cleared and a message under failTitle says so. The id, or 0 then.
int32_t BeginPageOperation(std::shared_ptr<CropOp> op, const wchar_t* toast, const wchar_t* failTitle,
                           const std::function<bool(int32_t)>& start);

// Crops the pages to the boxes (one per page, in fractions of the page as displayed without the
// user's quarter turns); with no boxes trims their white margins. Nothing while busy, without
// pages, with no ids, or when an id has no page.
void StartCropJob(std::vector<int32_t> pageIds, std::vector<FloatRect> boxes);

// Applies the result of a page operation (its operation id is not 0) to the document with an
// undo step and a toast, clears gBusy and drains the deferred results. A result whose id names no
// running operation is ignored. The caller keeps and frees the result.
void ApplyPageJobResult(const LoadResult& result);

// Forgets everything the view cached of one page whose content changed (renders, thumbnail,
// aspect, text, widgets, links, search hits) so that it is asked for again.
void InvalidatePageCaches(PageItem& page);

// --- The thread side (PageOperationThreads.cpp) ---

// What each operation's thread receives: its own copies; source bytes are shared read-only.
struct CropThreadInput {
  std::shared_ptr<CropOp> op;
  int32_t opId = 0;
  std::vector<PageItem> pages;  // in the order of op->pageIds, rotation 0
  std::vector<Source> sources;
  std::map<std::wstring, std::wstring> formValues;
};

struct LayoutThreadInput {
  std::shared_ptr<CropOp> op;
  int32_t opId = 0;
  std::vector<PageItem> pages;  // rotation kept
  std::vector<Source> sources;
  std::map<std::wstring, std::wstring> formValues;
  std::vector<MarkupObject> marks;
  int32_t mode = 1;
  std::wstring baseName;
};

struct BlankThreadInput {
  int32_t opId = 0;
  std::vector<PageItem> pages;
  std::vector<Source> sources;
  std::set<int32_t> markedPages;  // pages carrying markup of any kind
  bool watermark = false;
};

// The thread bodies; each posts exactly one WM_APP_LOAD_RESULT (or hands bytes to the worker,
// which posts it). They run on the calling thread; tests call them directly.
void CropWorker(CropThreadInput& in);
void LayoutWorker(LayoutThreadInput& in);
void BlankPageWorker(BlankThreadInput& in);

// Starts a detached thread running the body on the input; false when no thread could be made
// (the input is then freed unrun).
bool StartCropThread(std::unique_ptr<CropThreadInput> in);
bool StartLayoutThread(std::unique_ptr<LayoutThreadInput> in);
bool StartBlankThread(std::unique_ptr<BlankThreadInput> in);

// Trimming: the page is trimmed to this box, or skipped (false) when it is blank-sourced, cannot
// be rendered, is all white, or its content covers more than 97 % of it.
bool TrimBoxWorthCutting(const FloatRect& box);
