// The decisions behind the requests the view sends the worker every frame: which pages to render
// at which size and in which order, which cached renders to give up, and in which order to wish
// for thumbnails. Pure functions over plain records; RenderRequests.h sends what they decide.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/EngineRecords.h"
#include "view/DocumentRecords.h"
#include "view/PageLayout.h"

struct ID2D1Bitmap;

// One cached page render: one counted reference to a bitmap of the UI device context, and the
// bitmap's long side in pixels.
struct PageRenderEntry {
  ID2D1Bitmap* bitmap = nullptr;
  int32_t side = 0;
};

using RenderWish = std::pair<int32_t, int32_t>;  // page id, size in pixels

// The page's long side on screen rounded up to a multiple of 256, within 256 .. 4096.
int32_t RenderSizeFor(const PageLayout& layout, int i);

// The renders to queue for a frame that drew pages first .. last: the current page, the drawn
// range, the page after and the page before, each once, skipping pages whose cached render is at
// least 85 % of the wanted size. keys receives the (page id, size) of each request.
std::vector<RenderRequest> PlanPageRenders(const std::vector<PageItem>& pages, const PageLayout& layout,
                                           int current, int first, int last,
                                           const std::map<int32_t, PageRenderEntry>& cache,
                                           std::vector<RenderWish>& keys);

// Page ids of cached renders (ascending) whose page left the list or lies more than four pages
// outside first .. last. A page that left the list is dropped wherever the drawn range is.
std::vector<int32_t> PagesToEvict(const std::map<int32_t, PageRenderEntry>& cache,
                                  const std::vector<PageItem>& pages, int first, int last);

// Every page index once: the visible range (clamped) ascending, then outward, the page after
// before the page before. Empty for n = 0.
std::vector<int> ThumbnailOrder(int n, int first, int last);
