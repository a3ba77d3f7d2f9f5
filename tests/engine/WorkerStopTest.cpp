// Stopping the worker while callers wait on it: they get their defaults at once, nothing hangs,
// and queued open requests get no answer.
#include <gtest/gtest.h>
#include <wincodec.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "engine/OnWorker.h"
#include "engine/OrientedBitmap.h"
#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"

HWND gMainWnd = nullptr;

namespace {

size_t QueuedJobs() {
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  return gWorkerQueues.jobQueue.size();
}

// A job that holds the worker until `release` is set and then answers 7; returned once the worker
// runs it (an invalid future when it did not start within 10 s).
std::future<int32_t> StartBusyJob(HANDLE release) {
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::future<int32_t> busy = std::async(std::launch::async, [entered, release] {
    return OnWorker<int32_t>([&] {
      SetEvent(entered);
      WaitForSingleObject(release, 30000);
      return 7;
    });
  });
  const bool started = WaitForSingleObject(entered, 10000) == WAIT_OBJECT_0;
  if (!started) {
    SetEvent(release);
    busy.wait();
  }
  CloseHandle(entered);
  return started ? std::move(busy) : std::future<int32_t>();
}

// A picture read a band at a time (as the worker decodes pictures), 16 x 16 pixels of a 64 x 64 one.
struct ScaledPicture {
  IWICImagingFactory* wic = nullptr;
  IWICBitmap* picture = nullptr;
  IWICBitmapSource* scaled = nullptr;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(64 * 64, 0xFF3070B0u), out = std::vector<uint32_t>(16 * 16);
  ScaledPicture() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))) &&
        SUCCEEDED(wic->CreateBitmapFromMemory(64, 64, GUID_WICPixelFormat32bppPBGRA, 64 * 4, 64 * 64 * 4,
                                              reinterpret_cast<BYTE*>(pixels.data()), &picture)))
      scaled = CreateScaledSource(wic, picture, 16, 16, WICBitmapTransformRotate0);
  }
  ~ScaledPicture() {
    if (scaled) scaled->Release();
    if (picture) picture->Release();
    if (wic) wic->Release();
  }
  HRESULT Read() { return scaled->CopyPixels(nullptr, 16 * 4, 16 * 16 * 4, reinterpret_cast<BYTE*>(out.data())); }
};

TEST(WorkerStop, WaitingCallersGetDefaultsWithoutAHang) {
  ScaledPicture picture;
  ASSERT_TRUE(picture.scaled);
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gMainWnd, nullptr);
  StartWorker();

  // Keep the worker busy in one job so that the next ones stay queued.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::future<int32_t> busy = StartBusyJob(release);
  ASSERT_TRUE(busy.valid());

  std::atomic<int> ran{0};
  auto number = std::async(std::launch::async, [&] { return OnWorker<int32_t>([&] { ++ran; return 5; }); });
  auto text = std::async(std::launch::async, [&] {
    return OnWorker<std::wstring>([&] { ++ran; return std::wstring(L"text"); });
  });
  auto pair = std::async(std::launch::async, [&] {
    return OnWorker<std::pair<double, double>>([&] { ++ran; return std::pair<double, double>(1, 2); });
  });
  for (int i = 0; i < 500 && QueuedJobs() < 3; ++i) Sleep(10);
  ASSERT_EQ(QueuedJobs(), 3u);
  OpenRequest request;
  request.messages = {L"never answered"};
  PostOpenRequest(std::move(request));

  auto stopper = std::async(std::launch::async, [] { StopWorker(); });
  // The waiting callers come back with their defaults while the busy job still runs.
  ASSERT_EQ(number.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(text.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(pair.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(number.get(), 0);
  EXPECT_EQ(text.get(), L"");
  EXPECT_EQ(pair.get(), (std::pair<double, double>(0, 0)));
  EXPECT_EQ(ran.load(), 0);
  EXPECT_NE(stopper.wait_for(std::chrono::milliseconds(200)), std::future_status::ready);
  // A picture read while the worker stops ends before its pixels are read.
  EXPECT_EQ(picture.Read(), E_ABORT);

  SetEvent(release);
  ASSERT_EQ(stopper.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(busy.get(), 7);  // the job already running finishes normally
  // Once the worker has ended, reads run whole again.
  EXPECT_EQ(picture.Read(), S_OK);
  EXPECT_EQ(picture.out[0], 0xFF3070B0u);

  // After the stop, calls return at once without running.
  EXPECT_EQ(OnWorker<int32_t>([&] { ++ran; return 9; }), 0);
  EXPECT_EQ(ran.load(), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, gMainWnd, WM_APP_LOAD_RESULT, WM_APP_LOAD_RESULT, PM_REMOVE));

  CloseHandle(release);
  DestroyWindow(gMainWnd);
}

// A stop with a bound on the wait answers when a job outlasts it: the worker is let go, still in
// its job, and a later stop that waits finds it ended.
TEST(WorkerStop, ABoundedStopDoesNotWaitForALongJob) {
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gMainWnd, nullptr);
  StartWorker();
  EXPECT_TRUE(StopWorkerWithin(10000));  // an idle worker ends at once

  StartWorker();
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::future<int32_t> busy = StartBusyJob(release);
  ASSERT_TRUE(busy.valid());
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(StopWorkerWithin(300));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(OnWorker<int32_t>([] { return 9; }), 0);  // nothing new runs

  SetEvent(release);
  EXPECT_EQ(busy.get(), 7);
  StopWorker();  // nothing left to join
  CloseHandle(release);
  DestroyWindow(gMainWnd);
}

}  // namespace
