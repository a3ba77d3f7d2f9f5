/*
 * Works out what a frame needs from the records passed in, changing no shared state. Render sizes
 * move in steps, so small zoom changes can reuse cached bitmaps. Eviction and thumbnail order
 * share one clamp, so a range reaching past the end of the list still lands on existing pages.
 */
#include "view/RenderPlan.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

// An index outside the layout counts as height 0, which leaves the page width to decide. A long
// side of 1100 takes 5 steps of 256, so 1280.
int32_t RenderSizeFor(const PageLayout& layout, int i) {
  float h = (i >= 0 && static_cast<size_t>(i) < layout.heights.size()) ? layout.heights[i] : 0;
  double wanted = std::max(h, layout.pageWidth);
  // Only NaN differs from itself; it must leave here, since std::clamp would pass it on to the
  // integer cast.
  if (!(wanted == wanted) || wanted > 4096) return 4096;
  double size = std::ceil(wanted / 256.0) * 256.0;
  return static_cast<int32_t>(std::clamp(size, 256.0, 4096.0));
}

std::vector<RenderRequest> PlanPageRenders(const std::vector<PageItem>& pages, const PageLayout& layout,
                                           int current, int first, int last,
                                           const std::map<int32_t, PageRenderEntry>& cache,
                                           std::vector<RenderWish>& keys) {
  std::vector<RenderRequest> requests;
  keys.clear();
  std::vector<int> candidates;
  candidates.push_back(current);
  for (int i = first; i <= last; ++i) candidates.push_back(i);
  candidates.push_back(last + 1);
  candidates.push_back(first - 1);
  int n = static_cast<int>(pages.size());
  for (int i : candidates) {
    if (i < 0 || i >= n) continue;
    const PageItem& p = pages[i];
    int32_t size = RenderSizeFor(layout, i);
    auto it = cache.find(p.id);
    // For a wanted 2048, a cached 1792 passes the limit of 1740.8 and stays; for 1280, a cached
    // 1024 misses 1088 and is requested again.
    if (it != cache.end() && it->second.side >= 0.85 * size) continue;
    // The current page can recur in the range; its first entry stands, which keeps it at the
    // front.
    bool known = std::any_of(keys.begin(), keys.end(), [&](const RenderWish& k) { return k.first == p.id; });
    if (known) continue;
    requests.push_back(RenderRequest{p.id, p.sourceId, p.pageIndex, size});
    keys.emplace_back(p.id, size);
  }
  return requests;
}

std::vector<int32_t> PagesToEvict(const std::map<int32_t, PageRenderEntry>& cache,
                                  const std::vector<PageItem>& pages, int first, int last) {
  std::vector<int32_t> cached;
  cached.reserve(cache.size());
  for (const auto& [id, entry] : cache) cached.push_back(id);
  return IdsOutsideReach(cached, pages, first, last, 4);
}

namespace {

// first and last clamped into 0 .. n - 1 with last not below first (n > 0).
void ClampRange(int n, int& first, int& last) {
  // first is settled before last is compared with it: with n = 10, 12 .. 15 becomes 9 .. 9.
  if (first < 0) first = 0;
  if (first > n - 1) first = n - 1;
  last = last > n - 1 ? n - 1 : std::max(last, first);
}

}  // namespace

std::vector<int> ThumbnailOrder(int n, int first, int last, int reach) {
  std::vector<int> order;
  if (n <= 0) return order;
  ClampRange(n, first, last);
  // The cap keeps the default INT_MAX from overflowing last + d. With n = 10, range 3 .. 4 and
  // reach 2, the order is 3, 4, 5, 2, 6, 1.
  int reachOut = std::min(n - 1, std::max(reach, 0));
  order.reserve(std::min<int64_t>(n, static_cast<int64_t>(last - first + 1) + 2 * static_cast<int64_t>(reachOut)));
  for (int i = first; i <= last; ++i) order.push_back(i);
  for (int d = 1; d <= reachOut; ++d) {
    if (last + d < n) order.push_back(last + d);
    if (first - d >= 0) order.push_back(first - d);
  }
  return order;
}

ThumbWishRange ThumbWishesFor(int first, int last, int restFirst, int restLast, bool moving, bool targetMoved) {
  if (!moving) return ThumbWishRange{true, first, last, kThumbWishReach};
  if (targetMoved) return ThumbWishRange{};
  return ThumbWishRange{true, restFirst, restLast, 0};
}

std::vector<int32_t> IdsOutsideReach(const std::vector<int32_t>& cached, const std::vector<PageItem>& pages,
                                     int first, int last, int reach) {
  const int n = static_cast<int>(pages.size());
  // ClampRange needs at least one page; with none, every cached id is outside.
  if (n == 0) return cached;
  ClampRange(n, first, last);
  int from = std::max(0, first - std::max(reach, 0));
  int to = static_cast<int>(std::min<int64_t>(n - 1, static_cast<int64_t>(last) + std::max(reach, 0)));
  std::unordered_set<int32_t> nearby;
  nearby.reserve(static_cast<size_t>(to - from + 1));
  for (int i = from; i <= to; ++i) nearby.insert(pages[i].id);
  std::vector<int32_t> out;
  for (int32_t id : cached)
    if (!nearby.count(id)) out.push_back(id);
  return out;
}
