/*
 * Turns the plans for the pages on screen into requests to the worker, and trims the caches around
 * the same range. The last render and thumbnail wishes are remembered, and a new list is handed
 * over only when it differs from them. Whatever throws bitmaps away must therefore also clear the
 * remembered wishes, or the same list would count as already sent and nothing would be made again.
 */
#include "view/RenderRequests.h"

#include <d2d1.h>

#include "engine/DocumentNames.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/MarkupDrawing.h"
#include "view/PageCaches.h"
#include "view/RenderPlan.h"
#include "view/ResultRules.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

void RequestPageRenders(const PageLayout& layout, int first, int last) {
  std::vector<RenderWish> keys;
  std::vector<RenderRequest> requests =
      PlanPageRenders(gDoc.pages, layout, gCurrentPage, first, last, gPageRenders, keys);
  // A page whose render has reached the cache drops out of keys, so the lists differ and the
  // shorter one replaces the queue.
  if (keys != gLastRenderWish) {
    gLastRenderWish = keys;
    // Negative times mean not set yet, so the wait is stamped once, at the first request that
    // holds a page.
    if (gFirstPageWaitFromMs < 0 && gFirstPageShownMs < 0 && !requests.empty()) gFirstPageWaitFromMs = GetNowMs();
    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      // The queue is replaced, not extended: requests still waiting for pages scrolled past are
      // dropped.
      gWorkerQueues.renderQueue.assign(requests.begin(), requests.end());
    }
    gWorkerCond.notify_all();
  }
  for (int32_t id : PagesToEvict(gPageRenders, gDoc.pages, first, last)) {
    ForgetPageRender(id);
    DropPageRender(id);
  }
  DropFarPageInfo(first, last);
  OpenLaterWorkGate();  // the pages this frame shows of a file just opened are asked for
}

void RequestVisiblePageRenders() {
  if (gDoc.pages.empty() || gViewMode == ViewMode::Sheet) return;
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  LayoutViewAreas(w, h);
  const PageLayout& layout = ComputePageLayout();
  const double viewTop = gContentRect.top + gScrollYShown, viewBottom = gContentRect.bottom + gScrollYShown;
  int first = -1, last = -1;
  for (size_t j = static_cast<size_t>(FirstPageReaching(layout, viewTop));
       j < layout.tops.size() && j < gDoc.pages.size(); ++j) {
    // Skipped rather than ending the walk, because a short page can end above the view while a
    // later one still reaches into it.
    if (viewTop > layout.tops[j] + layout.heights[j]) continue;
    if (layout.tops[j] > viewBottom) break;
    if (first < 0) first = static_cast<int>(j);
    last = static_cast<int>(j);
  }
  // With no page in view, nothing is requested and nothing is evicted.
  if (first >= 0) RequestPageRenders(layout, first, last);
}

void RequestThumbnails(int first, int last) {
  RequestThumbnails(first, last, ThumbWishRange{true, first, last, kThumbWishReach});
}

// Eviction goes by the range on screen, wishes by the wanted range. With 100 .. 105 on screen at
// rest, 68 .. 137 are wished for and 52 .. 153 kept, so a small scroll back and forth does not
// drop and remake the same thumbnails.
void RequestThumbnails(int first, int last, const ThumbWishRange& wanted) {
  const int n = static_cast<int>(gDoc.pages.size());
  if (n == 0) {
    // The empty list is sent once; later calls find the remembered wish empty.
    if (!gLastThumbWish.empty()) {
      gLastThumbWish.clear();
      SetThumbnailWishList({});
    }
    return;
  }
  // Thumbnails far from the visible range are given up; the worker forgets it made them, so they
  // are wished for and made again when the range comes back near them.
  std::vector<int32_t> cached;
  cached.reserve(gDoc.thumbs.size());
  for (const auto& [id, entry] : gDoc.thumbs) cached.push_back(id);
  std::vector<int32_t> distant = IdsOutsideReach(cached, gDoc.pages, first, last, kThumbKeepReach);
  for (int32_t id : distant) DropThumbnail(id);
  ForgetThumbnails(distant);

  std::vector<PageRef> wishes;
  std::vector<int32_t> ids;
  // When nothing is wanted the list stays empty, and sending it below withdraws the wishes made
  // before.
  for (int i : wanted.any ? ThumbnailOrder(n, wanted.first, wanted.last, wanted.reach) : std::vector<int>{}) {
    const PageItem& p = gDoc.pages[i];
    if (!ThumbnailWanted(p, gDoc.thumbs)) continue;
    const Source* source = FindSource(p.sourceId);
    if (source && source->blank) continue;
    wishes.push_back(PageRef{p.id, p.sourceId, p.pageIndex});
    ids.push_back(p.id);
  }
  if (ids == gLastThumbWish) return;
  gLastThumbWish = ids;
  SetThumbnailWishList(std::move(wishes));
}

void DropFarPageInfo(int first, int last) {
  // A text selection may reach pages far from the screen; their text stays while it exists.
  if (gSelectingText || HasTextSelection()) return;
  std::vector<int32_t> cached;
  cached.reserve(gPageChars.size());
  for (const auto& [id, chars] : gPageChars) cached.push_back(id);
  // The text cache decides which ids go; the form fields and links of a page leave together with
  // its text.
  for (int32_t id : IdsOutsideReach(cached, gDoc.pages, first, last, kPageInfoReach)) {
    gPageChars.erase(id);
    gPageFields.erase(id);
    gPageLinks.erase(id);
  }
}

void RedrawEveryPage() {
  // Thumbnails may belong to pages no longer in the list, so both sets of ids are gathered, before
  // the thumbnails are cleared.
  std::vector<int32_t> ids;
  for (const PageItem& page : gDoc.pages) ids.push_back(page.id);
  for (const auto& entry : gDoc.thumbs) ids.push_back(entry.first);
  ClearThumbnails();
  ForgetThumbnails(ids);
  gLastThumbWish.clear();
  ClearPageRenders();
  ClearRenderRequests();
  gLastRenderWish.clear();
  gNeedsRepaint = true;
}

// Unlike RedrawEveryPage this asks for no repaint and also releases the markup bitmaps; the
// cleared wishes let the next frame request everything anew.
void ReleaseViewBitmaps() {
  ClearThumbnails();
  std::vector<int32_t> ids;
  ids.reserve(gDoc.pages.size());
  for (const PageItem& p : gDoc.pages) ids.push_back(p.id);
  ForgetThumbnails(ids);
  ClearPageRenders();
  ReleaseMarkupBitmaps();
  gLastRenderWish.clear();
  gLastThumbWish.clear();
  ClearRenderRequests();
}
