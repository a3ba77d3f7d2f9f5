#include "engine/OpenThreads.h"

#include <condition_variable>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/OwnThread.h"
#include "engine/PagesWithStoredMarks.h"
#include "engine/Waits.h"
#include "engine/guards/Bounds.h"
#include "engine/guards/ObjectWeights.h"
#include "engine/guards/StreamBoundScan.h"

struct LaterStreamCheck {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  OversizedStreams found;
};

namespace {

// The pages whose annotations hold a stored mark, told from the file's reading once its pages were
// walked (the page count is known already: no walk of its own).
void LookAtStoredMarks(QPDF& pdf, OversizedStreams& found) {
  std::optional<std::vector<int32_t>> pages = StoredMarkPagesIn(pdf);
  if (!pages) return;
  found.markPagesOf = static_cast<int32_t>(pdf.getAllPages().size());
  found.markPages = std::move(pages);
}

// Weighs the objects of the file qpdf read (`parsed`, from `shared`) before anything reads them
// (FindHeavyObjects); when some are too heavy to read, they are made null in a copy that every
// reader reads after this: `shared` and `parsed` become the copy and its reading, and
// found.readCopy and found.nulledObjects tell of it. False when no such copy can be made: nothing
// may read the file then. Throws what qpdf throws.
bool SetHeavyObjectsAside(SharedBytes& shared, const std::string& password, std::shared_ptr<QPDF>& parsed,
                          OversizedStreams& found) {
  const std::vector<QPDFObjGen> heavy = FindHeavyObjects(*parsed, *shared);
  found.weighed = true;
  if (heavy.empty()) return true;
  auto copy = std::make_shared<ByteVector>();
  if (!WithObjectsNulled(*shared, *parsed, heavy, *copy)) return false;
  ReleaseParseAside(std::move(parsed), shared);
  shared = copy;
  parsed = ParseForLimits(*copy, password);
  found.readCopy = shared;
  found.nulledObjects = heavy.size();
  return true;
}

// The look at the whole file: the byte scan, then with qpdf whatever it could not prove, through
// `parsed` when the file was read with qpdf already (and its objects were `weighed` already, when
// so). The parse is let go of on this thread when `releaseHere`, else on one of its own.
OversizedStreams LookAtFile(SharedBytes shared, const std::string& password, bool marks,
                            std::shared_ptr<QPDF> parsed, bool releaseHere, bool weighed) {
  OversizedStreams found;
  found.weighed = weighed;
  // Most files show in one pass over their bytes that nothing in them can be that large.
  const StreamScan scan =
      ScanStreams(shared->data(), shared->size(), kMaxPageContentBytes, kMaxMetadataBytes, &password);
  std::unique_lock<std::mutex> turn;
  if (releaseHere) turn = TakeWholeFileTurn();
  if (scan.packedBomb) {
    found.bomb = true;  // nobody reads further: qpdf would inflate it too
  } else {
    if (marks && scan.noStoredMarks) found.markPages.emplace();
    // With every size proved, only drawing that expands through forms, patterns or Type 3 glyphs,
    // and content long enough to build past the bound through its operators, are left to look at.
    // (Nor can an object be too heavy to read then: the scan reads every object, and proves nothing
    // past kMaxObjectValues values in one; qpdf is not asked, and PDFium builds at most a few
    // hundred MB of such an object.)
    if (!scan.withinLimits || !scan.noNestedDrawing || scan.largestContent > kMaxPlainContentBytes) {
      try {
        if (!parsed) parsed = ParseForLimits(*shared, password);
        if (!weighed && !SetHeavyObjectsAside(shared, password, parsed, found)) {
          found.bomb = true;
          throw std::runtime_error("too heavy to read");
        }
        QPDF& pdf = *parsed;
        LookAtWholeFile(pdf, *shared, scan.withinLimits, found, [&] {
          if (marks && !found.markPages) LookAtStoredMarks(pdf, found);
        });
      } catch (...) {
      }
      TidyFound(found);
    }
  }
  if (releaseHere)
    parsed.reset();  // within the turn
  else
    ReleaseParseAside(std::move(parsed), shared);
  return found;
}

// qpdf's reading of a file (ParseForLimits) on a thread of its own, taken once it is done. (A
// thread and a mutex rather than std::async, whose result set from its thread ended a test process
// here with "promise already satisfied".)
struct ReadingBeside {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::shared_ptr<QPDF> pdf;
  std::exception_ptr error;

