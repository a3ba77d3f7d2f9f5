// The thumbnail cache on the real window, device and worker: thumbnails are made near the rows on
// screen only, released when the strip scrolls far away, and made again when it comes back; no
// cache the view draws from ever holds a released bitmap; pages the strip only passes get none.
// And the frames the window asks for while the page view's scroll bar stands still.
#include <gtest/gtest.h>

#include <d2d1_1.h>
#include <ole2.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/MainWindow.h"
#include "shell/UiClock.h"
#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/PageCaches.h"
#include "view/FrameWake.h"
#include "view/RenderPlan.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

class ThumbnailCache : public testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    CreateUiFactories();
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TessaroThumbnailCacheTest";
    RegisterClassExW(&wc);
    gScale = 1;
    gScriptMode = true;
    gViewMode = ViewMode::Thumbnails;
    window_ = CreateWindowExW(0, wc.lpszClassName, L"t", WS_OVERLAPPEDWINDOW, 0, 0, 1120, 760, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_TRUE(window_);
    gMainWnd = window_;
    ASSERT_TRUE(CreateDeviceResources());
    CreateTargetBitmap();
    StartWorker();
    ShowWindow(window_, SW_SHOW);
    gNeedsRepaint = true;
  }

  void TearDown() override {
    StopWorker();
    ReleaseViewBitmaps();
    gDoc = Document{};
    ReleaseDeviceResources();
    gMainWnd = nullptr;
    DestroyWindow(window_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // Dispatches messages and draws frames until done() holds after a frame; false on time-out.
  // check() runs after every frame.
  static bool RunFramesUntil(const std::function<bool()>& done, const std::function<void()>& check = nullptr,
                             DWORD timeoutMs = 30000) {
    DWORD end = GetTickCount() + timeoutMs;
    MSG msg;
    while (GetTickCount() < end) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      RenderFrame();
      gNeedsRepaint = true;
      if (check) check();
      if (done()) return true;
      Sleep(5);
    }
    return false;
  }

  static ID2D1Bitmap* ThumbOf(int index) {
    auto it = gDoc.thumbs.find(gDoc.pages[index].id);
    return it == gDoc.thumbs.end() ? nullptr : it->second.bitmap;
  }

  HWND window_ = nullptr;
};

TEST_F(ThumbnailCache, FarThumbnailsAreReleasedAndMadeAgainWhenScrolledBack) {
  const int pages = 300;
  std::wstring path = MakeTestFolder(L"thumbcache") + L"\\book.pdf";
  ASSERT_TRUE(WriteTestFile(path, MakeSimplePdf(pages)));
  OpenFiles({path}, -1);
  ASSERT_TRUE(RunFramesUntil([] { return !gDoc.pages.empty() && ThumbOf(0) != nullptr; }));
  ASSERT_EQ(static_cast<int>(gDoc.pages.size()), pages);

  // Only the rows on screen and a reach around them are wished for, not the whole document.
  ASSERT_TRUE(RunFramesUntil([] {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    return gWorkerQueues.thumbWishList.empty();
  }));
  EXPECT_LT(gDoc.thumbs.size(), static_cast<size_t>(2 * kThumbWishReach + 40));
  EXPECT_EQ(gDoc.thumbs.count(gDoc.pages[pages - 1].id), 0u);

  ID2D1Bitmap* released = ThumbOf(0);
  released->AddRef();  // kept alive, so that no later bitmap can take its address
  auto nothingHoldsReleased = [&] {
    for (const auto& [id, entry] : gDoc.thumbs) ASSERT_NE(entry.bitmap, released);
    for (const auto& [id, entry] : gPageRenders) ASSERT_NE(entry.bitmap, released);
  };

  // Scrolled to the end: the first page's thumbnail is released, the last pages get theirs.
  gThumbStrip.targetScroll = 1e9;
  ASSERT_TRUE(RunFramesUntil([] { return ThumbOf(0) == nullptr && ThumbOf(pages - 1) != nullptr; }));
  released->AddRef();
  EXPECT_EQ(released->Release(), 1u);  // the cache let go of it; only this test holds it
  EXPECT_LT(gDoc.thumbs.size(), static_cast<size_t>(2 * kThumbKeepReach + 40));
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    EXPECT_EQ(gWorkerQueues.thumbDone.count(gDoc.pages[0].id), 0u);  // the worker will make it again
  }

  // Scrolled back: the first page gets a new thumbnail; the released one is never in a cache.
  gThumbStrip.targetScroll = 0;
  ASSERT_TRUE(RunFramesUntil([] { return ThumbOf(0) != nullptr; }, nothingHoldsReleased));
  EXPECT_NE(ThumbOf(0), released);
  EXPECT_EQ(gDoc.thumbs.count(gDoc.pages[pages - 1].id), 0u);
  for (int i = 0; i < 10; ++i) RunFramesUntil([] { return true; }, nothingHoldsReleased);
  released->Release();
}

