// The sizes of an opened file's pages after the first, and its outline, which come after its open
// result: the open gave every page the first page's size so that the first page shows sooner. They
// join the document, its saved state and its undo steps, so they never count as an edit; until
// they came the file counts as still opening. UI thread only.
#include <windows.h>

#include <map>
#include <set>

#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "view/Document.h"
#include "view/ResultRules.h"
#include "view/View.h"
#include "view/WorkerResults.h"

namespace {

std::set<int32_t> gPagesOnTheirWay;  // counted among the opens in flight
std::set<int32_t> gPagesCame;        // so that a deferred result taken again does not wait anew
bool gGateOwed = false;              // the worker waits for the next frame's requests (OpenLaterWorkGate)
std::map<int32_t, LaterNotices> gBeforeTheirPages;  // came while their result was being adopted

void SetInSnapshot(EditSnapshot& state, const LaterNotices& later) {
  SetLaterPageSizes(state.pages, later.sourceId, later.aspects, later.sizes);
  SetLaterOutline(state.outline, later.sourceId, later.outline);
}

// A result still waiting to be adopted (the window was busy) takes them in its own lists.
bool SetInDeferredResult(const LaterNotices& later) {
  for (auto& result : gDeferredResults) {
    for (size_t s = 0; s < result->sources.size(); ++s) {
      if (result->sources[s].id != later.sourceId) continue;
      const size_t n = std::min(later.aspects.size(), later.sizes.size());
      if (s < result->aspects.size() && s < result->sizes.size()) {
        for (size_t i = 0; i < n && i < result->aspects[s].size() && i < result->sizes[s].size(); ++i) {
          result->aspects[s][i] = later.aspects[i];
          result->sizes[s][i] = later.sizes[i];
        }
      }
      if (s < result->outlines.size() && result->outlines[s].empty()) result->outlines[s] = later.outline;
      result->sources[s].outlineCut = later.outlineCut;
      return true;
    }
  }
  return false;
}

bool DocumentShowsSource(int32_t sourceId) {
  for (const PageItem& p : gDoc.pages)
    if (p.sourceId == sourceId) return true;
  return false;
}

void SetInDocument(const LaterNotices& later) {
  const int32_t id = later.sourceId;
  SetLaterPageSizes(gDoc.pages, id, later.aspects, later.sizes);
  SetLaterOutline(gDoc.outline, id, later.outline);
  for (Source& src : gDoc.sources)
    if (src.id == id) src.outlineCut = later.outlineCut;
  SetInSnapshot(gSavedState, later);
  SetInSnapshot(gStateAtSave, later);
  for (EditSnapshot& step : gUndo) SetInSnapshot(step, later);
  for (EditSnapshot& step : gRedo) SetInSnapshot(step, later);
  gNeedsRepaint = true;
}

}  // namespace

void NoteLaterPages(const LoadResult& result, bool drawnNext) {
  if (result.pagesFollow.empty()) return;
  for (int32_t id : result.pagesFollow) {
    if (gPagesCame.count(id) || !gPagesOnTheirWay.insert(id).second) continue;
    gOpensInFlight.fetch_add(1);
  }
  if (drawnNext)
    gGateOwed = true;
  else
    LetLaterWorkBegin();  // no frame shows it yet: nothing to wait for
}

void OpenLaterWorkGate() {
  if (!gGateOwed) return;
  gGateOwed = false;
  LetLaterWorkBegin();
}

bool LaterPagesOnTheirWay() { return !gPagesOnTheirWay.empty(); }

void OnLaterPages(const LaterNotices& later) {
  const int32_t id = later.sourceId;
  if (gPagesOnTheirWay.erase(id) && gOpensInFlight.load() > 0) gOpensInFlight.fetch_sub(1);
  gPagesCame.insert(id);
  if (SetInDeferredResult(later)) return;
  if (DocumentShowsSource(id))
    SetInDocument(later);
  else
    gBeforeTheirPages[id] = later;  // the open's undo step waited for them: its pages join next
}

void AdoptEarlyPages(const LoadResult& result) {
  for (const Source& src : result.sources) {
    auto early = gBeforeTheirPages.find(src.id);
    if (early == gBeforeTheirPages.end()) continue;
    SetInDocument(early->second);
    gBeforeTheirPages.erase(early);
  }
}
