/*
 * Supplies an export with page sizes and bitmaps from two places: unchanged pages whose source
 * allows it are drawn straight from that source, the others from a flattened temporary copy made
 * by the save. BeginExportPages sorts the pages and writes the copy, and must run before sizes or
 * bitmaps are asked for. EndExportPages releases both, also from the destructor. The job is held
 * by pointer, so it has to outlive the ExportPages.
 */
#include "output/ExportPages.h"

#include <map>

#include "engine/OnWorker.h"
#include "output/Job.h"
#include "output/JobPages.h"
#include "output/SourceLookup.h"

bool JobLeavesPageAsIs(const PageItem& page, const Source* source, const Job& job) {
  if (!source || source->isImage || source->blank || (page.rotation & 3) != 0) return false;
  const SaveSettings& settings = job.settings;
  if (!settings.watermarkText.empty() || settings.pageNumbers || settings.ocrLayer) return false;
  if (PageHasMarks(job.marks, page.id)) return false;
  // Form value keys start with the source id and a bar. lower_bound lands on the first key not
  // below that prefix, so one look settles whether this source has any value; the bar keeps source
  // 1 from matching keys of source 12.
  const std::wstring fieldsOfSource = std::to_wstring(source->id) + L"|";
  auto value = settings.formValues.lower_bound(fieldsOfSource);
  return value == settings.formValues.end() || value->first.compare(0, fieldsOfSource.size(), fieldsOfSource) != 0;
}

// With straight = {true, false, true}, from 3 gives only position 1, and from 2 gives 1 and 2.
std::vector<size_t> PagesForCopy(const std::vector<bool>& straight, size_t from) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < straight.size(); ++i)
    if (i >= from || !straight[i]) positions.push_back(i);
  return positions;
}

namespace {

// Writes the flattened copy of the pages at `positions` (ascending) in place of any copy before.
// A page keeps the number the user knows it by in the save's messages.
bool WriteCopy(ExportPages& pages, const std::vector<size_t>& positions, std::wstring& error) {
  DeleteIntermediatePdf(pages.copy);
  const Job& job = *pages.job;
  // Reset before saving, so that after a failed save no page points into the deleted copy.
  pages.inCopy.assign(job.pages.size(), -1);
  if (positions.empty()) return true;
  Job part = CopyJob(job);
  if (positions.size() != job.pages.size()) {
    part.pages.clear();
    part.pageNumbers.clear();
    for (size_t i : positions) {
      part.pages.push_back(job.pages[i]);
      part.pageNumbers.push_back(i < job.pageNumbers.size() && job.pageNumbers[i] >= 1 ? job.pageNumbers[i]
                                                                                       : static_cast<int32_t>(i + 1));
    }
  }
  if (!SaveJobToTempPdf(part, pages.copy.path, error)) return false;
  for (size_t k = 0; k < positions.size(); ++k) pages.inCopy[positions[k]] = static_cast<int32_t>(k);
  return true;
}

}  // namespace

ExportPages::~ExportPages() { EndExportPages(*this); }

bool BeginExportPages(ExportPages& pages, const Job& job, std::wstring& error) {
  pages.job = &job;
  pages.straight.assign(job.pages.size(), false);
  std::map<int32_t, bool> sourceStraight;  // per source id, asked once
  for (size_t i = 0; i < job.pages.size(); ++i) {
    const PageItem& page = job.pages[i];
    const Source* source = FindSourceIn(job.sources, page.sourceId);
    if (!JobLeavesPageAsIs(page, source, job)) continue;
    auto known = sourceStraight.find(source->id);
    if (known == sourceStraight.end())
      known = sourceStraight.emplace(source->id, SourceDrawsStraightSync(source->id)).first;
    pages.straight[i] = known->second;
  }
  return WriteCopy(pages, PagesForCopy(pages.straight, job.pages.size()), error);
}

bool ExportPageSize(ExportPages& pages, size_t i, double& width, double& height) {
  if (pages.straight[i]) {
    const PageItem& page = pages.job->pages[i];
    return StraightPageSizeSync(page.sourceId, page.pageIndex, width, height);
  }
  return pages.inCopy[i] >= 0 && PageSizeSync(pages.copy.path, pages.inCopy[i], width, height);
}

IWICBitmap* DrawExportPage(ExportPages& pages, size_t i, uint32_t maxSide, uint32_t width, std::wstring& error) {
  if (pages.straight[i]) {
    const PageItem& page = pages.job->pages[i];
    if (IWICBitmap* bitmap = RenderStraightSync(page.sourceId, page.pageIndex, maxSide, width)) return bitmap;
    // Straight drawing failed, so the copy is rewritten to hold this page and all later ones, and
    // a later failure needs no further rewrite. Straight pages before i are left out, which suits
    // drawing in ascending order.
    if (pages.inCopy[i] < 0 && !WriteCopy(pages, PagesForCopy(pages.straight, i), error)) return nullptr;
  }
  if (pages.inCopy[i] < 0) return nullptr;
  return RenderFileSync(pages.copy.path, pages.inCopy[i], maxSide, width);
}

void EndExportPages(ExportPages& pages) {
  ReleaseStraightDoc();
  DeleteIntermediatePdf(pages.copy);
}
