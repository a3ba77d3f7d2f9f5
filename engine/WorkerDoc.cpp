#include "engine/WorkerDoc.h"

#include "engine/FileHelpers.h"

std::map<int32_t, WorkerDoc> gOpenDocs;

namespace {

WorkerDoc gFileDoc;
std::wstring gFileDocPath;

}  // namespace

void CloseWorkerDoc(WorkerDoc& doc) {
  if (doc.form && gPdf.FPDFDOC_ExitFormFillEnvironment) gPdf.FPDFDOC_ExitFormFillEnvironment(doc.form);
  doc.form = nullptr;
  doc.formInfo.reset();
  doc.formSized = doc.formTooLarge = false;
  if (doc.document && gPdf.FPDF_CloseDocument) gPdf.FPDF_CloseDocument(doc.document);
  doc.document = nullptr;
}

void DestroyWorkerDoc(WorkerDoc& doc) {
  CloseWorkerDoc(doc);
  doc.bytes.reset();
  doc.path.clear();
}

std::string LoadDocument(WorkerDoc& doc, const std::wstring& path, const std::optional<std::string>& password) {
  doc.path = path;
  if (!doc.bytes) {
    auto bytes = std::make_shared<ByteVector>();
    if (!ReadFileBytes(path, *bytes)) return kLoadRead;
    doc.bytes = std::move(bytes);
  }
  if (!gPdf.FPDF_LoadMemDocument64) return kLoadBad;  // the library is not loaded
  FPDF_DOCUMENT document = gPdf.FPDF_LoadMemDocument64(doc.bytes->data(), doc.bytes->size(),
                                                      password ? password->c_str() : nullptr);
  if (document) {
    doc.document = document;
    doc.password = password.value_or(std::string());
    return std::string();
  }
  if (gPdf.FPDF_GetLastError() == kPdfErrPassword) return password ? kLoadWrong : kLoadPassword;
  return kLoadBad;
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
