// Which pages are rendered at which size and in which order, which renders are given up, and
// the order of the thumbnail wishes.
#include <gtest/gtest.h>

#include "view/RenderPlan.h"

namespace {

std::vector<PageItem> Pages(int n) {
  std::vector<PageItem> pages(n);
  for (int i = 0; i < n; ++i) {
    pages[i].id = 100 + i;
    pages[i].sourceId = 3;
    pages[i].pageIndex = i;
  }
  return pages;
}

PageLayout Uniform(int n, float width, float height) {
  PageLayout L;
  L.pageWidth = width;
  L.heights.assign(n, height);
  L.tops.assign(n, 0);
  L.xOffsets.assign(n, 0);
  return L;
}

std::vector<int> Indexes(const std::vector<RenderRequest>& requests) {
  std::vector<int> out;
  for (const RenderRequest& r : requests) out.push_back(r.pageIndex);
  return out;
}

}  // namespace

TEST(RenderPlan, SizesAreMultiplesOf256Within256To4096) {
  const std::pair<float, int> cases[] = {{1000, 1024}, {1024, 1024}, {1025, 1280}, {5000, 4096}, {100, 256}, {0, 256}};
  for (auto [side, size] : cases) {
    EXPECT_EQ(RenderSizeFor(Uniform(1, 10, side), 0), size) << side;
  }
  EXPECT_EQ(RenderSizeFor(Uniform(1, 1000, 300), 0), 1024);  // the longer side counts
}

TEST(RenderPlan, OrderIsCurrentThenDrawnThenAfterThenBefore) {
  std::vector<RenderWish> keys;
  auto requests = PlanPageRenders(Pages(10), Uniform(10, 500, 700), 7, 2, 4, {}, keys);
  EXPECT_EQ(Indexes(requests), (std::vector<int>{7, 2, 3, 4, 5, 1}));
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], RenderWish(107, 768));
  EXPECT_EQ(requests[0].sourceId, 3);
  EXPECT_EQ(requests[0].sizePx, 768);
  // The current page inside the drawn range is asked for once, at its first place.
  EXPECT_EQ(Indexes(PlanPageRenders(Pages(10), Uniform(10, 500, 700), 3, 2, 4, {}, keys)),
            (std::vector<int>{3, 2, 4, 5, 1}));
  // At the ends of the list there is no page after or before.
  EXPECT_EQ(Indexes(PlanPageRenders(Pages(2), Uniform(2, 500, 700), 0, 0, 1, {}, keys)), (std::vector<int>{0, 1}));
}

TEST(RenderPlan, ACachedRenderOf85PercentIsGoodEnough) {
  std::vector<RenderWish> keys;
  std::map<int32_t, PageRenderEntry> cache;
  cache[100] = PageRenderEntry{nullptr, 900};
  EXPECT_TRUE(PlanPageRenders(Pages(1), Uniform(1, 500, 1000), 0, 0, 0, cache, keys).empty());  // 900 >= 870.4
  EXPECT_EQ(PlanPageRenders(Pages(1), Uniform(1, 500, 1200), 0, 0, 0, cache, keys).size(), 1u);  // 900 < 1088
}

TEST(RenderPlan, RendersFarFromTheDrawnRangeAreGivenUp) {
  std::map<int32_t, PageRenderEntry> cache;
  for (int i = 0; i < 40; ++i) cache[100 + i] = PageRenderEntry{nullptr, 1024};
  cache[999] = PageRenderEntry{nullptr, 1024};  // a page no longer in the list
  std::vector<int32_t> gone = PagesToEvict(cache, Pages(40), 20, 22);
  std::vector<int32_t> expected;
  for (int i = 0; i <= 15; ++i) expected.push_back(100 + i);
  for (int i = 27; i < 40; ++i) expected.push_back(100 + i);
  expected.push_back(999);
  EXPECT_EQ(gone, expected);
  // Near the top of the list a page that left the list is still dropped.
  EXPECT_EQ(PagesToEvict(cache, Pages(40), 0, 2).back(), 999);
}

TEST(RenderPlan, ThumbnailOrderGrowsOutwardFromTheVisibleRange) {
  EXPECT_EQ(ThumbnailOrder(3, -1, -1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ThumbnailOrder(10, 5, 6), (std::vector<int>{5, 6, 7, 4, 8, 3, 9, 2, 1, 0}));
  EXPECT_EQ(ThumbnailOrder(4, 9, 12), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(ThumbnailOrder(4, 2, 0), (std::vector<int>{2, 3, 1, 0}));  // last below first
  EXPECT_TRUE(ThumbnailOrder(0, 0, 0).empty());
}

TEST(RenderPlan, ThumbnailWishesReachOnlySoFarAroundTheVisibleRange) {
  EXPECT_EQ(ThumbnailOrder(10, 5, 6, 2), (std::vector<int>{5, 6, 7, 4, 8, 3}));
  EXPECT_EQ(ThumbnailOrder(10, 0, 1, 3), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ThumbnailOrder(10, 8, 30, 1), (std::vector<int>{8, 9, 7}));
  EXPECT_EQ(ThumbnailOrder(10, 4, 4, 0), (std::vector<int>{4}));
  EXPECT_EQ(ThumbnailOrder(5000, 2500, 2505, kThumbWishReach).size(), 6u + 2 * kThumbWishReach);
}

TEST(RenderPlan, CachedEntriesOutsideTheReachAreGivenUp) {
  std::vector<PageItem> pages = Pages(100);  // ids 100 .. 199
  std::vector<int32_t> cached = {100, 149, 150, 160, 170, 171, 199, 999};
  // Window 150 - 10 .. 160 + 10 (indexes 40 .. 70): ids 140 .. 170.
  EXPECT_EQ(IdsOutsideReach(cached, pages, 50, 60, 10), (std::vector<int32_t>{100, 171, 199, 999}));
  // The range is clamped; a page no longer in the list always goes.
  EXPECT_EQ(IdsOutsideReach(cached, pages, 95, 400, 1), (std::vector<int32_t>{100, 149, 150, 160, 170, 171, 999}));
  EXPECT_EQ(IdsOutsideReach(cached, {}, 0, 0, 5), cached);
}

TEST(RenderPlan, ThumbnailWishesFollowWhereTheAreaWillRest) {
  struct Case {
    bool moving, targetMoved;
    bool any;
    int first, last, reach;
  };
  // Shown rows 10 .. 15, rows at the target 200 .. 205.
  for (const Case& c : {Case{false, false, true, 10, 15, kThumbWishReach},  // at rest: the rows and the reach
                        Case{false, true, true, 10, 15, kThumbWishReach},   // snapped to a new place at once
                        Case{true, false, true, 200, 205, 0},                // gliding: where it will rest
                        Case{true, true, false, 0, 0, 0}}) {                 // the target moves: nothing
    const ThumbWishRange w = ThumbWishesFor(10, 15, 200, 205, c.moving, c.targetMoved);
    EXPECT_EQ(w.any, c.any) << c.moving << c.targetMoved;
    if (!c.any) continue;
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.last, c.last);
    EXPECT_EQ(w.reach, c.reach);
  }
}
