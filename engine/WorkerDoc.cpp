#include "engine/WorkerDoc.h"

#include <condition_variable>
#include <mutex>

#include "engine/EarlyLook.h"
#include "engine/guards/EncryptionCheck.h"
#include "engine/FileHelpers.h"
#include "engine/guards/FormSize.h"
#include "engine/OpenFiles.h"
#include "engine/OpenThreads.h"
#include "engine/OwnThread.h"
#include "engine/Waits.h"
#include "engine/StoredMarkupReader.h"

std::map<int32_t, WorkerDoc> gOpenDocs;

namespace {

WorkerDoc gFileDoc;
std::wstring gFileDocPath;

}  // namespace

void CloseWorkerDoc(WorkerDoc& doc) {
  if (doc.form && gPdf.FPDFDOC_ExitFormFillEnvironment) gPdf.FPDFDOC_ExitFormFillEnvironment(doc.form);
  doc.form = nullptr;
  doc.formInfo.reset();
  doc.formSized = doc.formTooLarge = doc.formShownOnly = false;
  doc.formFields = 0;
  doc.annotPages.clear();
  doc.annotsDrawn = 0;
  if (doc.document && gPdf.FPDF_CloseDocument) gPdf.FPDF_CloseDocument(doc.document);
  doc.document = nullptr;
}

void DestroyWorkerDoc(WorkerDoc& doc) {
  CloseWorkerDoc(doc);
  doc.laterCheck.reset();  // its thread ends on its own
  doc.pagesMeasured.reset();
  doc.bytes.reset();
  doc.readBytes.reset();
  doc.path.clear();
}

std::string LoadDocument(WorkerDoc& doc, const std::wstring& path, const std::optional<std::string>& password,
                         bool marks, bool firstPageFirst, EarlyLook* early) {
  doc.path = path;
  if (early) doc.bytes = early->bytes;
  if (!doc.bytes) {
    auto bytes = std::make_shared<ByteVector>();
    if (!ReadFileBytes(path, *bytes)) return kLoadRead;
    doc.bytes = std::move(bytes);
  }
  if (!gPdf.FPDF_LoadMemDocument64) return kLoadBad;  // the library is not loaded
  // An encryption dictionary whose parts disagree can take PDFium down once it tries a password:
  // such a file is refused before one is handed over, and before the user is asked for one.
  auto agrees = [&doc] { return EncryptionDictionariesAgree(doc.bytes->data(), doc.bytes->size()); };
  if (password && !agrees()) return kLoadBad;
  // PDFium inflates the metadata as it loads and a page's content as it loads the page, whole.
  OversizedStreams oversized;
  if (early) {
    oversized = std::move(early->found);
    doc.laterCheck = std::move(early->later);
  } else {
    oversized = FindOversizedStreams(doc.bytes, password.value_or(std::string()), marks,
                                     firstPageFirst ? &doc.laterCheck : nullptr);
  }
  if (oversized.bomb) return kLoadBad;  // refused as damaged before PDFium inflates it
  doc.readBytes.reset();
  doc.oversizedPages = std::move(oversized.pages);
  doc.partsLeftOutPages = std::move(oversized.partPages);
  doc.markPages = std::move(oversized.markPages);
  doc.markPagesOf = oversized.markPagesOf;
  doc.nulledObjects = oversized.nulledObjects;
  doc.objectsWeighed = oversized.weighed;
  const SharedBytes& base = oversized.readCopy ? oversized.readCopy : doc.bytes;
  if (!oversized.ranges.empty())
    doc.readBytes = std::make_shared<const ByteVector>(WithRangesBlanked(*base, oversized.ranges));
  else if (oversized.readCopy)
    doc.readBytes = oversized.readCopy;
  const ByteVector& read = doc.readBytes ? *doc.readBytes : *doc.bytes;
  // What PDFium opened while the early look went on read the bytes as they are: kept unless the
  // look found streams to leave out of them.
  AheadDocument ahead = early ? std::move(early->openedAhead) : nullptr;
  if (doc.readBytes) ahead.reset();
  FPDF_DOCUMENT document =
      ahead ? ahead.release()
            : gPdf.FPDF_LoadMemDocument64(read.data(), read.size(), password ? password->c_str() : nullptr);
  if (document) {
    doc.document = document;
    doc.password = password.value_or(std::string());
    return std::string();
  }
  doc.laterCheck.reset();  // nothing to draw: nothing to wait for
  if (gPdf.FPDF_GetLastError() == kPdfErrPassword) {
    if (password) return kLoadWrong;
    return agrees() ? kLoadPassword : kLoadBad;
  }
  return kLoadBad;
}

namespace {

struct FormCount {
  bool sized;
  size_t fields;
  bool tooLarge;
};

}  // namespace

