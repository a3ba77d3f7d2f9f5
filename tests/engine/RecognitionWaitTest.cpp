// The wait for the system engine's recognition, with a stand-in operation: a completed one is
// taken at once, a later completion ends the wait, a stuck one is cancelled when the time-out
// runs out, and its completion handler outlives a completion that comes after that.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/WindowsOcr.h"

using namespace ocrabi;

namespace {

// IAsyncOperation<OcrResult> with its IAsyncInfo, as the engine hands it back.
struct FakeOperation : IOcrResultOperation {
  struct Info : IAsyncInfo {
    FakeOperation* owner = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return owner->QueryInterface(iid, out); }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
      *id = 1;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override {
      *status = owner->status;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) override {
      *code = S_OK;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
      ++owner->cancels;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
  } info;
  std::atomic<ULONG> refs{1};
  std::atomic<AsyncStatus> status{AsyncStatus::Started};
  std::atomic<int> cancels{0};
  IOcrResultCompletedHandler* handler = nullptr;

  FakeOperation() { info.owner = this; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IAsyncInfo)) {
      *out = static_cast<IAsyncInfo*>(&info);
    } else if (iid == __uuidof(IUnknown) || iid == __uuidof(IInspectable)) {
      *out = static_cast<IOcrResultOperation*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Completed(IOcrResultCompletedHandler* h) override {
    IOcrResultCompletedHandler* typed = nullptr;
    EXPECT_EQ(h->QueryInterface(kIidOcrResultCompletedHandler, reinterpret_cast<void**>(&typed)), S_OK);
    handler = typed;  // kept, as the platform keeps it until it has called it
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(IOcrResultCompletedHandler** h) override {
    *h = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResults(IOcrResult**) override { return E_NOTIMPL; }
  // Completes the operation: the handler is called once and let go.
  void Complete(AsyncStatus end) {
    status = end;
    if (handler) {
      handler->Invoke(this, end);
      handler->Release();
      handler = nullptr;
    }
  }
};

TEST(RecognitionWait, AFinishedRecognitionIsTakenAtOnce) {
  FakeOperation done;
  done.status = AsyncStatus::Completed;
  EXPECT_TRUE(WaitForRecognition(&done, 5000));
  EXPECT_EQ(done.handler, nullptr) << "no handler is needed";
  FakeOperation cancelled;
  cancelled.status = AsyncStatus::Canceled;
  EXPECT_FALSE(WaitForRecognition(&cancelled, 5000));
}

TEST(RecognitionWait, ACompletionOnAnotherThreadEndsTheWait) {
  for (AsyncStatus end : {AsyncStatus::Completed, AsyncStatus::Error}) {
    FakeOperation op;
    std::thread engine([&] {
      while (!op.handler) Sleep(5);
      Sleep(50);
      op.Complete(end);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForRecognition(&op, 20000), end == AsyncStatus::Completed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    engine.join();
    EXPECT_EQ(op.cancels, 0);
  }
}

TEST(RecognitionWait, AStuckRecognitionIsCancelledAtTheTimeOut) {
  FakeOperation op;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitForRecognition(&op, 300));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_EQ(op.cancels, 1);
  ASSERT_NE(op.handler, nullptr);
  op.Complete(AsyncStatus::Canceled);  // late: the handler and its event are still there
  EXPECT_EQ(op.handler, nullptr);
}

}  // namespace
