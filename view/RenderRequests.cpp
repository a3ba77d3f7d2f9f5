#include "view/RenderRequests.h"

#include <d2d1.h>

#include "engine/DocumentNames.h"
#include "engine/Worker.h"
#include "shell/Graphics.h"
#include "view/Document.h"
#include "view/MarkupDrawing.h"
#include "view/PageCaches.h"
#include "view/RenderPlan.h"
#include "view/View.h"
#include "view/ViewState.h"

void RequestPageRenders(const PageLayout& layout, int first, int last) {
  std::vector<RenderWish> keys;
  std::vector<RenderRequest> requests =
      PlanPageRenders(gDoc.pages, layout, gCurrentPage, first, last, gPageRenders, keys);
  if (keys != gLastRenderWish) {
    gLastRenderWish = keys;
    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      gWorkerQueues.renderQueue.assign(requests.begin(), requests.end());
    }
    gWorkerCond.notify_all();
  }
  for (int32_t id : PagesToEvict(gPageRenders, gDoc.pages, first, last)) {
    ForgetPageRender(id);
    DropPageRender(id);
  }
}

void RequestThumbnails(int first, int last) {
  const int n = static_cast<int>(gDoc.pages.size());
  if (n == 0) {
    if (!gLastThumbWish.empty()) {
      gLastThumbWish.clear();
      SetThumbnailWishList({});
    }
    return;
  }
  std::vector<PageRef> wishes;
  std::vector<int32_t> ids;
  for (int i : ThumbnailOrder(n, first, last)) {
    const PageItem& p = gDoc.pages[i];
    if (gDoc.thumbs.count(p.id)) continue;
    const Source* source = FindSource(p.sourceId);
    if (source && source->blank) continue;
    wishes.push_back(PageRef{p.id, p.sourceId, p.pageIndex});
    ids.push_back(p.id);
  }
  if (ids == gLastThumbWish) return;
  gLastThumbWish = ids;
  SetThumbnailWishList(std::move(wishes));
}

void ReleaseViewBitmaps() {
  ClearThumbnails();
  for (const PageItem& p : gDoc.pages) {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.thumbDone.erase(p.id);
  }
  ClearPageRenders();
  ReleaseMarkupBitmaps();
  gLastRenderWish.clear();
  gLastThumbWish.clear();
  ClearRenderRequests();
}
