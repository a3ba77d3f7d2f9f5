#include "engine/EarlyLook.h"

#include <condition_variable>
#include <future>
#include <mutex>

#include "engine/FileHelpers.h"
#include "engine/OwnThread.h"
#include "engine/Waits.h"

namespace {

// Tells the worker, before the look ends, that PDFium may open the file's bytes as they are.
struct OpenableGate {
  std::mutex mutex;
  std::condition_variable told;
  SharedBytes openable;  // set once PDFium may open them
  bool ended = false;    // the look has ended: nothing more to wait for here

  void Open(const SharedBytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    openable = bytes;
    told.notify_all();
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    told.notify_all();
  }
  // The bytes PDFium may open while the look goes on; null when the look ended without that.
  SharedBytes Await() {
    std::unique_lock<std::mutex> lock(mutex);
    WaitUntilDone(told, lock, [this] { return openable || ended; });
    return openable;
  }
};

std::mutex gEarlyMutex;
std::wstring gEarlyPath;  // under gEarlyMutex, with the future and the gate
std::shared_future<std::shared_ptr<EarlyLook>> gEarly;
std::shared_ptr<OpenableGate> gEarlyGate;

std::shared_ptr<EarlyLook> LookEarly(const std::wstring& path, OpenableGate& gate) {
  auto look = std::make_shared<EarlyLook>();
  look->path = path;
  try {
    auto bytes = std::make_shared<ByteVector>();
    if (ReadFileBytes(path, *bytes)) {
      look->bytes = std::move(bytes);
      const SharedBytes read = look->bytes;
      look->found = FindOversizedStreams(read, std::string(), true, &look->later, [&gate, read] { gate.Open(read); });
    }
  } catch (...) {
    look->bytes.reset();  // the worker reads and looks again, and says what fails
    look->later.reset();
  }
  gate.End();
  return look;
}

}  // namespace

void CloseAheadDocument::operator()(fpdf_document_t__* document) const {
  if (document && gPdf.FPDF_CloseDocument) gPdf.FPDF_CloseDocument(document);
}

void StartEarlyLook(const std::vector<std::wstring>& paths) {
  if (paths.empty() || !IsPdfPath(paths.front())) return;
  {
    std::lock_guard<std::mutex> lock(gEarlyMutex);
    if (gEarly.valid() && gEarlyPath == paths.front()) return;  // begun already
  }
  try {
    auto gate = std::make_shared<OpenableGate>();
    auto task = std::make_shared<std::packaged_task<std::shared_ptr<EarlyLook>()>>(
        [path = paths.front(), gate] { return LookEarly(path, *gate); });
    std::shared_future<std::shared_ptr<EarlyLook>> future = task->get_future().share();
    if (!RunOnOwnThread([task] { (*task)(); })) return;  // no thread: the worker does it all
    std::lock_guard<std::mutex> lock(gEarlyMutex);
    gEarlyPath = paths.front();
    gEarly = std::move(future);
    gEarlyGate = std::move(gate);
  } catch (...) {
    // No thread: the worker does it all.
  }
}

std::unique_ptr<EarlyLook> TakeEarlyLook(const std::wstring& path,
                                         const std::function<AheadDocument(const ByteVector&)>& openAhead) {
  std::shared_future<std::shared_ptr<EarlyLook>> early;
  std::shared_ptr<OpenableGate> gate;
  {
    std::lock_guard<std::mutex> lock(gEarlyMutex);
    if (!gEarly.valid() || gEarlyPath != path) return nullptr;
    early = std::move(gEarly);
    gate = std::move(gEarlyGate);
    gEarly = {};
    gEarlyPath.clear();
  }
  SharedBytes aheadBytes;  // what `ahead` reads, held while it is open (declared first: goes last)
  AheadDocument ahead;
  if (openAhead && gate) {
    aheadBytes = gate->Await();
    if (aheadBytes) ahead = openAhead(*aheadBytes);
  }
  while (early.wait_for(kWaitLookAgain) != std::future_status::ready) {
  }  // see WaitUntilDone
  std::shared_ptr<EarlyLook> look = early.get();
  if (!look || !look->bytes) return nullptr;  // what was opened ahead closes here
  auto taken = std::make_unique<EarlyLook>(std::move(*look));
  if (taken->bytes == aheadBytes) taken->openedAhead = std::move(ahead);
  return taken;
}
