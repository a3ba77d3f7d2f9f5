// The recognition engines of Windows (Windows.Media.Ocr) behind the OcrEngineFactory seam. The
// Windows Runtime is reached through combase.dll's exports, loaded on first use, so a system
// without them (or without OCR) simply has no engine.
#include <wrl/client.h>

#include <atomic>
#include <cstring>

#include "engine/TextRecognition.h"
#include "engine/WindowsOcr.h"

using Microsoft::WRL::ComPtr;
using namespace ocrabi;

namespace {

// Adapts the asynchronous, string-handle-based Windows Runtime interfaces to the plain blocking
// functions of OcrEngine. The factory's functions fetch a class's statics through GetFactory, and
// WrapEngine turns the engine they make into one whose recognize runs Recognize. That copies the
// pixels into a runtime bitmap, starts the operation, blocks in WaitForRecognition and lets
// ReadLines copy the words out. The shared table from Runtime() is checked for completeness in
// GetFactory, so a GetFactory call has to succeed before strings are made or read. Failed HRESULTs
// come back to the caller as false.
struct RuntimeCalls {
  HRESULT(WINAPI* getActivationFactory)(HSTRING, REFIID, void**) = nullptr;
  HRESULT(WINAPI* createString)(const wchar_t*, UINT32, HSTRING*) = nullptr;
  HRESULT(WINAPI* deleteString)(HSTRING) = nullptr;
  const wchar_t*(WINAPI* rawBuffer)(HSTRING, UINT32*) = nullptr;
  bool ok = false;
};

// The static is filled once, and C++ makes that first call thread-safe; a failed load is
// remembered as well and not retried. The library is not freed, so the pointers stay valid for the
// rest of the process.
const RuntimeCalls& Runtime() {
  static const RuntimeCalls calls = [] {
    RuntimeCalls c;
    HMODULE combase = LoadLibraryW(L"combase.dll");
    if (!combase) return c;
    c.getActivationFactory = reinterpret_cast<decltype(c.getActivationFactory)>(
        reinterpret_cast<void*>(GetProcAddress(combase, "RoGetActivationFactory")));
    c.createString = reinterpret_cast<decltype(c.createString)>(
        reinterpret_cast<void*>(GetProcAddress(combase, "WindowsCreateString")));
    c.deleteString = reinterpret_cast<decltype(c.deleteString)>(
        reinterpret_cast<void*>(GetProcAddress(combase, "WindowsDeleteString")));
    c.rawBuffer = reinterpret_cast<decltype(c.rawBuffer)>(
        reinterpret_cast<void*>(GetProcAddress(combase, "WindowsGetStringRawBuffer")));
    // One missing export makes the whole table unusable, so later code can call through the
    // pointers without testing each one.
    c.ok = c.getActivationFactory && c.createString && c.deleteString && c.rawBuffer;
    return c;
  }();
  return calls;
}

// A string handle that deletes itself.
struct RuntimeString {
  HSTRING handle = nullptr;
  // Calls through the table without looking at ok, so a GetFactory call must have succeeded first
  // or the check made as GetFactory does. An empty text also gives a null handle, since the
  // runtime represents the empty string that way.
  explicit RuntimeString(const std::wstring& text) {
    if (FAILED(Runtime().createString(text.c_str(), static_cast<UINT32>(text.size()), &handle)))
      handle = nullptr;
  }
  ~RuntimeString() {
    if (handle) Runtime().deleteString(handle);
  }
  RuntimeString(const RuntimeString&) = delete;
  RuntimeString& operator=(const RuntimeString&) = delete;
};

// Takes ownership of the handle: the characters are copied out before it is deleted, and the
// caller must not use it again. Null is the runtime's empty string and gives an empty result.
std::wstring TakeString(HSTRING handle) {
  std::wstring text;
  if (!handle) return text;
  UINT32 length = 0;
  const wchar_t* raw = Runtime().rawBuffer(handle, &length);
  if (raw) text.assign(raw, length);
  Runtime().deleteString(handle);
  return text;
}

// The iid must be the one of I: the pointer passes through void**, so the compiler cannot notice a
// mismatch.
template <typename I>
bool GetFactory(const wchar_t* className, const GUID& iid, ComPtr<I>& factory) {
  if (!Runtime().ok) return false;
  RuntimeString name(className);
  if (!name.handle) return false;
  return SUCCEEDED(Runtime().getActivationFactory(name.handle, iid,
                                                  reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()))) &&
         factory;
}

bool MakeLanguage(const std::wstring& tag, ComPtr<IInspectable>& language) {
  ComPtr<ILanguageFactory> factory;
  if (!GetFactory(L"Windows.Globalization.Language", kIidLanguageFactory, factory)) return false;
  // Made only after GetFactory has succeeded, because RuntimeString relies on a complete call
  // table.
  RuntimeString text(tag);
  return text.handle && SUCCEEDED(factory->CreateLanguage(text.handle, &language)) && language;
}

