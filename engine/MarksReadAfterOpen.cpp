/*
 * Finds the pages of an opened PDF that hold stored marks on a background thread, then imports
 * those marks on the worker thread and posts them to the window. A look starts in
 * StartStoredMarkLook, is tied to a source by AwaitStoredMarks and ends in FinishStoredMarkLooks;
 * single pages can be taken early in between. The look thread hands over its answer through a
 * shared future and wakes the worker through gWorkerCond. The lists of looks and threads have no
 * lock, so they must stay with the worker thread.
 */
#include "engine/MarksReadAfterOpen.h"

#include "engine/OpenThreads.h"

#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/PagesWithStoredMarks.h"
#include "engine/StoredMarkupReader.h"
#include "engine/Waits.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "engine/WorkerMessages.h"
#include "engine/WorkerStop.h"

using MarkPages = std::optional<std::vector<int32_t>>;

struct StoredMarkLook {
  int32_t pageCount = 0;
  std::shared_future<MarkPages> pages;  // qpdf's answer; nothing: every page is looked at
};

namespace {

struct AwaitedLook {
  int32_t sourceId = 0;
  std::shared_ptr<StoredMarkLook> look;
  std::set<int32_t> taken;  // later pages whose marks were read ahead of the look (TakeStoredMarksOfPage)
};

// Worker thread only.
std::vector<AwaitedLook> gAwaited;
// Kept to be joined, because destroying a std::thread that is still joinable ends the process;
// EndStoredMarkLooks must run before the statics go.
std::vector<std::thread> gLookThreads;

// Waits until qpdf has answered the look; false when the worker is told to stop first.
bool AwaitAnswer(const StoredMarkLook& look) {
  std::unique_lock<std::mutex> lock(gWorkerMutex);
  WaitUntilDone(gWorkerCond, lock, [&] {
    // A wait of zero seconds only asks whether the future is ready, so the mutex is not held
    // through a blocking wait and a stop is noticed too.
    return gWorkerQueues.stop || look.pages.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  return !gWorkerQueues.stop;
}

void JoinLookThreads() {
  for (std::thread& t : gLookThreads)
    if (t.joinable()) t.join();
  gLookThreads.clear();
}

}  // namespace

std::shared_ptr<StoredMarkLook> StartStoredMarkLook(const SharedBytes& bytes, const std::string& password,
                                                    int32_t pageCount, const std::vector<int32_t>* known,
                                                    std::shared_ptr<LaterStreamCheck> later) {
  if (!bytes || pageCount <= 0) return nullptr;
  try {
    JoinLookThreads();  // those of earlier opens ended long ago
    auto promise = std::make_shared<std::promise<MarkPages>>();
    auto look = std::make_shared<StoredMarkLook>();
    look->pageCount = pageCount;
    look->pages = promise->get_future().share();
    if (known) {
      promise->set_value(*known);
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      gWorkerQueues.storedMarksReady = true;
      return look;
    }
    gLookThreads.emplace_back([promise, bytes, password, pageCount, later] {
      std::shared_ptr<void> parsed;
      MarkPages pages;
      bool told = false;
      try {
        if (later) {
          OversizedStreams found = AwaitLaterStreamCheck(*later);
          // An answer meant for another page count is refused: with pageCount 12, a markPagesOf of
          // 12 or any negative value is taken, 10 is not, and the file is then read here.
          told = found.markPages && (found.markPagesOf < 0 || found.markPagesOf == pageCount);
          if (told) pages = std::move(found.markPages);
        }
        if (!told) pages = PagesWithStoredMarks(*bytes, password, pageCount, &parsed);
      } catch (...) {
        pages.reset();
      }
      // Reached after a failure too, with an empty optional that sends the worker through every
      // later page. It must come before the notify, since the woken worker tests this future.
      promise->set_value(std::move(pages));
      {
        // Taking the mutex after the answer is set keeps the wake-up from falling between the
        // worker's test of the future and its sleep.
        std::lock_guard<std::mutex> lock(gWorkerMutex);
        gWorkerQueues.storedMarksReady = true;
      }
      gWorkerCond.notify_all();
      parsed.reset();  // qpdf lets go of a long document slowly; nobody waits for that
    });
    return look;
  } catch (...) {
    return nullptr;
  }
}

void AwaitStoredMarks(int32_t sourceId, std::shared_ptr<StoredMarkLook> look) {
  if (look) gAwaited.push_back(AwaitedLook{sourceId, std::move(look)});
}

bool StoredMarksReadFor(int32_t sourceId, int32_t pageIndex) {
  if (gAwaited.empty()) return true;
  for (const AwaitedLook& a : gAwaited)
    if (a.sourceId == sourceId) return pageIndex == 0 || a.taken.count(pageIndex) > 0;
  return true;
}

bool TakeStoredMarksOfPage(int32_t sourceId, int32_t pageIndex) {
  auto doc = gOpenDocs.find(sourceId);
  if (doc == gOpenDocs.end() || pageIndex <= 0) return false;
  for (AwaitedLook& a : gAwaited) {
    if (a.sourceId != sourceId) continue;
    // Inserted before the import, so a second request for the page neither imports nor posts its
    // marks again.
    if (!a.taken.insert(pageIndex).second) return true;
    auto later = std::make_unique<LaterStoredMarks>();
    later->sourceId = sourceId;
    later->more = true;
    ImportStoredMarkupsOfPage(doc->second, pageIndex, later->marks);
    doc->second.laterMarkPages.push_back(pageIndex);
    if (!later->marks.empty()) PostLaterStoredMarks(std::move(later));
    return true;
  }
  return true;  // no look waits: every page's marks were read
}

void FinishStoredMarkLooks() {
  std::vector<AwaitedLook> awaited;
  awaited.swap(gAwaited);
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.storedMarksReady = false;
  }
  for (AwaitedLook& a : awaited) {
    auto later = std::make_unique<LaterStoredMarks>();
    later->sourceId = a.sourceId;
    try {
      if (!AwaitAnswer(*a.look)) return;  // the program is ending: nobody waits for the marks
      MarkPages pages = a.look->pages.get();
      auto doc = gOpenDocs.find(a.sourceId);
      if (doc != gOpenDocs.end()) {
        // An empty optional means the pages are unknown, so all but the first are tried; an empty
        // list means that none hold marks, and nothing is imported.
        if (pages) {
          for (int32_t p : *pages)
            if (p > 0 && !a.taken.count(p) && !WorkerStopping())
              ImportStoredMarkupsOfPage(doc->second, p, later->marks);
        } else {
          for (int32_t p = 1; p < a.look->pageCount && !WorkerStopping(); ++p)
            if (!a.taken.count(p)) ImportStoredMarkupsOfPage(doc->second, p, later->marks);
        }
      }
    } catch (...) {
      // What was read goes; the window must not wait for an answer that never comes.
    }
    // After a throw halfway, the marks imported up to then are still in later and are posted with
    // it.
    PostLaterStoredMarks(std::move(later));
  }
}

void EndStoredMarkLooks() {
  gAwaited.clear();
  JoinLookThreads();
}
