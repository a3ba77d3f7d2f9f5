#include "engine/StoredMarkPages.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace {

// True when the entry of an /Annots array is an annotation that carries a stored record. A
// stream's dictionary counts too, as PDFium hands that dictionary out as the annotation.
bool CarriesRecord(QPDFObjectHandle annot) {
  if (annot.isStream()) annot = annot.getDict();
  return annot.isDictionary() && annot.hasKey("/TessaroData");
}

bool PageCarriesRecord(QPDFObjectHandle page) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return false;  // PDFium reads no annotations from anything else either
  int count = annots.getArrayNItems();
  for (int i = 0; i < count; ++i) {
    if (CarriesRecord(annots.getArrayItem(i))) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<int32_t>> PagesWithStoredMarks(const ByteVector& bytes, const std::string& password,
                                                         int32_t pageCount) {
  if (bytes.empty() || pageCount <= 0) return std::nullopt;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // A file that needs repairing may be repaired differently from PDFium's reading of it.
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile("marks", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                          password.empty() ? nullptr : password.c_str());
    const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
    if (pages.size() != static_cast<size_t>(pageCount)) return std::nullopt;
    std::vector<int32_t> found;
    for (int32_t p = 0; p < pageCount; ++p) {
      if (PageCarriesRecord(pages[static_cast<size_t>(p)])) found.push_back(p);
    }
    if (pdf.anyWarnings()) return std::nullopt;
    return found;
  } catch (...) {
    return std::nullopt;
  }
}
