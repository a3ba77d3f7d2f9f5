/*
 * Counts a document's form fields with qpdf, and can replace the open PDFium document with a copy
 * whose form has an empty field list. The two steps share state in WorkerDoc: FormTooLarge counts
 * once and keeps the number, and ShowFormWithoutFieldList tests that number, so FormTooLarge has
 * to run first.
 */
#include "engine/guards/FormSize.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <set>
#include <vector>

#include "engine/guards/Bounds.h"
#include "engine/OpenThreads.h"

size_t CountFormFields(const ByteVector& bytes, const std::string& password, size_t limit) {
  if (bytes.empty()) return 0;
  const std::unique_lock<std::mutex> turn = TakeWholeFileTurn();
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("form", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                          password.empty() ? nullptr : password.c_str());
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return 0;
    // A walk with a stack of its own, each object once: a tree of any depth, or one whose kids lead
    // back to their parents, costs no more than its objects.
    std::vector<QPDFObjectHandle> pending{form.getKey("/Fields")};
    // Only indirect objects have an identity to remember; a direct field is counted each time it
    // is met.
    std::set<QPDFObjGen> seen;
    size_t count = 0;
    while (!pending.empty() && count <= limit) {
      QPDFObjectHandle list = pending.back();
      pending.pop_back();
      if (!list.isArray()) continue;
      for (QPDFObjectHandle field : list.aitems()) {
        if (!field.isDictionary()) continue;
        if (field.isIndirect() && !seen.insert(field.getObjGen()).second) continue;
        // Stops at limit + 1, which is enough to tell the caller that the limit was passed. Fields
        // that merely group others count as well.
        if (++count > limit) break;
        if (field.hasKey("/Kids")) pending.push_back(field.getKey("/Kids"));
      }
    }
    return count;
  } catch (...) {
    return 0;
  }
}

bool FormTooLarge(WorkerDoc& doc) {
  if (!doc.formSized) {
    doc.formSized = true;
    // Counted up to the limit ShowFormWithoutFieldList tests, so one stored number serves both
    // checks.
    doc.formFields = doc.bytes ? CountFormFields(*doc.bytes, doc.password, kMaxShownFormFields) : 0;
    doc.formTooLarge = doc.formFields > kMaxDocumentFormFields;
  }
  return doc.formTooLarge;
}

bool ShowFormWithoutFieldList(WorkerDoc& doc) {
  if (!doc.document || !doc.bytes || doc.form || doc.formFields > kMaxShownFormFields) return false;
  const ByteVector& read = doc.readBytes ? *doc.readBytes : *doc.bytes;
  const char* password = doc.password.empty() ? nullptr : doc.password.c_str();
  auto copy = std::make_shared<ByteVector>();
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("form", reinterpret_cast<const char*>(read.data()), read.size(), password);
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return false;
    // Only the list is emptied; the pages and their annotations are left as they are.
    form.replaceKey("/Fields", QPDFObjectHandle::newArray());
    // Every stream is written as it is stored (none is decoded), in its own encryption.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    std::unique_ptr<Buffer> buffer(writer.getBuffer());
    copy->assign(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  } catch (...) {
    return false;
  }
  // PDFium reads from this memory for as long as the document is open, so the copy must be kept
  // with it. If loading fails, the old document stays in use.
  FPDF_DOCUMENT document = gPdf.FPDF_LoadMemDocument64(copy->data(), copy->size(), password);
  if (!document) return false;
  // Closed before readBytes is replaced below, as that may free the bytes the old document reads
  // from.
  gPdf.FPDF_CloseDocument(doc.document);
  doc.document = document;
  doc.readBytes = std::move(copy);
  doc.formShownOnly = true;
  return true;
}
