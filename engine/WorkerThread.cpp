// The PDFium worker thread: start, stop, and the service of one request per wake.
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/LateRelease.h"
#include "engine/OpenFiles.h"
#include "engine/PageBitmapPool.h"
#include "engine/PageServices.h"
#include "engine/MarksReadAfterOpen.h"
#include "engine/TextRecognition.h"
#include "engine/Waits.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"
#include "engine/WorkerStop.h"

namespace {

std::thread gWorkerThread;
std::condition_variable gWorkerEndedCond;
bool gWorkerEnded = false;  // under gWorkerMutex: WorkerMain has returned its resources
bool gServingJob = false;   // under gWorkerMutex: the request being served is a job
thread_local bool tOnWorker = false;

// The outcome of the worker's load of pdfium.dll, under gWorkerMutex.
struct PdfiumLoad {
  bool known = false;
  bool loaded = false;
  std::wstring error;
};
PdfiumLoad gPdfiumLoad;

WorkerDoc* FindOpenDoc(int32_t sourceId) {
  auto found = gOpenDocs.find(sourceId);
  return found == gOpenDocs.end() ? nullptr : &found->second;
}

void PruneDocs(const std::set<int32_t>& live) {
  for (auto it = gOpenDocs.begin(); it != gOpenDocs.end();) {
    if (live.count(it->first)) {
      ++it;
      continue;
    }
    DestroyWorkerDoc(it->second);
    it = gOpenDocs.erase(it);
  }
  for (auto it = gOcrCache.begin(); it != gOcrCache.end();) {
    if (live.count(static_cast<int32_t>(it->first >> 24))) ++it;
    else it = gOcrCache.erase(it);
  }
}

// Renders a page for the screen and posts it; false when there is no bitmap.
bool RenderAndPost(UINT msg, const PageRef& page, uint32_t sizePx) {
  WorkerDoc* doc = FindOpenDoc(page.sourceId);
  if (!doc) return false;
  IWICBitmap* bitmap = RenderDocPage(*doc, page.pageIndex, sizePx);
  if (!bitmap) return false;
  bool night = gNightMode.load();
  if (night && !doc->isImage) ApplyNightColors(bitmap);
  TagBitmapColorMode(bitmap, night);
  PostPageBitmap(msg, page.sourceId, page.pageId, bitmap);  // the reference goes with the message
  return true;
}

void ServeRender(const RenderRequest& request) {
  PageRef page{request.pageId, request.sourceId, request.pageIndex};
  if (RenderAndPost(WM_APP_PAGE_RENDER, page, static_cast<uint32_t>(request.sizePx))) return;
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  gWorkerQueues.renderSizes.erase(request.pageId);  // so that the view's next request is served
}

void ServePageInfo(const PageRef& page) {
  auto info = std::make_unique<PageInfo>();
  info->pageId = page.pageId;
  info->sourceId = page.sourceId;
  if (WorkerDoc* doc = FindOpenDoc(page.sourceId)) {
    ReadPageChars(*doc, page.pageIndex, info->chars);
    if (!HasVisibleText(info->chars)) info->chars = GetOcrCharsCached(page.sourceId, *doc, page.pageIndex);
    ReadPageFields(*doc, page.pageIndex, info->fields);
    ReadPageLinks(*doc, page.pageIndex, info->links, &info->annotsLeftOut);
  }
  PostPageInfo(std::move(info));
}

// The searched pages not posted yet (SearchBatchDue), worker thread only.
struct SearchOutbox {
  std::unique_ptr<SearchHitsBatch> batch;  // pages of the search `generation`, or null
  int32_t generation = -1;                 // the search the batch and the last post belong to
  bool posted = false;                     // something of that search has been posted
  std::chrono::steady_clock::time_point lastPost;
};
SearchOutbox gSearchOutbox;

void ServeSearch(const PageRef& page, int32_t generation, const std::wstring& query) {
  SearchHits hits;
  hits.generation = generation;
  hits.pageId = page.pageId;
  hits.sourceId = page.sourceId;
  if (WorkerDoc* doc = FindOpenDoc(page.sourceId)) {
    if (!SearchPage(*doc, page.pageIndex, query, hits.hits))
      SearchOcrChars(GetOcrCharsCached(page.sourceId, *doc, page.pageIndex), query, hits.hits);
  }
  bool queueEmpty = false;
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    queueEmpty = gWorkerQueues.searchQueue.empty();
    hits.last = gWorkerQueues.searchGen == generation && queueEmpty;
  }
  SearchOutbox& out = gSearchOutbox;
  if (out.generation != generation) {
    out = SearchOutbox{};  // what an older search held back is out of date: the window drops it
    out.generation = generation;
  }
  // A page without a hit tells the window nothing unless it ends the search, so it is not posted.
  if (!hits.hits.empty() || hits.last) {
    if (!out.batch) out.batch = std::make_unique<SearchHitsBatch>();
    out.batch->pages.push_back(std::move(hits));
  }
  const auto now = std::chrono::steady_clock::now();
  const double since = std::chrono::duration<double, std::milli>(now - out.lastPost).count();
  if (!out.batch || !SearchBatchDue(out.posted, queueEmpty, since)) return;
  PostSearchHits(std::move(out.batch));
  out.batch.reset();
  out.posted = true;
  out.lastPost = now;
}

