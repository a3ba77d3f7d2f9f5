// The worker's choice of its next request, and the queue operations other threads call.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Worker.h"

namespace {

// Page(2) gives {2, 1, 1}: the last field stays one below the id.
PageRef Page(int32_t id) { return PageRef{id, 1, id - 1}; }
RenderRequest Render(int32_t pageId, int32_t size) { return RenderRequest{pageId, 1, 0, size}; }

// One row of the table below: setup fills fresh queues, one pick is made, and check looks at both
// what was picked and what stayed queued. A null check means kind and prune already say
// everything.
struct PickCase {
  const char* name;
  std::function<void(WorkerQueues&)> setup;
  WorkerPick::Kind kind;
  bool prune;
  std::function<void(const WorkerQueues&, const WorkerPick&)> check;
};

// Each case uses its own local WorkerQueues, so no lock is needed and nothing carries over.
// Together the rows fix the order: stop, job, open, render, page information, search, thumbnail,
// later pages. One pick takes at most one request; pruning is a flag that can accompany it.
TEST(WorkerPick, ServesOneRequestPerWakeInPriorityOrder) {
  const PickCase cases[] = {
      {"nothing queued", [](WorkerQueues&) {}, WorkerPick::None, false,
       [](const WorkerQueues& q, const WorkerPick&) { EXPECT_FALSE(WorkerHasWork(q)); }},
      {"stop wins over everything and takes nothing",
       [](WorkerQueues& q) {
         q.stop = true;
         q.pruneDocs = true;
         q.jobQueue.push_back([](bool) {});
         q.openQueue.emplace_back();
       },
       WorkerPick::Stop, false,
       [](const WorkerQueues& q, const WorkerPick&) {
         // Everything stays queued, the prune flag included, because a stop is decided before
         // anything is taken.
         EXPECT_EQ(q.jobQueue.size(), 1u);
         EXPECT_EQ(q.openQueue.size(), 1u);
         EXPECT_TRUE(q.pruneDocs);
       }},
      {"pruning comes in addition to a job",
       [](WorkerQueues& q) {
         q.pruneDocs = true;
         q.liveDocs = {3, 4};
         q.jobQueue.push_back([](bool) {});
         q.openQueue.emplace_back();
       },
       WorkerPick::Job, true,
       [](const WorkerQueues& q, const WorkerPick& p) {
         // The pick clears the flag and carries the live set itself, so the pruning is handed out
         // once.
         EXPECT_FALSE(q.pruneDocs);
         EXPECT_EQ(p.liveDocs, (std::set<int32_t>{3, 4}));
         EXPECT_TRUE(q.jobQueue.empty());
         EXPECT_EQ(q.openQueue.size(), 1u);
       }},
      {"pruning alone takes no request",
       [](WorkerQueues& q) { q.pruneDocs = true; }, WorkerPick::None, true, nullptr},
      {"open before render",
       [](WorkerQueues& q) {
         q.openQueue.emplace_back();
         q.openQueue.back().insertAt = 5;
         q.renderQueue.push_back(Render(1, 100));
       },
       WorkerPick::Open, false,
       [](const WorkerQueues& q, const WorkerPick& p) {
         EXPECT_EQ(p.open.insertAt, 5);
         EXPECT_EQ(q.renderQueue.size(), 1u);
       }},
      {"render before page information",
       [](WorkerQueues& q) {
         q.renderQueue.push_back(Render(7, 1024));
         q.pageInfoQueue.push_back(Page(2));
       },
       WorkerPick::Render, false,
       [](const WorkerQueues& q, const WorkerPick& p) {
         EXPECT_EQ(p.render.pageId, 7);
         // Picking a render also records its size for the page; later requests for that page are
         // measured against this record.
         EXPECT_EQ(q.renderSizes.at(7), 1024);
         EXPECT_EQ(q.pageInfoQueue.size(), 1u);
       }},
      {"same or smaller size already taken is dropped; a larger one is served",
       [](WorkerQueues& q) {
         q.renderSizes[7] = 1024;
         // Against the recorded 1024, the requests for 1024 and 768 are dropped and 1280 is
         // served, all in one pick. The scan ends there, so page 8 remains queued.
         q.renderQueue = {Render(7, 1024), Render(7, 768), Render(7, 1280), Render(8, 10)};
       },
       WorkerPick::Render, false,
       [](const WorkerQueues& q, const WorkerPick& p) {
         EXPECT_EQ(p.render.sizePx, 1280);
         EXPECT_EQ(q.renderSizes.at(7), 1280);
         ASSERT_EQ(q.renderQueue.size(), 1u);
         EXPECT_EQ(q.renderQueue.front().pageId, 8);
       }},
      {"all renders stale: nothing this wake, page information waits",
       [](WorkerQueues& q) {
         q.renderSizes[7] = 1024;
         // Neither 1024 nor 512 exceeds the recorded 1024, so the pick empties the render queue
         // and returns None instead of going on to page information. WorkerHasWork must still be
         // true afterwards, or the waiting page would not be served on the next wake.
         q.renderQueue = {Render(7, 1024), Render(7, 512)};
         q.pageInfoQueue.push_back(Page(2));
       },
       WorkerPick::None, false,
       [](const WorkerQueues& q, const WorkerPick&) {
         EXPECT_TRUE(q.renderQueue.empty());
         EXPECT_EQ(q.pageInfoQueue.size(), 1u);
         EXPECT_TRUE(WorkerHasWork(q));
       }},
      {"sizes compare unsigned",
       [](WorkerQueues& q) {
         q.renderSizes[7] = 1024;
         // As an unsigned number -1 is 4294967295, larger than 1024, so the request is served; a
         // signed comparison would drop it as stale.
         q.renderQueue = {Render(7, -1)};
       },
       WorkerPick::Render, false, nullptr},
      {"page information before search",
       [](WorkerQueues& q) {
         q.pageInfoQueue.push_back(Page(2));
         q.searchQueue.push_back(Page(3));
       },
       WorkerPick::PageInfoRequest, false,
       [](const WorkerQueues&, const WorkerPick& p) { EXPECT_EQ(p.page.pageId, 2); }},
      {"search page copies generation and query",
       [](WorkerQueues& q) {
         q.searchQueue = {Page(3), Page(4)};
         q.searchGen = 9;
         q.searchQuery = L"abc";
         // A wished thumbnail is present to show that search goes first: thumbDone stays empty.
         q.thumbWishList = {Page(5)};
       },
       WorkerPick::SearchPage, false,
       [](const WorkerQueues& q, const WorkerPick& p) {
         EXPECT_EQ(p.page.pageId, 3);
         EXPECT_EQ(p.searchGen, 9);
         EXPECT_EQ(p.searchQuery, L"abc");
         EXPECT_EQ(q.searchQueue.size(), 1u);
         EXPECT_TRUE(q.thumbDone.empty());
       }},
      {"idle: first wished thumbnail not yet taken",
       [](WorkerQueues& q) {
         q.thumbWishList = {Page(5), Page(6), Page(7)};
         q.thumbDone = {5};
       },
       WorkerPick::Thumbnail, false,
       [](const WorkerQueues& q, const WorkerPick& p) {
         EXPECT_EQ(p.page.pageId, 6);
         // Taking a thumbnail adds its id to thumbDone and leaves the wish list at three entries.
         // Page 5 is skipped because it is already in that set.
         EXPECT_EQ(q.thumbDone, (std::set<int32_t>{5, 6}));
         EXPECT_EQ(q.thumbWishList.size(), 3u);
       }},
      {"every wished thumbnail taken: no work",
       [](WorkerQueues& q) {
         q.thumbWishList = {Page(5)};
         q.thumbDone = {5};
       },
       WorkerPick::None, false,
       [](const WorkerQueues& q, const WorkerPick&) { EXPECT_FALSE(WorkerHasWork(q)); }},
      {"an open's later pages wait for the window's first frame",
       [](WorkerQueues& q) {
         // With the first frame still due, later pages must not count as work either, or the
         // worker would be woken with nothing to pick.
         q.laterPagesDue = true;
         q.firstFrameDue = true;
       },
       WorkerPick::None, false,
       [](const WorkerQueues& q, const WorkerPick&) { EXPECT_FALSE(WorkerHasWork(q)); }},
      {"then they come after every request the frame made",
       [](WorkerQueues& q) {
         q.laterPagesDue = true;
         q.thumbWishList = {Page(5)};
       },
       WorkerPick::Thumbnail, false,
       [](const WorkerQueues& q, const WorkerPick&) { EXPECT_TRUE(WorkerHasWork(q)); }},
      {"and alone",
       [](WorkerQueues& q) { q.laterPagesDue = true; }, WorkerPick::LaterPages, false, nullptr},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerQueues q;
    c.setup(q);
    WorkerPick pick = PickWorkerRequest(q);
    EXPECT_EQ(pick.kind, c.kind);
    EXPECT_EQ(pick.prune, c.prune);
    if (c.check) c.check(q, pick);
  }
}

TEST(WorkerPick, WishedThumbnailsAreTakenInOrderAndAForgottenOneAgain) {
  // This test works on the global queues, since the wish list functions change those and not a
  // local copy.
  SetThumbnailWishList({Page(1), Page(2), Page(3)});
  auto next = [] {
    // The lock lasts for one pick only, so the calls between picks run without this thread holding
    // the mutex. The -1 stands for any pick that is not a thumbnail.
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    WorkerPick pick = PickWorkerRequest(gWorkerQueues);
    return pick.kind == WorkerPick::Thumbnail ? pick.page.pageId : -1;
  };
  EXPECT_EQ(next(), 1);
  EXPECT_EQ(next(), 2);
  ForgetThumbnail(1);  // before the point the search has reached
  EXPECT_EQ(next(), 1);
  EXPECT_EQ(next(), 3);
  EXPECT_EQ(next(), -1);
  // Both were taken earlier, so both become due again; the next pick returns 2, the earlier one in
  // the list, and leaves 3 due.
  ForgetThumbnails({2, 3});
  EXPECT_EQ(next(), 2);
  // Page 3 was forgotten above and not taken since, so it is still due and follows 4.
  SetThumbnailWishList({Page(4), Page(3)});  // a new list is searched from its front
  EXPECT_EQ(next(), 4);
  EXPECT_EQ(next(), 3);
  EXPECT_EQ(next(), -1);
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  // Puts the shared queues back to their defaults, so later tests in the same process do not see
  // this wish list or its taken ids.
  gWorkerQueues = WorkerQueues();
}

TEST(WorkerQueueOps, ForgetAndClearAndLiveDocs) {
  {
    // The inner scope frees the mutex before the queue functions are called, as a std::mutex must
    // not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.renderSizes = {{7, 1024}, {8, 512}};
    gWorkerQueues.renderQueue = {Render(9, 100)};
    gWorkerQueues.thumbDone = {1, 2};
  }
  ForgetPageRender(7);
  ForgetThumbnail(2);
  SetLiveDocs({3, 4});
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    // Only page 7 loses its record, so a render of it at any size counts as new, while page 8
    // keeps its 512.
    EXPECT_EQ(gWorkerQueues.renderSizes.count(7), 0u);
    EXPECT_EQ(gWorkerQueues.renderSizes.count(8), 1u);
    EXPECT_EQ(gWorkerQueues.thumbDone, (std::set<int32_t>{1}));
    EXPECT_TRUE(gWorkerQueues.pruneDocs);
    EXPECT_EQ(gWorkerQueues.liveDocs, (std::set<int32_t>{3, 4}));
  }
  // Clears the recorded sizes along with the queued requests: page 8's 512 and the request for
  // page 9 both go. Were the record kept, a later request for page 8 at 512 or less would be
  // dropped as already taken.
  ClearRenderRequests();
  SetThumbnailWishList({Page(1), Page(2)});
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  EXPECT_TRUE(gWorkerQueues.renderSizes.empty());
  EXPECT_TRUE(gWorkerQueues.renderQueue.empty());
  EXPECT_EQ(gWorkerQueues.thumbWishList.size(), 2u);
  gWorkerQueues = WorkerQueues();
}

