#include "engine/PagesWithStoredMarks.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <map>

#include "engine/guards/Bounds.h"
#include "engine/PageServices.h"
#include "engine/guards/PageTreeDepth.h"
#include "engine/WorkerStop.h"

namespace {

// True when the entry of an /Annots array is an annotation that carries a stored record. A
// stream's dictionary counts too, as PDFium hands that dictionary out as the annotation.
bool CarriesRecord(QPDFObjectHandle annot) {
  if (annot.isStream()) annot = annot.getDict();
  return annot.isDictionary() && annot.hasKey("/TessaroData");
}

// What qpdf tells of one page's annotations.
enum class PageAnswer { NoRecord, Record, Doubt };

// A page whose /Annots, or an entry of it, qpdf reads as null or as no annotation at all is in
// doubt: PDFium may find an annotation there (it goes by object numbers alone, and reads some
// objects qpdf cannot).
PageAnswer LookAtPage(QPDFObjectHandle page, const PlainObjects* plain) {
  if (!page.isDictionary()) return PageAnswer::Doubt;
  // The page's own entries, as written: a key whose value reads as null still counts.
  const std::map<std::string, QPDFObjectHandle> entries = page.getDictAsMap();
  auto written = entries.find("/Annots");
  if (written == entries.end()) return PageAnswer::NoRecord;
  QPDFObjectHandle annots = written->second;
  if (!annots.isArray()) return PageAnswer::Doubt;
  PageAnswer answer = PageAnswer::NoRecord;
  const int count = std::min(annots.getArrayNItems(), kMaxPageAnnots);  // as many as are imported
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    // An annotation whose text names no record is told without qpdf building it: qpdf keeps what
    // it builds, and a long file of links holds millions of them.
    const PlainObjectLook text =
        plain && annot.isIndirect() ? LookAtPlainObject(*plain, annot.getObjGen(), "/TessaroData") : PlainObjectLook{};
    if (text.certain && !text.dictionary) return PageAnswer::Doubt;
    if (text.certain && !text.namesKey) continue;
    if (!annot.isDictionary() && !annot.isStream()) return PageAnswer::Doubt;
    if (CarriesRecord(annot)) answer = PageAnswer::Record;
  }
  return answer;
}

}  // namespace

std::optional<std::vector<int32_t>> StoredMarkPagesIn(QPDF& pdf, const std::function<void()>& betweenPages,
                                                      const PlainObjects* plain) {
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  std::vector<int32_t> found;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (betweenPages) betweenPages();
    if (WorkerStopping()) return std::nullopt;  // the program is ending: the answer is not wanted
    PageAnswer answer = LookAtPage(pages[p], plain);
    if (answer == PageAnswer::Doubt) return std::nullopt;
    if (answer == PageAnswer::Record) found.push_back(static_cast<int32_t>(p));
  }
  if (pdf.anyWarnings()) return std::nullopt;
  return found;
}

std::optional<std::vector<int32_t>> PagesWithStoredMarks(const ByteVector& bytes, const std::string& password,
                                                         int32_t pageCount, std::shared_ptr<void>* parsed) {
  if (bytes.empty() || pageCount <= 0) return std::nullopt;
  try {
    auto held = std::make_shared<QPDF>();
    if (parsed) *parsed = held;
    QPDF& pdf = *held;
    pdf.setSuppressWarnings(true);
    // A file that needs repairing may be repaired differently from PDFium's reading of it.
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile("marks", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                          password.empty() ? nullptr : password.c_str());
    if (!PageTreeWithinDepth(pdf)) return std::nullopt;  // qpdf's own walk would overflow the stack
    const PlainObjects plain = FindPlainObjects(pdf, bytes);
    std::optional<std::vector<int32_t>> found = StoredMarkPagesIn(pdf, {}, &plain);
    if (!found || pdf.getAllPages().size() != static_cast<size_t>(pageCount)) return std::nullopt;
    return found;
  } catch (...) {
    return std::nullopt;
  }
}
