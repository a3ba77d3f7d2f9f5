// Least bodies of the save steps that are not built yet. Each is replaced (and removed from here)
// by its own file when that step is built.
#include "output/FormValues.h"
#include "output/MarkupAnnotations.h"
#include "output/OcrTextLayer.h"
#include "output/OutlineWriter.h"
#include "output/Overlays.h"
#include "output/Redaction.h"

void ApplyButtonValues(QPDF&, QPDFAcroFormDocumentHelper&,
                       const std::map<std::wstring, std::wstring>&) {}

void PruneFormKids(QPDF&, const std::vector<QPDFPageObjectHelper>&, const std::set<int32_t>&) {}

void MergeAcroForms(QPDF&, const std::map<int32_t, std::unique_ptr<QPDF>>&,
                    const std::set<int32_t>&) {}

void WriteOutlines(QPDF&, const Job&, std::map<int64_t, QPDFObjectHandle>&) {}

// Until the markup writer exists the program's own annotations stay as they were read, so a save
// does not drop markup it cannot write back.
void RemoveOwnAnnotations(QPDFPageObjectHelper) {}

void ApplyOverlays(QPDF&, QPDFPageObjectHelper, const Job&, const PageItem&, int32_t, Raster&,
                   OverlayCache&) {}

bool RasterizeRedactedPage(QPDF&, const Source&, int32_t, QPDFPageObjectHelper,
                           const std::vector<FloatRect>&, IWICImagingFactory*,
                           std::wstring& error) {
  error = L"涂黑的页还不能存储，没有存储。";
  return false;
}

void AddOcrTextLayer(QPDF&, QPDFPageObjectHelper, const std::vector<OcrLineOut>&,
                     QPDFObjectHandle&) {}
