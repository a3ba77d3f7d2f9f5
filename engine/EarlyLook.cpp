#include "engine/EarlyLook.h"

#include <future>
#include <mutex>
#include <thread>

#include "engine/FileHelpers.h"
#include "engine/Waits.h"

namespace {

std::mutex gEarlyMutex;
std::wstring gEarlyPath;  // under gEarlyMutex, with the future
std::shared_future<std::shared_ptr<EarlyLook>> gEarly;

std::shared_ptr<EarlyLook> LookEarly(const std::wstring& path) {
  auto look = std::make_shared<EarlyLook>();
  look->path = path;
  try {
    auto bytes = std::make_shared<ByteVector>();
    if (!ReadFileBytes(path, *bytes)) return look;
    look->bytes = std::move(bytes);
    look->found = FindOversizedStreams(look->bytes, std::string(), true, &look->later);
  } catch (...) {
    look->bytes.reset();  // the worker reads and looks again, and says what fails
    look->later.reset();
  }
  return look;
}

}  // namespace

void StartEarlyLook(const std::vector<std::wstring>& paths) {
  if (paths.empty() || !IsPdfPath(paths.front())) return;
  try {
    auto task = std::make_shared<std::packaged_task<std::shared_ptr<EarlyLook>()>>(
        [path = paths.front()] { return LookEarly(path); });
    std::shared_future<std::shared_ptr<EarlyLook>> future = task->get_future().share();
    std::thread([task] { (*task)(); }).detach();
    std::lock_guard<std::mutex> lock(gEarlyMutex);
    gEarlyPath = paths.front();
    gEarly = std::move(future);
  } catch (...) {
    // No thread: the worker does it all.
  }
}

std::unique_ptr<EarlyLook> TakeEarlyLook(const std::wstring& path) {
  std::shared_future<std::shared_ptr<EarlyLook>> early;
  {
    std::lock_guard<std::mutex> lock(gEarlyMutex);
    if (!gEarly.valid() || gEarlyPath != path) return nullptr;
    early = std::move(gEarly);
    gEarly = {};
    gEarlyPath.clear();
  }
  while (early.wait_for(kWaitLookAgain) != std::future_status::ready) {
  }  // see WaitUntilDone
  std::shared_ptr<EarlyLook> look = early.get();
  if (!look || !look->bytes) return nullptr;
  return std::make_unique<EarlyLook>(std::move(*look));
}