// The one page a request reads, for the requests that read only one page of one source.
std::optional<PageRef> OnePageOf(const WorkerPick& pick) {
  if (pick.prune) return std::nullopt;
  if (pick.kind == WorkerPick::Render)
    return PageRef{pick.render.pageId, pick.render.sourceId, pick.render.pageIndex};
  if (pick.kind == WorkerPick::PageInfoRequest || pick.kind == WorkerPick::Thumbnail) return pick.page;
  return std::nullopt;
}

// Whether the page may be drawn or read before the look at the rest of its file has answered.
bool PageCleared(const PageRef& page) {
  WorkerDoc* doc = FindOpenDoc(page.sourceId);
  return !doc || PageClearedAlone(*doc, page.pageIndex);
}

// Waits for the looks at the rest of opened files that still run, and tells the window what they
// found.
void SettleLaterChecks() {
  for (auto& [id, doc] : gOpenDocs) {
    if (!doc.laterCheck) continue;
    LaterCheckTaken taken = SettleLaterCheck(doc);
    if (taken.notices.empty() && !taken.reread) continue;
    auto later = std::make_unique<LaterNotices>();
    later->sourceId = id;
    later->notices = std::move(taken.notices);
    later->reread = taken.reread;
    PostLaterNotices(std::move(later));
  }
}

void Serve(WorkerPick& pick) {
  switch (pick.kind) {
    case WorkerPick::Job:
      if (pick.job) pick.job(true);
      break;
    case WorkerPick::Open:
      RunOpenRequest(pick.open);
      break;
    case WorkerPick::Render:
      ServeRender(pick.render);
      break;
    case WorkerPick::PageInfoRequest:
      ServePageInfo(pick.page);
      break;
    case WorkerPick::SearchPage:
      ServeSearch(pick.page, pick.searchGen, pick.searchQuery);
      break;
    case WorkerPick::Thumbnail:
      RenderAndPost(WM_APP_THUMBNAIL, pick.page, kThumbnailPx);  // a failure stays in gWorkerQueues.thumbDone
      break;
    default:
      break;
  }
}

