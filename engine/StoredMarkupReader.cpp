#include "engine/StoredMarkupReader.h"

namespace {

template <typename Getter>
std::wstring ReadAnnotString(Getter get) {
  unsigned long length = get(nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring buffer(length / 2 + 1, L'\0');
  get(reinterpret_cast<unsigned short*>(buffer.data()), static_cast<unsigned long>((length / 2) * 2 + 2));
  buffer.resize(length / 2 >= 1 ? length / 2 - 1 : 0);
  return buffer;
}

}  // namespace

std::wstring ReadMarkupRecord(FPDF_ANNOTATION annot) {
  return ReadAnnotString([&](unsigned short* b, unsigned long n) {
    return gPdf.FPDFAnnot_GetStringValue(annot, "TessaroData", b, n);
  });
}

std::wstring ReadAppearanceState(FPDF_ANNOTATION annot) {
  return ReadAnnotString([&](unsigned short* b, unsigned long n) {
    return gPdf.FPDFAnnot_GetStringValue(annot, "AS", b, n);
  });
}

std::wstring ReadFormFieldValue(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  return ReadAnnotString([&](unsigned short* b, unsigned long n) {
    return gPdf.FPDFAnnot_GetFormFieldValue(form, annot, b, n);
  });
}
