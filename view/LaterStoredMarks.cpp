// The stored marks of an opened file's later pages, which come after its result: they join the
// document and, while the file's pages are still its saved state, that state too, so they never
// count as an edit. Until they came the file counts as still opening. UI thread only.
#include <windows.h>

#include <map>
#include <set>

#include "engine/OnWorker.h"
#include "engine/OpenFiles.h"
#include "engine/WorkerMessages.h"
#include "shell/AppState.h"
#include "view/Document.h"
#include "view/ResultRules.h"
#include "view/View.h"
#include "view/WorkerResults.h"

namespace {

std::set<int32_t> gOnTheirWay;  // counted among the opens in flight
std::set<int32_t> gCame;        // so that a deferred result taken again does not wait anew
std::map<int32_t, std::vector<StoredMarkup>> gBeforeTheirPages;  // came before their result was adopted

bool DocumentShowsSource(int32_t sourceId) {
  for (const PageItem& p : gDoc.pages)
    if (p.sourceId == sourceId) return true;
  return false;
}

void AddMarks(int32_t sourceId, const std::vector<StoredMarkup>& stored) {
  if (stored.empty()) return;
  std::vector<MarkupObject> marks = MakeLaterMarks(stored, sourceId, gDoc.pages, gNextMarkId);
  InsertMarksInPageOrder(gDoc.marks, gDoc.pages, marks);
  InsertMarksInPageOrder(gSavedState.marks, gSavedState.pages, marks);
  gNeedsRepaint = true;
}

}  // namespace

void NoteLaterStoredMarks(const LoadResult& result) {
  for (int32_t id : result.marksFollow) {
    if (gCame.count(id) || !gOnTheirWay.insert(id).second) continue;
    gOpensInFlight.fetch_add(1);
  }
}

void OnLaterStoredMarks(std::unique_ptr<LaterStoredMarks> later) {
  if (!later) return;
  const int32_t id = later->sourceId;
  if (!later->more) {  // the last of the file's marks (others came page by page while it opened)
    if (gOnTheirWay.erase(id) && gOpensInFlight.load() > 0) gOpensInFlight.fetch_sub(1);
    gCame.insert(id);
  }
  if (DocumentShowsSource(id))
    AddMarks(id, later->marks);
  else if (!later->marks.empty())
    gBeforeTheirPages[id].insert(gBeforeTheirPages[id].end(), later->marks.begin(), later->marks.end());
}

void AdoptEarlyStoredMarks(const LoadResult& result) {
  for (const Source& src : result.sources) {
    auto early = gBeforeTheirPages.find(src.id);
    if (early == gBeforeTheirPages.end()) continue;
    AddMarks(src.id, early->second);
    gBeforeTheirPages.erase(early);
  }
}

bool TakeLaterOpenFactsNow() {
  const bool pages = LaterPagesOnTheirWay();
  if (gOnTheirWay.empty() && !pages) return false;
  // The worker finishes every look for marks and measures every page left for later before it runs
  // a job, so once this returns their messages are in the queue.
  OnWorker<bool>([] { return true; });
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_APP_STORED_MARKS, WM_APP_STORED_MARKS, PM_REMOVE))
    OnLaterStoredMarks(TakeLaterStoredMarks(msg.wParam, msg.lParam));
  if (!pages) return false;
  while (PeekMessageW(&msg, nullptr, WM_APP_LATER_NOTICES, WM_APP_LATER_NOTICES, PM_REMOVE))
    if (auto later = TakeLaterNotices(msg.wParam, msg.lParam)) OnLaterNotices(*later);
  return true;
}