// Searched pages are held back and posted together, except the first hits of a search (the view
// moves to them) and whatever is left when the search queue runs empty (its end, or a search
// cleared meanwhile).
TEST(SearchBatchDue, FirstHitsAndTheEndGoAtOnceTheRestOncePerSlice) {
  // The slice limit is inclusive: 1 ms short of it the batch is held, exactly on it the batch is
  // due. The first and last rows use 0 ms to show that the other two conditions do not depend on
  // the time.
  struct Case {
    bool postedThisSearch, queueEmpty;
    double sinceLastPostMs;
    bool due;
  } cases[] = {
      {false, false, 0, true},
      {true, false, 0, false},
      {true, false, kSearchPostSliceMs - 1, false},
      {true, false, kSearchPostSliceMs, true},
      {true, true, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchBatchDue(c.postedThisSearch, c.queueEmpty, c.sinceLastPostMs), c.due)
        << c.postedThisSearch << " " << c.queueEmpty << " " << c.sinceLastPostMs;
}

}  // namespace

namespace {

TEST(SourceIds, FirstIsOneAndNoneRepeats) {
  // Nothing in this program has taken an id yet.
  EXPECT_EQ(TakeSourceId(), 1);
  EXPECT_EQ(TakeSourceId(), 2);
  // The counter holds the next id to hand out, not the last one given: after 1 and 2 it reads 3.
  EXPECT_EQ(gNextSourceId.load(), 3);
}

}  // namespace
