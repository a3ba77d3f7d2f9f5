// Payloads posted to the window: only what this process posted is taken, and only once.
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/WorkerMessages.h"

HWND gMainWnd = nullptr;

namespace {

// A hidden message-only window of the test's own thread.
struct TestWindow {
  HWND hwnd = nullptr;
  TestWindow() {
    hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~TestWindow() { DestroyWindow(hwnd); }
};

// Removes every WM_APP message waiting for the window; returns them in order.
std::vector<MSG> DrainAppMessages(HWND hwnd) {
  std::vector<MSG> out;
  MSG msg;
  while (PeekMessageW(&msg, hwnd, WM_APP, WM_APP + 100, PM_REMOVE)) out.push_back(msg);
  return out;
}

TEST(PostedPayloads, OwnPayloadIsTakenOnceForeignOnesNever) {
  TestWindow window;
  ASSERT_NE(window.hwnd, nullptr);
  gMainWnd = window.hwnd;
  size_t before = CountOutstandingPayloads();

  auto result = std::make_unique<LoadResult>();
  result->messages.push_back(L"hello");
  LoadResult* raw = result.get();
  ASSERT_TRUE(PostLoadResult(std::move(result)));
  EXPECT_EQ(CountOutstandingPayloads(), before + 1);

  // A message with the same number from elsewhere, carrying an arbitrary pointer value.
  LoadResult stranger;
  PostMessageW(window.hwnd, WM_APP_LOAD_RESULT, 0, reinterpret_cast<LPARAM>(&stranger));

  std::vector<MSG> messages = DrainAppMessages(window.hwnd);
  ASSERT_EQ(messages.size(), 2u);
  std::unique_ptr<LoadResult> taken = TakeLoadResult(messages[0].wParam, messages[0].lParam);
  ASSERT_EQ(taken.get(), raw);
  EXPECT_EQ(taken->messages.at(0), L"hello");
  EXPECT_EQ(TakeLoadResult(messages[1].wParam, messages[1].lParam), nullptr) << "foreign";
  EXPECT_EQ(TakeLoadResult(messages[0].wParam, messages[0].lParam), nullptr) << "repeated";
  // The same pointer under another message number is not a claim either.
  EXPECT_EQ(CountOutstandingPayloads(), before);
}

TEST(PostedPayloads, KindAndWParamMustMatch) {
  TestWindow window;
  gMainWnd = window.hwnd;
  auto info = std::make_unique<PageInfo>();
  info->pageId = 12;
  PageInfo* raw = info.get();
  ASSERT_TRUE(PostPageInfo(std::move(info)));
  std::vector<MSG> messages = DrainAppMessages(window.hwnd);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_APP_PAGE_INFO);
  EXPECT_EQ(TakeSearchHits(messages[0].wParam, messages[0].lParam), nullptr);
  EXPECT_EQ(TakePageInfo(messages[0].wParam + 1, messages[0].lParam), nullptr);
  std::unique_ptr<PageInfo> taken = TakePageInfo(messages[0].wParam, messages[0].lParam);
  EXPECT_EQ(taken.get(), raw);
}

TEST(PostedPayloads, FailedPostFreesAndForgets) {
  size_t before = CountOutstandingPayloads();
  gMainWnd = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF0001));  // no such window
  EXPECT_FALSE(PostSearchHits(std::make_unique<SearchHitsBatch>()));
  EXPECT_EQ(CountOutstandingPayloads(), before);
  // Without a window nothing is posted (PostMessageW would put it in this thread's own queue).
  gMainWnd = nullptr;
  EXPECT_FALSE(PostSearchHits(std::make_unique<SearchHitsBatch>()));
  EXPECT_EQ(CountOutstandingPayloads(), before);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP_SEARCH_HITS, WM_APP_SEARCH_HITS, PM_REMOVE));
}

TEST(WorkerMessages, PageWParamPacksSourceHighPageLow) {
  WPARAM w = PackPageWParam(5, 12);
  EXPECT_EQ(static_cast<uint64_t>(w), (uint64_t{5} << 32) | 12u);
  EXPECT_EQ(SourceIdOfWParam(w), 5);
  EXPECT_EQ(PageIdOfWParam(w), 12);
  EXPECT_EQ(WM_APP_LOAD_RESULT, 0x8001u);
  EXPECT_EQ(WM_APP_SEARCH_HITS, 0x8006u);
}

}  // namespace