// Signals a manual-reset event when the recognition completes. The event lives as long as the
// handler, which the operation keeps until it has called it, so a completion after a time-out
// still finds it.
struct CompletionSignal : IOcrResultCompletedHandler {
  // Starts at 1 for the reference of the code that creates it; the operation adds its own when it
  // stores the handler.
  std::atomic<ULONG> refs{1};
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  virtual ~CompletionSignal() {
    if (done) CloseHandle(done);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Answering to the agile interface tells COM that the handler may be called directly from any
    // thread, without marshalling.
    if (iid == __uuidof(IUnknown) || iid == kIidOcrResultCompletedHandler || iid == kIidAgileObject) {
      *out = static_cast<IOcrResultCompletedHandler*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs is gone once the object has deleted itself.
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(IOcrResultOperation*, AsyncStatus) override {
    SetEvent(done);
    return S_OK;
  }
};

}  // namespace

// Blocks until the operation ends or timeoutMs passes, and returns true only for a completed one,
// which is the state GetResults needs. An operation that has already ended skips the handler and
// the wait.
bool WaitForRecognition(IOcrResultOperation* operation, DWORD timeoutMs) {
  ComPtr<IAsyncInfo> info;
  if (FAILED(operation->QueryInterface(__uuidof(IAsyncInfo), reinterpret_cast<void**>(info.GetAddressOf()))))
    return false;
  AsyncStatus status = AsyncStatus::Started;
  if (FAILED(info->get_Status(&status))) return false;
  if (status == AsyncStatus::Started) {
    CompletionSignal* signal = new CompletionSignal;
    DWORD waited = WAIT_FAILED;
    // An operation that ends between the status check and this call still invokes the handler, and
    // the manual-reset event stays set, so a completion before the wait begins is not missed.
    if (signal->done && SUCCEEDED(operation->put_Completed(signal)))
      waited = WaitForSingleObject(signal->done, timeoutMs);
    // Gives up only this function's reference. After a time-out the operation may still hold its
    // own, which keeps the event open for a late Invoke.
    signal->Release();
    if (waited != WAIT_OBJECT_0) {
      // Also reached when the event or the handler could not be set up, as waited then still holds
      // WAIT_FAILED. Cancelling is a request; its outcome is not waited for.
      info->Cancel();
      return false;
    }
    // The handler also fires for cancelled and failed operations, so the status has to be read
    // again.
    if (FAILED(info->get_Status(&status))) return false;
  }
  return status == AsyncStatus::Completed;  // cancelled or failed otherwise
}

namespace {

// Appends line by line, so a failure part-way leaves the earlier lines in place and drops the one
// being read. Lines without words are skipped.
bool ReadLines(IOcrResult* result, std::vector<OcrPixelLine>& lines) {
  ComPtr<IVectorView<IOcrLine>> lineView;
  UINT32 lineCount = 0;
  if (FAILED(result->get_Lines(&lineView)) || !lineView || FAILED(lineView->get_Size(&lineCount)))
    return false;
  for (UINT32 i = 0; i < lineCount; ++i) {
    ComPtr<IOcrLine> line;
    ComPtr<IVectorView<IOcrWord>> wordView;
    UINT32 wordCount = 0;
    if (FAILED(lineView->GetAt(i, &line)) || !line || FAILED(line->get_Words(&wordView)) || !wordView ||
        FAILED(wordView->get_Size(&wordCount)))
      return false;
    OcrPixelLine words;
    for (UINT32 k = 0; k < wordCount; ++k) {
      ComPtr<IOcrWord> word;
      Rect box{};
      HSTRING text = nullptr;
      // get_Text comes last in the chain, so no later failure can return while a string handle is
      // still to be deleted; TakeString then frees it.
      if (FAILED(wordView->GetAt(k, &word)) || !word || FAILED(word->get_BoundingRect(&box)) ||
          FAILED(word->get_Text(&text)))
        return false;
      words.push_back(OcrPixelWord{TakeString(text), box.x, box.y, box.width, box.height});
    }
    if (!words.empty()) lines.push_back(std::move(words));
  }
  return true;
}

bool Recognize(IOcrEngine* engine, IBufferFactory* buffers, ISoftwareBitmapStatics* bitmaps,
               const uint8_t* pixels, uint32_t width, uint32_t height, std::vector<OcrPixelLine>& lines) {
  // Computed in 64 bits because a buffer's length is a UINT32: 32768 x 32768 x 4 is 4294967296,
  // one more than the limit, and would wrap to 0 in 32 bits.
  const uint64_t size = static_cast<uint64_t>(width) * height * 4;
  if (size > 0xFFFFFFFFu) return false;
  ComPtr<IBuffer> buffer;
  ComPtr<IBufferByteAccess> access;
  BYTE* data = nullptr;
  // Create sets only the capacity; a new buffer has length 0, so put_Length is needed for the
  // bytes to count as content.
  if (FAILED(buffers->Create(static_cast<UINT32>(size), &buffer)) || !buffer ||
      FAILED(buffer->put_Length(static_cast<UINT32>(size))) ||
      FAILED(buffer->QueryInterface(kIidBufferByteAccess, reinterpret_cast<void**>(access.GetAddressOf()))) ||
      FAILED(access->Buffer(&data)) || !data)
    return false;
  // From here on the runtime works on its own copy, so the caller's pixels need not outlive this
  // call, even when the wait times out.
  std::memcpy(data, pixels, static_cast<size_t>(size));

  ComPtr<IInspectable> bitmap;
  if (FAILED(bitmaps->CreateCopyWithAlphaFromBuffer(buffer.Get(), kPixelFormatBgra8, static_cast<INT32>(width),
                                                    static_cast<INT32>(height), kAlphaPremultiplied, &bitmap)) ||
      !bitmap)
    return false;
  ComPtr<IOcrResultOperation> operation;
  if (FAILED(engine->RecognizeAsync(bitmap.Get(), &operation)) || !operation) return false;
  if (!WaitForRecognition(operation.Get(), kRecognitionTimeoutMs)) return false;
  ComPtr<IOcrResult> result;
  if (FAILED(operation->GetResults(&result)) || !result) return false;
  return ReadLines(result.Get(), lines);
}

// The engine record over a system engine; the factories it needs for every page are kept with it
// and released with it.
bool WrapEngine(IOcrEngineStatics* statics, ComPtr<IOcrEngine> made, std::shared_ptr<OcrEngine>& engine) {
  engine.reset();
  // No engine for the language is a success with a null result, which lets MakeOcrEngine go on to
  // its next language; false would end its search.
  if (!made) return true;
  UINT32 maxDimension = 0;
  ComPtr<IBufferFactory> buffers;
  ComPtr<ISoftwareBitmapStatics> bitmaps;
  if (FAILED(statics->get_MaxImageDimension(&maxDimension)) ||
      !GetFactory(L"Windows.Storage.Streams.Buffer", kIidBufferFactory, buffers) ||
      !GetFactory(L"Windows.Graphics.Imaging.SoftwareBitmap", kIidSoftwareBitmapStatics, bitmaps))
    return false;
  auto wrapped = std::make_shared<OcrEngine>();
  wrapped->maxImageDimension = maxDimension;
  // The ComPtrs are captured by value, so each holds a reference until the last copy of this
  // function is destroyed.
  wrapped->recognize = [made, buffers, bitmaps](const uint8_t* pixels, uint32_t width, uint32_t height,
                                                std::vector<OcrPixelLine>& lines) {
    return Recognize(made.Get(), buffers.Get(), bitmaps.Get(), pixels, width, height, lines);
  };
  engine = std::move(wrapped);
  return true;
}

}  // namespace

// Building the factory touches no runtime interface. Each function fetches its statics when called
// and lets them go on return, so the factory itself holds no COM pointers and can be kept after
// ReleaseOcrEngine.
OcrEngineFactory SystemOcrEngineFactory() {
  OcrEngineFactory factory;
  factory.fromUserProfile = [](std::shared_ptr<OcrEngine>& engine) {
    ComPtr<IOcrEngineStatics> statics;
    ComPtr<IOcrEngine> made;
    if (!GetFactory(L"Windows.Media.Ocr.OcrEngine", kIidOcrEngineStatics, statics) ||
        FAILED(statics->TryCreateFromUserProfileLanguages(&made)))
      return false;
    return WrapEngine(statics.Get(), made, engine);
  };
  factory.isLanguageSupported = [](const std::wstring& tag, bool& supported) {
    ComPtr<IOcrEngineStatics> statics;
    ComPtr<IInspectable> language;
    boolean answer = 0;
    if (!GetFactory(L"Windows.Media.Ocr.OcrEngine", kIidOcrEngineStatics, statics) ||
        !MakeLanguage(tag, language) || FAILED(statics->IsLanguageSupported(language.Get(), &answer)))
      return false;
    // Written only on success; after an error the caller's value is unchanged.
    supported = answer != 0;
    return true;
  };
  factory.fromLanguage = [](const std::wstring& tag, std::shared_ptr<OcrEngine>& engine) {
    ComPtr<IOcrEngineStatics> statics;
    ComPtr<IInspectable> language;
    ComPtr<IOcrEngine> made;
    if (!GetFactory(L"Windows.Media.Ocr.OcrEngine", kIidOcrEngineStatics, statics) ||
        !MakeLanguage(tag, language) || FAILED(statics->TryCreateFromLanguage(language.Get(), &made)))
      return false;
    return WrapEngine(statics.Get(), made, engine);
  };
  return factory;
}