// Paging through the document moves the strip's target on every frame: the pages it passes are
// left before their thumbnails could be seen, so none is made for them; where it rests, the rows
// on screen get theirs first.
TEST_F(ThumbnailCache, PagesTheStripOnlyPassesGetNoThumbnails) {
  const int pages = 300;
  std::wstring path = MakeTestFolder(L"thumbpass") + L"\\book.pdf";
  ASSERT_TRUE(WriteTestFile(path, MakeSimplePdf(pages)));
  OpenFiles({path}, -1);
  ASSERT_TRUE(RunFramesUntil([] {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    return !gDoc.pages.empty() && ThumbOf(0) != nullptr && gWorkerQueues.thumbWishList.empty();
  }));
  // Pages 70 .. 229 lie further than the wish reach from both ends of the trip.
  auto noneInTheMiddle = [] {
    for (int i = 70; i < 230; ++i) ASSERT_EQ(ThumbOf(i), nullptr) << "page " << i + 1 << " got a thumbnail";
  };
  const double end = 1e9;
  // One frame a step and nothing else between them: a timer or a posted result handled here could
  // draw a second frame for the same target, which rightly wishes the rows the strip will rest on.
  // Thumbnails wished on the way would still arrive below, once messages are handled again.
  for (int step = 1; step <= 60; ++step) {
    gThumbStrip.targetScroll = std::min(end, gThumbStrip.shownScroll + 400.0 * step);
    RenderFrame();
    gNeedsRepaint = true;
    noneInTheMiddle();
    ASSERT_FALSE(HasFatalFailure());
  }
  gThumbStrip.targetScroll = end;
  ASSERT_TRUE(RunFramesUntil([] { return ThumbOf(pages - 1) != nullptr; }, noneInTheMiddle));
}

// The scroll bar stays a second after a scroll, then fades: while it stands still no frame is
// asked for; a frame comes when the fade is due, and once it has faded the window rests.
TEST_F(ThumbnailCache, AStillScrollBarAsksForNoFrames) {
  std::wstring path = MakeTestFolder(L"thumbbar") + L"\\book.pdf";
  ASSERT_TRUE(WriteTestFile(path, MakeSimplePdf(40)));
  OpenFiles({path}, -1);
  ASSERT_TRUE(RunFramesUntil([] { return !gDoc.pages.empty() && ThumbOf(0) != nullptr && WorkerAtRest(); }));
  // Frames only as the window asks for them, until it asks for none.
  MSG msg;
  auto pump = [&] {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  };
  auto runWhileAsked = [&](const std::function<bool()>& done) {
    const DWORD end = GetTickCount() + 30000;
    while (GetTickCount() < end) {
      pump();
      if (done()) return true;
      if (gNeedsRepaint)
        RenderFrame();
      else
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
  };
  ASSERT_TRUE(runWhileAsked([] { return !gNeedsRepaint && WorkerAtRest() && !FrameWakePending(); }));

  // A scroll has just ended with the bar fully shown.
  gLastScrollMs = GetNowMs();
  gScrollBarShown = 1;
  gNeedsRepaint = true;
  RenderFrame();
  EXPECT_FALSE(gNeedsRepaint) << "a frame was asked for while the scroll bar stands still";
  EXPECT_TRUE(FrameWakePending());
  ASSERT_TRUE(runWhileAsked([] { return gNeedsRepaint; })) << "no frame came for the fade";
  EXPECT_GE(GetNowMs() - gLastScrollMs, 990.0);  // not long before the fade is due
  ASSERT_TRUE(runWhileAsked([] { return gScrollBarShown == 0 && !gNeedsRepaint; }));
  EXPECT_FALSE(FrameWakePending());
}

}  // namespace
