#include "engine/WorkerDoc.h"

#include "engine/guards/EncryptionCheck.h"
#include "engine/FileHelpers.h"
#include "engine/guards/StreamLimits.h"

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
  doc.bytes.reset();
  doc.readBytes.reset();
  doc.path.clear();
}

std::string LoadDocument(WorkerDoc& doc, const std::wstring& path, const std::optional<std::string>& password,
                         bool marks) {
  doc.path = path;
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
  OversizedStreams oversized = FindOversizedStreams(doc.bytes, password.value_or(std::string()), marks);
  if (oversized.bomb) return kLoadBad;  // refused as damaged before PDFium inflates it
  doc.readBytes.reset();
  doc.oversizedPages = std::move(oversized.pages);
  doc.partsLeftOutPages = std::move(oversized.partPages);
  doc.markPages = std::move(oversized.markPages);
  doc.markPagesOf = oversized.markPagesOf;
  if (!oversized.ranges.empty())
    doc.readBytes = std::make_shared<const ByteVector>(WithRangesBlanked(*doc.bytes, oversized.ranges));
  const ByteVector& read = doc.readBytes ? *doc.readBytes : *doc.bytes;
  FPDF_DOCUMENT document =
      gPdf.FPDF_LoadMemDocument64(read.data(), read.size(), password ? password->c_str() : nullptr);
  if (document) {
    doc.document = document;
    doc.password = password.value_or(std::string());
    return std::string();
  }
  if (gPdf.FPDF_GetLastError() == kPdfErrPassword) {
    if (password) return kLoadWrong;
    return agrees() ? kLoadPassword : kLoadBad;
  }
  return kLoadBad;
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