LaterCheckTaken SettleLaterCheck(WorkerDoc& doc) {
  LaterCheckTaken taken;
  std::vector<std::wstring>& notices = taken.notices;
  if (!doc.laterCheck) return taken;
  std::shared_ptr<LaterStreamCheck> later = std::move(doc.laterCheck);  // leaves it empty
  OversizedStreams found = AwaitLaterStreamCheck(*later);
  bool& reloaded = taken.reread;
  if (!found.ranges.empty() && doc.document && doc.bytes) {
    // Only the first page was drawn, and it draws none of these streams: the document is read
    // again from the copy without them.
    const FormCount count{doc.formSized, doc.formFields, doc.formTooLarge};
    CloseWorkerDoc(doc);
    doc.formSized = count.sized;
    doc.formFields = count.fields;
    doc.formTooLarge = count.tooLarge;
    doc.readBytes = std::make_shared<const ByteVector>(WithRangesBlanked(*doc.bytes, found.ranges));
    doc.document = gPdf.FPDF_LoadMemDocument64(doc.readBytes->data(), doc.readBytes->size(),
                                               doc.password.empty() ? nullptr : doc.password.c_str());
    reloaded = true;
  }
  doc.oversizedPages = std::move(found.pages);
  doc.partsLeftOutPages = std::move(found.partPages);
  if (!doc.oversizedPages.empty()) notices.push_back(MessageOversizedPages(doc.name, doc.oversizedPages.size()));
  if (!doc.partsLeftOutPages.empty())
    notices.push_back(MessagePartsLeftOut(doc.name, doc.partsLeftOutPages.size()));
  if (doc.document && !doc.formShownOnly && gPdf.FPDF_GetFormType(doc.document) != 0 && FormTooLarge(doc)) {
    const bool shown = ShowFormWithoutFieldList(doc);
    reloaded = reloaded || shown;
    notices.push_back(shown ? MessageFormTooLarge(doc.name) : MessageFormNotShown(doc.name));
  }
  // The first page's stored marks came back with the document read again: they are taken out once
  // more (the window has them already).
  if (reloaded) {
    std::vector<StoredMarkup> marks;
    if (doc.firstPageMarksTaken) ImportStoredMarkupsOfPage(doc, 0, marks);
    for (int32_t p : doc.laterMarkPages) ImportStoredMarkupsOfPage(doc, p, marks);
  }
  return taken;
}

namespace {

// A page's check on a thread of its own, taken once it is done.
struct CheckBeside {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool fits = false;
};

}  // namespace

bool PageClearedAlone(WorkerDoc& doc, int32_t pageIndex) {
  if (!doc.laterCheck || pageIndex == 0) return true;
  if (!doc.document) return false;
  const int32_t count = gPdf.FPDF_GetPageCount(doc.document);
  // The check reads qpdf's page tree up to the page, and PDFium reads its own up to it to load the
  // page: for a page far into a long file each takes about as long as PDFium's whole load of it,
  // so the two readings go on at once. Finding the page's size reads no content.
  auto check = std::make_shared<CheckBeside>();
  std::shared_ptr<LaterStreamCheck> later = doc.laterCheck;
  const bool beside = RunOnOwnThread([check, later, pageIndex, count] {
    bool fits = false;
    try {
      fits = CheckPageAlone(*later, pageIndex, count);
    } catch (...) {  // no memory for it: the page waits for the look
    }
    std::lock_guard<std::mutex> lock(check->mutex);
    check->fits = fits;
    check->finished = true;
    check->done.notify_all();
  });
  if (!beside) return CheckPageAlone(*later, pageIndex, count);
  FS_SIZEF size{};
  gPdf.FPDF_GetPageSizeByIndexF(doc.document, pageIndex, &size);
  std::unique_lock<std::mutex> lock(check->mutex);
  WaitUntilDone(check->done, lock, [&check] { return check->finished; });
  return check->fits;
}

const std::vector<int32_t>* KnownMarkPages(const WorkerDoc& doc, int32_t pageCount) {
  if (!doc.markPages || (doc.markPagesOf >= 0 && doc.markPagesOf != pageCount)) return nullptr;
  return &*doc.markPages;
}

FPDF_DOCUMENT GetFileDoc(const std::wstring& path) {
  if (gFileDoc.document && gFileDocPath == path) return gFileDoc.document;
  ReleaseFileDocNow();
  if (!LoadDocument(gFileDoc, path, std::nullopt).empty()) {
    DestroyWorkerDoc(gFileDoc);
    return nullptr;
  }
  gFileDocPath = path;
  return gFileDoc.document;
}

void ReleaseFileDocNow() {
  DestroyWorkerDoc(gFileDoc);
  gFileDocPath.clear();
}

void CloseAllWorkerDocs() {
  for (auto& [id, doc] : gOpenDocs) DestroyWorkerDoc(doc);
  gOpenDocs.clear();
  CloseWorkerDoc(gFileDoc);
}
