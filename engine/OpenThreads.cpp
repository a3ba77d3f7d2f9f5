#include "engine/OpenThreads.h"

#include <condition_variable>
#include <exception>
#include <map>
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
  std::condition_variable answered;  // also told when a turn at the reading below is given up
  bool done = false;
  OversizedStreams found;
  // qpdf's reading of the file, which the look and the checks of single pages (CheckPageAlone)
  // take turns to read, one thread at a time; null once the look has let go of it.
  QPDF* reading = nullptr;
  bool lookReads = false;   // the look has the reading
  bool pageReads = false;   // a page's check has it
  int pagesWaiting = 0;     // page checks waiting for their turn
  // The pages in PDFium's order, as far as the look or a page's check has walked the page tree.
  PlainPageWalk walk;
  std::map<int32_t, bool> fits;  // the pages checked alone, and whether each fits,
  int32_t fitsOf = -1;           // among that many pages (a page of another count is not cleared)
};

namespace {

// The look takes the reading: once no page's check has it.
void TakeReading(LaterStreamCheck* turns) {
  if (!turns) return;
  std::unique_lock<std::mutex> lock(turns->mutex);
  WaitUntilDone(turns->answered, lock, [turns] { return !turns->pageReads; });
  turns->lookReads = true;
}

// Between two pages or objects of the look: the checks of single pages that wait have their turn.
void LetPagesRead(LaterStreamCheck* turns) {
  if (!turns) return;
  std::unique_lock<std::mutex> lock(turns->mutex);
  if (turns->pagesWaiting == 0) return;
  turns->lookReads = false;
  turns->answered.notify_all();
  WaitUntilDone(turns->answered, lock, [turns] { return turns->pagesWaiting == 0 && !turns->pageReads; });
  turns->lookReads = true;
}

// The look is done with the reading: nobody reads it after this, and it may be let go of.
void EndReading(LaterStreamCheck* turns) {
  if (!turns) return;
  std::unique_lock<std::mutex> lock(turns->mutex);
  WaitUntilDone(turns->answered, lock, [turns] { return !turns->pageReads; });
  turns->reading = nullptr;
  turns->lookReads = false;
  turns->walk = PlainPageWalk();  // held objects of the reading
  turns->answered.notify_all();
}

// The pages whose annotations hold a stored mark, told from the file's reading once its pages were
// walked (the page count is known already: no walk of its own).
void LookAtStoredMarks(QPDF& pdf, OversizedStreams& found, const std::function<void()>& betweenPages,
                       const PlainObjects& plain) {
  std::optional<std::vector<int32_t>> pages = StoredMarkPagesIn(pdf, betweenPages, &plain);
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
// With `turns`, `parsed` is the reading the checks of single pages read too, in turns with the look.
OversizedStreams LookAtFile(SharedBytes shared, const std::string& password, bool marks,
                            std::shared_ptr<QPDF> parsed, bool releaseHere, bool weighed,
                            LaterStreamCheck* turns = nullptr) {
  // However the look ends, even by a throw out of the scan, the checks of single pages have stopped
  // reading `parsed` before it goes (a local ends before the parameters do).
  struct EndReadingOnExit {
    LaterStreamCheck* turns;
    ~EndReadingOnExit() { EndReading(turns); }
  } endReading{turns};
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
      TakeReading(turns);
      try {
        if (!parsed) parsed = ParseForLimits(*shared, password);
        if (!weighed && !SetHeavyObjectsAside(shared, password, parsed, found)) {
          found.bomb = true;
          throw std::runtime_error("too heavy to read");
        }
        QPDF& pdf = *parsed;
        // Where the objects are, read from qpdf's table before the pages are: the copy of the table
        // this takes is let go of before the reading grows.
        const PlainObjects plain = FindPlainObjects(pdf, *shared);
        // The look's own walks of the page tree give no turns: the pages are met here first, with
        // turns, so that those walks find them read.
        if (turns) PlainPageAt(pdf, turns->walk, SIZE_MAX, [turns] { LetPagesRead(turns); });
        LookAtWholeFile(
            pdf, *shared, scan.withinLimits, found,
            [&] {
              if (marks && !found.markPages) LookAtStoredMarks(pdf, found, [turns] { LetPagesRead(turns); }, plain);
            },
            [turns] { LetPagesRead(turns); }, &plain);
      } catch (...) {
      }
      TidyFound(found);
    }
  }
  EndReading(turns);  // before the parse goes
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
  later->reading = parsed.get();  // the thread holds it till EndReading
  const bool started = RunOnOwnThread([later, bytes, password, marks, parsed]() mutable {
    OversizedStreams all;
    try {
      all = LookAtFile(bytes, password, marks, std::move(parsed), true, true, later.get());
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

bool CheckPageAlone(LaterStreamCheck& later, int32_t pageIndex, int32_t pageCount) {
  std::unique_lock<std::mutex> lock(later.mutex);
  if (later.fitsOf >= 0 && later.fitsOf != pageCount) return false;
  const auto known = later.fits.find(pageIndex);
  if (known != later.fits.end()) return known->second;
  if (later.done || !later.reading) return false;  // the look's answer is here or nearly
  ++later.pagesWaiting;
  WaitUntilDone(later.answered, lock,
                [&later] { return !later.reading || (!later.lookReads && !later.pageReads); });
  --later.pagesWaiting;
  if (!later.reading) {
    later.answered.notify_all();
    return false;
  }
  later.pageReads = true;
  QPDF& pdf = *later.reading;
  lock.unlock();
  bool fits = false;
  try {
    // What qpdf had to mend as it read is read otherwise by PDFium: the look tells. (The look's own
    // warnings came before this turn or come after it.)
    const size_t warnings = pdf.numWarnings();
    // The page PDFium finds at that place, as far as the way to it is plain.
    QPDFObjectHandle page = pageIndex >= 0 && pageIndex < pageCount
                                ? PlainPageAt(pdf, later.walk, static_cast<size_t>(pageIndex))
                                : QPDFObjectHandle();
    fits = page.isDictionary() && pdf.numWarnings() == warnings && PageFits(pdf, page) &&
           pdf.numWarnings() == warnings;
  } catch (...) {  // no memory for it, or qpdf could not read the page: the look tells
    fits = false;
  }
  lock.lock();
  later.pageReads = false;
  later.fits[pageIndex] = fits;
  later.fitsOf = pageCount;
  later.answered.notify_all();
  return fits;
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
