// The PDFium worker: the one thread that calls PDFium, and the queues through which every other
// thread reaches it.
//
// One mutex (gWorkerMutex) guards every queue and flag below. Producers lock, change a queue,
// unlock and notify all waiters of gWorkerCond. The operations that only forget or remove
// (ForgetPageRender, ClearRenderRequests, ForgetThumbnail) do not notify.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// A blocking job of OnWorker: called once with run = true on the worker, or with run = false when
// the worker stops first (it then only completes its caller with the default value and must not
// take gWorkerMutex).
using WorkerJob = std::function<void(bool run)>;

// Every queue and flag of the worker, guarded by gWorkerMutex. The program has one instance,
// gWorkerQueues, used through its fields; tests build their own to check the choice of the
// next request.
struct WorkerQueues {
  bool stop = false;
  bool pruneDocs = false;
  std::set<int32_t> liveDocs;
  std::deque<WorkerJob> jobQueue;
  std::deque<OpenRequest> openQueue;
  std::deque<RenderRequest> renderQueue;
  std::map<int32_t, int32_t> renderSizes;  // page id -> largest size taken and not forgotten
  std::deque<PageRef> pageInfoQueue;
  std::deque<PageRef> searchQueue;
  int32_t searchGen = -1;
  std::wstring searchQuery;
  std::vector<PageRef> thumbWishList;      // most wanted first
  std::set<int32_t> thumbDone;             // page ids whose thumbnail the worker has taken
  // Every wish before this position is in thumbDone, so the search for the next wanted thumbnail
  // starts here rather than at the front. Back to 0 whenever the list is replaced or thumbDone
  // loses an entry (SetThumbnailWishList, ForgetThumbnail, ForgetThumbnails).
  mutable size_t thumbWishNext = 0;
  bool serving = false;  // the worker is serving a request it took (its answer is not posted yet)
  bool storedMarksReady = false;  // a look for stored marks has answered; the worker reads them
  // An open left the sizes of its later pages for after its first page (MeasureLaterPages). They
  // wait while `firstFrameDue`: until the window has asked for what its first frame shows of the
  // opened file (LetLaterWorkBegin), so that the first page is drawn first.
  bool laterPagesDue = false;
  bool firstFrameDue = false;
};

extern std::mutex gWorkerMutex;
extern std::condition_variable gWorkerCond;
extern WorkerQueues gWorkerQueues;

// Night colours are on; read once per rendered bitmap, without the lock.
extern std::atomic<bool> gNightMode;

// Thumbnails are rendered at this length of the longer side.
constexpr int32_t kThumbnailPx = 400;

// Starts the worker thread (once, before any file is opened). Throws std::system_error when the
// thread cannot be made.
void StartWorker();

// Waits until the worker has loaded pdfium.dll, the first thing it does; false, with `error` naming
// the DLL or the missing function, when it could not. Without a running worker the DLL is loaded
// on the calling thread.
bool AwaitPdfiumModule(std::wstring& error);

// True on the worker thread itself.
bool IsWorkerThread();

// Ends the worker: queued OnWorker jobs complete with their default value, other queued requests
// are dropped without an answer, and the thread is joined once it has ended the request it serves
// (a long decode or render in it ends early: engine/WorkerStop.h).
// With a wait other than kWaitForWorkerEnd, a worker still serving one request after that many
// milliseconds is left running (detached) and false is answered: the caller is ending the process.
// With `drawingLeft`, a worker serving anything but a job (a render, page information, a search,
// an open: work that writes nothing) is waited for at most kDrawingEndWaitMs, and is left running
// with `*drawingLeft` set: ending the process then cuts nothing short. A job (a save, an output) is
// waited for as long as `waitMs` says.
constexpr uint32_t kWaitForWorkerEnd = UINT32_MAX;
constexpr uint32_t kDrawingEndWaitMs = 300;
bool StopWorkerWithin(uint32_t waitMs, bool* drawingLeft = nullptr);
// The window has asked for what its first frame after an open shows: the worker may measure the
// opened files' later pages once it has served that.
void LetLaterWorkBegin();
// How long the worker waits for that before it measures anyway (a window that does not draw).
constexpr uint32_t kFirstFrameWaitMs = 1000;
// The later pages are measured this many at a wake, so that a page the window asks for meanwhile is
// drawn after one slice rather than after every page: PDFium reads a page's size in 10-30 us under
// Wine (100,000 pages with their own resources and links: 2.1-2.8 s), so a slice takes 20-60 ms.
constexpr size_t kLaterPagesSlice = 2000;
void StopWorker();  // waits for the end

void SetThumbnailWishList(std::vector<PageRef> wishes);
void ForgetPageRender(int32_t pageId);
void ClearRenderRequests();
void SetLiveDocs(const std::vector<int32_t>& sourceIds);
void ForgetThumbnail(int32_t pageId);
// ForgetThumbnail for many pages under one lock.
void ForgetThumbnails(const std::vector<int32_t>& pageIds);

// What one wake of the worker took from its queues.
struct WorkerPick {
  enum Kind { None, Stop, Job, Open, Render, PageInfoRequest, SearchPage, Thumbnail, LaterPages };
  Kind kind = None;
  bool prune = false;          // pruning is due (in addition to the request)
  std::set<int32_t> liveDocs;  // the live set to prune against
  WorkerJob job;
  OpenRequest open;
  RenderRequest render;
  PageRef page;                // page information, search page or thumbnail
  int32_t searchGen = -1;      // search: the generation and query as they were when taken
  std::wstring searchQuery;
};

// The pages searched are posted to the window in batches rather than one by one: under Wine every
// post is a round trip to the server, and the window draws a frame for each message, which on a
// busy machine took as much time from the worker as the search itself (pgfmanual.pdf, 1,321 pages,
// 725 with hits: 11.1 s against 5.3 s with the same posts and no frames, 3.5 s with neither).
// The first hits of a search go at once, for the view moves to them; later ones when this long has
// passed since the last post (the hit counter moves once a second), and everything left when the
// search queue has run empty. A quarter of a second was too often: under Wine on a busy machine a
// frame takes 100-200 ms of the drawing threads, and the worker searched at a third of its pace
// while one was drawn (beameruserguide.pdf, 234 pages: 2.0 s of search against 0.6 s of its own
// time).
constexpr double kSearchPostSliceMs = 1000;

// True when the searched pages held back should be posted now: nothing has been posted for this
// search yet, the search queue is empty, or a slice has passed since the last post.
bool SearchBatchDue(bool postedThisSearch, bool queueEmpty, double sinceLastPostMs);

// True when the worker has something to do (the wait condition of a wake).
bool WorkerHasWork(const WorkerQueues& q);

// True when the worker has nothing queued and serves nothing: every request made so far has been
// answered (posted) or dropped. Takes the lock.
bool WorkerAtRest();

// Takes at most one request from the queues in the worker's order (stop; pruning, in addition;
// job; open; render, dropping stale ones; page information; search page; next wished thumbnail;
// the later pages of opened files, once the window has asked for its first frame).
// Called with the queues' lock held.
WorkerPick PickWorkerRequest(WorkerQueues& q);
