// The decisions behind the requests the view sends the worker every frame: which pages to render
// at which size and in which order, which cached renders to give up, and in which order to wish
// for thumbnails. Pure functions over plain records; RenderRequests.h sends what they decide.
#pragma once

#include <climits>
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

// How far around the range on screen the caches reach, in pages. Thumbnails are wished for up
// to kThumbWishReach pages before and after the visible range; a cached thumbnail further than
// kThumbKeepReach pages from it is released (and wished for again once the range comes back near
// it), so the thumbnails held stay the same few whatever the document's length. The text, form
// widgets and links of a page are kept while it is within kPageInfoReach pages of the drawn range.
constexpr int kThumbWishReach = 32;
constexpr int kThumbKeepReach = 48;
constexpr int kPageInfoReach = 8;

// Page indexes outward from the visible range: the range (clamped) ascending, then the page after
// before the page before, up to `reach` pages beyond each end (every page when reach is not
// given). Empty for n = 0.
std::vector<int> ThumbnailOrder(int n, int first, int last, int reach = INT_MAX);

// What a thumbnail area wishes for in a frame. At rest: the rows on screen (first .. last) and
// kThumbWishReach pages around them. While it glides toward a target that stayed where the last
// frame left it: only the rows it will show at rest (restFirst .. restLast), so that they are
// there when it arrives. While the target itself moves (keys held, the wheel turned): nothing,
// since every page passed on the way is left before its thumbnail could be seen.
struct ThumbWishRange {
  bool any = false;
  int first = 0, last = 0;
  int reach = 0;
};
ThumbWishRange ThumbWishesFor(int first, int last, int restFirst, int restLast, bool moving, bool targetMoved);

// The ids among `cached` whose page is not within `reach` pages of first .. last (clamped as by
// ThumbnailOrder), pages no longer in the list included, in the order of `cached`. Looks only at
// the pages in that window, so its cost does not grow with the length of the list.
std::vector<int32_t> IdsOutsideReach(const std::vector<int32_t>& cached, const std::vector<PageItem>& pages,
                                     int first, int last, int reach);