void WorkerMain() {
  tOnWorker = true;
  // The DLL first, for the window waits on its outcome; without it every PDF reports "bad".
  PdfiumLoad load;
  load.loaded = LoadPdfiumModule(load.error);
  load.known = true;
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gPdfiumLoad = std::move(load);
  }
  gWorkerCond.notify_all();
  HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&gWorkerWic))))
    gWorkerWic = nullptr;  // images and bitmaps then fail one by one, without a crash
  InitPdfiumLibrary();

  for (;;) {
    WorkerPick pick;
    bool marksDue = false;  // a look for stored marks has answered
    {
      std::unique_lock<std::mutex> lock(gWorkerMutex);
      while (!WorkerHasWork(gWorkerQueues)) {
        WorkerQueues& q = gWorkerQueues;
        if (!q.laterPagesDue || !q.firstFrameDue) {
          gWorkerCond.wait_for(lock, kWaitLookAgain);  // see WaitUntilDone
        } else if (gWorkerCond.wait_for(lock, std::chrono::milliseconds(kFirstFrameWaitMs)) ==
                   std::cv_status::timeout) {
          q.firstFrameDue = false;  // a window that does not draw gets its pages all the same
        }
      }
      pick = PickWorkerRequest(gWorkerQueues);
      marksDue = gWorkerQueues.storedMarksReady;
      gWorkerQueues.serving = pick.kind != WorkerPick::None && pick.kind != WorkerPick::Stop;
      gServingJob = pick.kind == WorkerPick::Job;
    }
    if (pick.kind == WorkerPick::Stop) break;
    // What the last save let go of is freed first: two threads at the heap take twice as long.
    WaitForLateReleases();
    try {
      // Only the render, text and links or thumbnail of a page whose marks were read go ahead of
      // the marks of the pages after it: anything else may show those pages, or read or write
      // their annotations.
      const std::optional<PageRef> one = OnePageOf(pick);
      // The pages after the first that opens left are measured a slice a wake: a page the window
      // asks for meanwhile waits for none of them (its place is kept when the sizes come); anything
      // else, which may read or show every page, waits for them all.
      const bool slice = pick.kind == WorkerPick::LaterPages || pick.kind == WorkerPick::None;
      if (slice || !one) MeasureLaterPages(!slice);
      // A wake that took nothing (every render asked for was taken already) waits for no look.
      if (pick.kind == WorkerPick::LaterPages || (pick.kind == WorkerPick::None && !marksDue)) {
        if (pick.prune) PruneDocs(pick.liveDocs);
      } else {
        // Likewise a file whose first page was shown while the rest of it is looked at gives a page
        // before the look has answered only once that page alone was checked as the first page is:
        // its marks are then read ahead of the others.
        const bool cleared = one && PageCleared(*one);
        const bool marksRead = cleared && (StoredMarksReadFor(one->sourceId, one->pageIndex) ||
                                           TakeStoredMarksOfPage(one->sourceId, one->pageIndex));
        if (!marksRead) {
          SettleLaterChecks();
          FinishStoredMarkLooks();
        }
        if (pick.prune) PruneDocs(pick.liveDocs);
        Serve(pick);
      }
    } catch (...) {
      // A failing request is dropped; the worker goes on with its next wake.
    }
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.serving = false;
    gServingJob = false;
  }

  EndStoredMarkLooks();
  CloseAllWorkerDocs();
  ClearPageBitmapPool();
  if (gPdf.FPDF_DestroyLibrary) gPdf.FPDF_DestroyLibrary();
  if (gWorkerWic) gWorkerWic->Release();
  gWorkerWic = nullptr;
  ReleaseOcrEngine();  // a system engine may not outlive this apartment
  if (SUCCEEDED(com)) CoUninitialize();
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  gWorkerEnded = true;
  gWorkerEndedCond.notify_all();
}

}  // namespace

bool IsWorkerThread() { return tOnWorker; }

void StartWorker() {
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.stop = false;
    gWorkerEnded = false;
    gPdfiumLoad = PdfiumLoad();
  }
  gWorkerStopping = false;
  gWorkerThread = std::thread(WorkerMain);
}

bool AwaitPdfiumModule(std::wstring& error) {
  if (gWorkerThread.joinable() && !IsWorkerThread()) {
    std::unique_lock<std::mutex> lock(gWorkerMutex);
    WaitUntilDone(gWorkerCond, lock, [] { return gPdfiumLoad.known; });
    error = gPdfiumLoad.error;
    return gPdfiumLoad.loaded;
  }
  return LoadPdfiumModule(error);
}

bool StopWorkerWithin(uint32_t waitMs, bool* drawingLeft) {
  if (drawingLeft) *drawingLeft = false;
  gWorkerStopping = true;  // a decode or render under way ends early
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.stop = true;
    // Waiting callers complete with their default value; the jobs must not take the lock.
    for (WorkerJob& job : gWorkerQueues.jobQueue)
      if (job) job(false);
    gWorkerQueues.jobQueue.clear();
  }
  gWorkerCond.notify_all();
  if (!gWorkerThread.joinable()) {
    gWorkerStopping = false;
    return true;
  }
  bool ended = true;
  if (drawingLeft) {
    std::unique_lock<std::mutex> lock(gWorkerMutex);
    ended = gWorkerEndedCond.wait_for(lock, std::chrono::milliseconds(std::min(waitMs, kDrawingEndWaitMs)),
                                      [] { return gWorkerEnded; });
    // A job's answer may still be written out: only drawing work is left behind at once.
    *drawingLeft = !ended && !gServingJob;
  }
  if (waitMs != kWaitForWorkerEnd && !(drawingLeft && (ended || *drawingLeft))) {
    std::unique_lock<std::mutex> lock(gWorkerMutex);
    ended = gWorkerEndedCond.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return gWorkerEnded; });
  }
  if (ended) {
    gWorkerThread.join();  // on the worker itself this throws resource_deadlock_would_occur
    gWorkerStopping = false;  // decodes on other threads from now on run whole
  } else {
    gWorkerThread.detach();  // still inside one request; the caller ends the process
  }
  gWorkerThread = std::thread();
  return ended;
}

void StopWorker() { StopWorkerWithin(kWaitForWorkerEnd); }
