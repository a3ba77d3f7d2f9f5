// Least bodies of the save steps that are not built yet. Each is replaced (and removed from here)
// by its own file when that step is built.
#include "output/OcrTextLayer.h"
#include "output/PendingSaveSteps.h"
#include "output/Redaction.h"

// Each clause goes when the step that writes that content is built.
std::wstring UnwritableContentMessage(const Job& job) {
  bool anyNonBlank = false;
  for (const PageItem& p : job.pages) {
    const Source* source = FindSourceIn(job.sources, p.sourceId);
    if (!source || !source->blank) anyNonBlank = true;
  }
  // An intermediate PDF only becomes pictures or print, where the invisible text layer shows nothing.
  if (job.settings.ocrLayer && anyNonBlank && !job.intermediate)
    return L"这个版本还不能把识别出的文字存进文件，没有存储。";
  return {};
}

bool RasterizeRedactedPage(QPDF&, const Source&, int32_t, QPDFPageObjectHelper,
                           const std::vector<FloatRect>&, IWICImagingFactory*,
                           std::wstring& error) {
  error = L"涂黑的页还不能存储，没有存储。";
  return false;
}

void AddOcrTextLayer(QPDF&, QPDFPageObjectHelper, const std::vector<OcrLineOut>&,
                     QPDFObjectHandle&) {}
