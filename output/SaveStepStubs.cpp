// Least bodies of the save steps that are not built yet. Each is replaced (and removed from here)
// by its own file when that step is built.
#include <set>

#include "output/MarkupAnnotations.h"
#include "output/Overlays.h"
#include "output/PendingSaveSteps.h"

// Each clause goes when the step that writes that content is built.
std::wstring UnwritableContentMessage(const Job& job) {
  std::set<int32_t> pageIds;
  for (const PageItem& p : job.pages) pageIds.insert(p.id);
  for (const MarkupObject& m : job.marks)
    if (m.kind != MarkupKind::Redaction && pageIds.count(m.pageId))
      return L"这个版本还不能把标注存进文件，没有存储。";
  if (!job.settings.watermarkText.empty()) return L"这个版本还不能把水印存进文件，没有存储。";
  if (job.settings.pageNumbers) return L"这个版本还不能把页码存进文件，没有存储。";
  return {};
}

// Until the markup writer exists the program's own annotations stay as they were read, so a save
// does not drop markup it cannot write back.
void RemoveOwnAnnotations(QPDFPageObjectHelper) {}

void ApplyOverlays(QPDF&, QPDFPageObjectHelper, const Job&, const PageItem&, int32_t, Raster&,
                   OverlayCache&) {}

