// The worker's queues, the operations other threads call on them, and the choice of the next
// request.
#include "engine/Worker.h"

// Other threads and the worker meet in gWorkerQueues, which is read and changed under
// gWorkerMutex. Calls that may give the worker something to do release the lock before they notify
// gWorkerCond; those that only forget a record do not wake it. WorkerHasWork and PickWorkerRequest
// take no lock, so the caller holds it across both. A pick takes at most one request, in the fixed
// order of the tests in PickWorkerRequest.
std::mutex gWorkerMutex;
std::condition_variable gWorkerCond;
WorkerQueues gWorkerQueues;

std::atomic<bool> gNightMode{false};

void SetThumbnailWishList(std::vector<PageRef> wishes) {
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.thumbWishList = std::move(wishes);
    // The old position means nothing in the new list; thumbDone is kept, so thumbnails already
    // taken are not drawn again.
    gWorkerQueues.thumbWishNext = 0;
  }
  gWorkerCond.notify_all();
}

void ForgetPageRender(int32_t pageId) {
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  // While the entry stands, PickWorkerRequest drops requests for this page at the same or a
  // smaller size.
  gWorkerQueues.renderSizes.erase(pageId);
}

void ClearRenderRequests() {
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  gWorkerQueues.renderSizes.clear();
  gWorkerQueues.renderQueue.clear();
}

void SetLiveDocs(const std::vector<int32_t>& sourceIds) {
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.liveDocs = std::set<int32_t>(sourceIds.begin(), sourceIds.end());
    // A flag of its own, because an empty liveDocs is a valid order: close every document.
    gWorkerQueues.pruneDocs = true;
  }
  gWorkerCond.notify_all();
}

void LetLaterWorkBegin() {
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    if (!gWorkerQueues.firstFrameDue) return;
    gWorkerQueues.firstFrameDue = false;
  }
  gWorkerCond.notify_all();
}

void ForgetThumbnail(int32_t pageId) {
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  gWorkerQueues.thumbDone.erase(pageId);
  // The position may already be past this page's wish, which would then not be found again in this
  // list.
  gWorkerQueues.thumbWishNext = 0;
}

void ForgetThumbnails(const std::vector<int32_t>& pageIds) {
  if (pageIds.empty()) return;
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  for (int32_t id : pageIds) gWorkerQueues.thumbDone.erase(id);
  gWorkerQueues.thumbWishNext = 0;
}

namespace {

// The first wish, in list order, whose thumbnail is not taken yet. Wishes passed over are taken
// ones and stay taken until the position is reset, so each is looked at once per list.
const PageRef* FirstWantedThumbnail(const WorkerQueues& q) {
  // Moves the position through a const reference, so even a mere test for work needs the lock.
  if (q.thumbWishNext > q.thumbWishList.size()) q.thumbWishNext = 0;
  while (q.thumbWishNext < q.thumbWishList.size()) {
    const PageRef& wish = q.thumbWishList[q.thumbWishNext];
    if (!q.thumbDone.count(wish.pageId)) return &wish;
    ++q.thumbWishNext;
  }
  return nullptr;
}

}  // namespace

// True does not promise a request: a prune alone, ready marks or stale renders give a pick of kind
// None.
bool WorkerHasWork(const WorkerQueues& q) {
  return q.stop || q.pruneDocs || q.storedMarksReady || !q.jobQueue.empty() || !q.openQueue.empty() ||
         !q.renderQueue.empty() || !q.pageInfoQueue.empty() || !q.searchQueue.empty() ||
         FirstWantedThumbnail(q) != nullptr || (q.laterPagesDue && !q.firstFrameDue);
}

bool SearchBatchDue(bool postedThisSearch, bool queueEmpty, double sinceLastPostMs) {
  // An empty queue forces the post, as no later page would send what is held back.
  return !postedThisSearch || queueEmpty || sinceLastPostMs >= kSearchPostSliceMs;
}

bool WorkerAtRest() {
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  // A request being served has already left its queue, so empty queues alone do not mean rest.
  return !gWorkerQueues.serving && !WorkerHasWork(gWorkerQueues);
}

WorkerPick PickWorkerRequest(WorkerQueues& q) {
  WorkerPick pick;
  if (q.stop) {
    pick.kind = WorkerPick::Stop;
    return pick;
  }
  if (q.pruneDocs) {
    // No return here: the prune travels with whatever request is picked below.
    pick.prune = true;
    pick.liveDocs = q.liveDocs;
    q.pruneDocs = false;
  }
  if (!q.jobQueue.empty()) {
    pick.kind = WorkerPick::Job;
    pick.job = std::move(q.jobQueue.front());
    q.jobQueue.pop_front();
    return pick;
  }
  if (!q.openQueue.empty()) {
    pick.kind = WorkerPick::Open;
    pick.open = std::move(q.openQueue.front());
    q.openQueue.pop_front();
    return pick;
  }
  if (!q.renderQueue.empty()) {
    // Stale requests (the page is already taken at this size or larger) are dropped here; when
    // every request is stale, nothing is served this wake, not even the lower queues.
    while (!q.renderQueue.empty()) {
      RenderRequest request = q.renderQueue.front();
      q.renderQueue.pop_front();
      auto taken = q.renderSizes.find(request.pageId);
      // With 800 taken, a request for 600 or 800 is dropped and one for 1200 is served.
      if (taken != q.renderSizes.end() &&
          static_cast<uint32_t>(taken->second) >= static_cast<uint32_t>(request.sizePx))
        continue;
      // Recorded before the drawing, so repeats queued meanwhile are dropped; ServeRender erases
      // it on failure.
      q.renderSizes[request.pageId] = request.sizePx;
      pick.kind = WorkerPick::Render;
      pick.render = request;
      return pick;
    }
    return pick;
  }
  if (!q.pageInfoQueue.empty()) {
    pick.kind = WorkerPick::PageInfoRequest;
    pick.page = q.pageInfoQueue.front();
    q.pageInfoQueue.pop_front();
    return pick;
  }
  if (!q.searchQueue.empty()) {
    pick.kind = WorkerPick::SearchPage;
    pick.page = q.searchQueue.front();
    q.searchQueue.pop_front();
    // Copied under the same lock as the page, so ServeSearch can tell whether a newer search has
    // begun.
    pick.searchGen = q.searchGen;
    pick.searchQuery = q.searchQuery;
    return pick;
  }
  if (const PageRef* wish = FirstWantedThumbnail(q)) {
    pick.kind = WorkerPick::Thumbnail;
    pick.page = *wish;
    q.thumbDone.insert(wish->pageId);
    return pick;
  }
  if (q.laterPagesDue && !q.firstFrameDue) pick.kind = WorkerPick::LaterPages;
  return pick;
}