  // The reading, once it is done; what it threw is thrown here.
  std::shared_ptr<QPDF> Take() {
    std::unique_lock<std::mutex> lock(mutex);
    WaitUntilDone(done, lock, [this] { return finished; });
    if (error) std::rethrow_exception(error);
    return std::move(pdf);
  }
};

// Null when no thread is to be had: the file is then read after the measuring.
std::shared_ptr<ReadingBeside> StartReadingBeside(const SharedBytes& bytes, const std::string& password) {
  auto reading = std::make_shared<ReadingBeside>();
  const bool started = RunOnOwnThread([reading, bytes, password] {
    std::shared_ptr<QPDF> pdf;
    std::exception_ptr error;
    try {
      pdf = ParseForLimits(*bytes, password);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(reading->mutex);
    reading->pdf = std::move(pdf);
    reading->error = error;
    reading->finished = true;
    reading->done.notify_all();
  });
  return started ? reading : nullptr;
}

// Starts the look at the whole file (LookAtFile) on a thread of its own, which takes over the
// parse. Null when no thread is to be had.
std::shared_ptr<LaterStreamCheck> StartLaterCheck(const SharedBytes& bytes, const std::string& password, bool marks,
                                                  std::shared_ptr<QPDF>& parsed) {
  auto later = std::make_shared<LaterStreamCheck>();
  const bool started = RunOnOwnThread([later, bytes, password, marks, parsed]() mutable {
    OversizedStreams all;
    try {
      all = LookAtFile(bytes, password, marks, std::move(parsed), true, true);
    } catch (...) {  // no memory for the look: what it had not found is left to PDFium, as at once
    }
    std::lock_guard<std::mutex> lock(later->mutex);
    later->found = std::move(all);
    later->done = true;
    later->answered.notify_all();
  });
  if (!started) return nullptr;
  parsed.reset();  // the thread has it
  return later;
}

}  // namespace

OversizedStreams FindOversizedStreams(const SharedBytes& shared, const std::string& password, bool marks,
                                      std::shared_ptr<LaterStreamCheck>* later, const std::function<void()>& openable) {
  if (later) later->reset();
  if (!shared || shared->empty()) return OversizedStreams();
  std::shared_ptr<QPDF> parsed;
  if (later) {
    // Reading a long file whole takes seconds: when what PDFium reads to open it and draw its first
    // page is fine as it is, that page is drawn while the rest of the file is looked at. Before any
    // reader opens the file, its object streams are measured for a bomb.
    const ByteVector& bytes = *shared;
    // qpdf's reading of a file whose cross-reference is tables only decodes no stream, so it goes on
    // beside the measuring of the object streams, for which the rest waits.
    std::shared_ptr<ReadingBeside> reading;
    if (CrossReferenceIsTablesOnly(bytes.data(), bytes.size())) reading = StartReadingBeside(shared, password);
    const StreamScan packed =
        ScanStreams(bytes.data(), bytes.size(), kMaxPageContentBytes, kMaxMetadataBytes, &password, true);
    if (packed.packedBomb) {
      OversizedStreams bomb;  // the reading beside ends on its own: nothing of the bomb is decoded there
      bomb.bomb = true;
      return bomb;
    }
    try {
      parsed = reading ? reading->Take() : ParseForLimits(bytes, password);
      // An object too heavy to read is made null before anything reads it; the copy without it is
      // then looked at whole.
      SharedBytes read = shared;
      OversizedStreams aside;
      if (!SetHeavyObjectsAside(read, password, parsed, aside)) {
        aside.bomb = true;
        return aside;
      }
      if (aside.readCopy) {
        OversizedStreams found = LookAtFile(read, password, marks, std::move(parsed), false, true);
        found.readCopy = aside.readCopy;
        found.nulledObjects = aside.nulledObjects;
        found.weighed = true;
        return found;
      }
      // A file qpdf had to repair may read otherwise in PDFium: it is looked at whole first.
      const bool metadataFits = MetadataFits(*parsed);
      if (metadataFits && !parsed->anyWarnings() && openable) openable();
      if (metadataFits && FirstPageFits(*parsed, bytes) && !parsed->anyWarnings()) {
        *later = StartLaterCheck(shared, password, marks, parsed);
        if (*later) {
          OversizedStreams weighedOnly;  // the rest is the later look's to tell
          weighedOnly.weighed = true;
          return weighedOnly;
        }
      }
    } catch (...) {
      parsed.reset();
    }
  }
  const bool weighed = parsed != nullptr;  // a reading kept from above had its objects weighed
  return LookAtFile(shared, password, marks, std::move(parsed), false, weighed);
}

std::unique_lock<std::mutex> TakeWholeFileTurn() {
  static std::mutex turns;
  return std::unique_lock<std::mutex>(turns);
}

OversizedStreams AwaitLaterStreamCheck(LaterStreamCheck& later) {
  std::unique_lock<std::mutex> lock(later.mutex);
  WaitUntilDone(later.answered, lock, [&later] { return later.done; });
  return later.found;
}

void ReleaseParseAside(std::shared_ptr<QPDF> pdf, SharedBytes bytes) {
  if (!pdf) return;
  RunOnOwnThread([pdf = std::move(pdf), bytes = std::move(bytes)]() mutable {  // without a thread: dropped here
    pdf.reset();
    bytes.reset();
  });
}
