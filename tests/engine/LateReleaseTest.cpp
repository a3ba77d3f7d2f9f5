// What a save lets go of after its file is in place: freed on a thread of its own, in the order
// handed over, and never beside the worker's next request.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "engine/LateRelease.h"
#include "engine/OnWorker.h"
#include "engine/Worker.h"

HWND gMainWnd = nullptr;

namespace {

// Records where and in which turn it was destroyed; with `hold`, it first says it began and
// waits for the event.
struct Held {
  std::vector<int>* order;
  int number;
  DWORD* thread;
  HANDLE began = nullptr;
  HANDLE hold = nullptr;
  std::atomic<bool>* done = nullptr;
  Held(std::vector<int>* o, int n, DWORD* t, HANDLE b = nullptr, HANDLE h = nullptr, std::atomic<bool>* d = nullptr)
      : order(o), number(n), thread(t), began(b), hold(h), done(d) {}
  Held(const Held&) = delete;
  ~Held() {
    if (began) SetEvent(began);
    if (hold) WaitForSingleObject(hold, 30000);
    *thread = GetCurrentThreadId();
    order->push_back(number);
    if (done) done->store(true);
  }
};

TEST(LateRelease, FreesOnItsOwnThreadInTheOrderHandedOver) {
  std::vector<int> order;
  DWORD threads[3] = {};
  for (int i = 0; i < 3; ++i) ReleaseLater(std::make_shared<Held>(&order, i, &threads[i]));
  WaitForLateReleases();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (DWORD t : threads) EXPECT_NE(t, GetCurrentThreadId());
  ReleaseLater(nullptr);  // nothing to let go of: no thread, no wait
  WaitForLateReleases();
}

TEST(LateRelease, TheWorkersNextRequestWaitsUntilAllIsFreed) {
  StartWorker();
  ASSERT_TRUE(OnWorker<bool>([] { return true; }));  // the worker is up and waiting for requests
  std::vector<int> order;
  DWORD thread = 0;
  std::atomic<bool> freed{false};
  HANDLE began = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ReleaseLater(std::make_shared<Held>(&order, 1, &thread, began, hold, &freed));
  ASSERT_EQ(WaitForSingleObject(began, 30000), WAIT_OBJECT_0);
  // The release is under way and held: a request now must not run until it ends. (The short wait
  // only gives a worker that does not wait the time to answer early; one that waits never does.)
  std::future<bool> seen = std::async(std::launch::async, [&] { return OnWorker<bool>([&] { return freed.load(); }); });
  EXPECT_EQ(seen.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  SetEvent(hold);
  EXPECT_TRUE(seen.get());
  StopWorker();
  CloseHandle(began);
  CloseHandle(hold);
}

}  // namespace
