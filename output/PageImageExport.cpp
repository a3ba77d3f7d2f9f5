#include "output/PageImageExport.h"

#include <windows.h>

#include <algorithm>

#include "engine/ImageDecode.h"
#include "engine/OnWorker.h"
#include "output/ExportFiles.h"
#include "output/Job.h"
#include "output/JobPages.h"
#include "output/JobWic.h"
#include "output/OutputNames.h"
#include "output/TempFiles.h"
#include "output/WicImages.h"

uint32_t PageImageLongSide(double widthPt, double heightPt) {
  if (!(widthPt > 0) || !(heightPt > 0)) return 0;
  double side = std::max(widthPt, heightPt) * 200 / 72;
  return side >= 6000 ? 6000u : static_cast<uint32_t>(side);
}

bool MayCopyPhotoPage(const PageItem& page, const Source* source, const SaveSettings& settings,
                      const std::vector<MarkupObject>& marks) {
  return source && source->isImage && (page.rotation & 3) == 0 && settings.watermarkText.empty() &&
         !settings.pageNumbers && !PageHasMarks(marks, page.id);
}

namespace {

const wchar_t kFolderSuffix[] = L"（图片）";

std::wstring PageFailed(size_t position) {
  return L"第 " + std::to_wstring(position) + L" 页没能导出。";
}

// Whether the photo decodes as a JPEG that needs no turning.
bool IsPlainJpegPhoto(IWICImagingFactory* wic, const Source& source) {
  if (!wic) return false;
  uint32_t width = 0, height = 0;
  bool plainJpeg = false;
  IWICBitmapSource* bitmap = DecodeImage(wic, source.path, width, height, plainJpeg, source.bytes.get());
  if (!bitmap) return false;
  bitmap->Release();
  return plainJpeg;
}

// Renders page `index` of the flattened PDF at 200 dpi and writes it as JPEG.
bool RenderPageImage(IWICImagingFactory* wic, const std::wstring& pdf, size_t index,
                     const std::wstring& target) {
  double width = 0, height = 0;
  if (!wic || !PageSizeSync(pdf, static_cast<int32_t>(index), width, height)) return false;
  uint32_t side = PageImageLongSide(width, height);
  if (side == 0) return false;
  IWICBitmap* bitmap = RenderFileSync(pdf, static_cast<int32_t>(index), side, 0);
  if (!bitmap) return false;
  bool ok = WriteJpegFile(wic, bitmap, target);
  bitmap->Release();
  return ok;
}

}  // namespace

void ExportPagesAsImages(Job& job) {
  JobWic wic;
  const size_t count = job.pages.size();
  std::wstring single, folder;
  if (count == 1) {
    single = MakeUniquePath(job.output, job.baseName, L".jpg");
    if (single.empty()) {
      job.error = kNoFreeNameMessage;
      return;
    }
  } else if (!CreateUniqueFolder(job.output, job.baseName + kFolderSuffix, folder)) {
    job.error = kNoNewFolderMessage;
    return;
  }

  IntermediatePdf pdf;  // deleted on every way out
  std::wstring error;
  if (!SaveJobToTempPdf(job, pdf.path, error)) {
    job.error = error;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const PageItem& page = job.pages.at(i);
    std::wstring target = count == 1 ? single : MakeNumberedPath(folder, job.baseName, i + 1, count, L".jpg");
    const Source* source = FindSourceIn(job.sources, page.sourceId);
    if (MayCopyPhotoPage(page, source, job.settings, job.marks) && IsPlainJpegPhoto(wic.factory, *source) &&
        WriteSourceFile(*source, target))
      continue;
    if (!RenderPageImage(wic.factory, pdf.path, i, target)) {
      job.error = PageFailed(i + 1);
      return;
    }
  }
  DeleteIntermediatePdf(pdf);
  job.count = static_cast<int32_t>(count);
  job.outputPath = count == 1 ? single : folder;
  job.ok = true;
}
