#include "output/PageImageExport.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <array>

#include "engine/ImageDecode.h"
#include "engine/OnWorker.h"
#include "engine/guards/Bounds.h"
#include "output/ExportFiles.h"
#include "output/ExportPages.h"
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

// Renders the page at `position` (from 0) at 200 dpi; null when it cannot (`error` set when the
// flattened copy it needed could not be made).
IWICBitmap* RenderPageImage(ExportPages& pages, size_t position, std::wstring& error) {
  double width = 0, height = 0;
  if (!ExportPageSize(pages, position, width, height)) return nullptr;
  uint32_t side = PageImageLongSide(width, height);
  if (side == 0) return nullptr;
  return DrawExportPage(pages, position, side, 0, error);
}

// One page's picture written as JPEG on a thread of its own, while the worker draws the next
// pages: encoding a page takes longer than drawing it, and done one after the other the two left
// each other's cores idle.
struct JpegWrite {
  IWICImagingFactory* wic = nullptr;
  IWICBitmap* bitmap = nullptr;  // owned until the write is finished
  std::wstring target;
  size_t position = 0;  // the page's position, from 1
  HANDLE thread = nullptr;
  bool ok = false;
};

// How many pages may be being written while the next one is drawn.
constexpr size_t kJpegWritesAtOnce = 3;

DWORD WINAPI WriteJpegOnThread(void* param) {
  JpegWrite& write = *static_cast<JpegWrite*>(param);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  write.ok = WriteJpegFile(write.wic, write.bitmap, write.target);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

// Starts the write; where no thread can be had it is done here and now.
void StartJpegWrite(JpegWrite& write) {
  write.thread = CreateThread(nullptr, 0, WriteJpegOnThread, &write, 0, nullptr);
  if (!write.thread) WriteJpegOnThread(&write);
}

// Waits for the write (nothing when none was started), releases its picture and leaves the slot
// free; false when the write failed.
bool FinishJpegWrite(JpegWrite& write) {
  if (write.thread) {
    WaitForSingleObject(write.thread, INFINITE);
    CloseHandle(write.thread);
  }
  const bool ok = !write.bitmap || write.ok;
  if (write.bitmap) write.bitmap->Release();
  write = JpegWrite{};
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

  ExportPages drawn;  // the copy deleted on every way out
  std::wstring error;
  if (!BeginExportPages(drawn, job, error)) {
    job.error = error;
    return;
  }
  std::array<JpegWrite, kJpegWritesAtOnce> writes;
  size_t failed = 0;  // the first page that could not be written, from 1
  size_t copyFailed = 0;  // the page whose flattened copy could not be made (`error` tells why)
  auto finish = [&](JpegWrite& write) {
    const size_t position = write.position;
    if (!FinishJpegWrite(write) && (failed == 0 || position < failed)) failed = position;
  };
  for (size_t i = 0; i < count && failed == 0; ++i) {
    const PageItem& page = job.pages.at(i);
    std::wstring target = count == 1 ? single : MakeNumberedPath(folder, job.baseName, i + 1, count, L".jpg");
    const Source* source = FindSourceIn(job.sources, page.sourceId);
    if (MayCopyPhotoPage(page, source, job.settings, job.marks) && IsPlainJpegPhoto(wic.factory, *source) &&
        WriteSourceFile(*source, target))
      continue;
    IWICBitmap* bitmap = wic.factory ? RenderPageImage(drawn, i, error) : nullptr;
    if (!bitmap) {
      failed = i + 1;
      if (!error.empty()) copyFailed = failed;
      break;
    }
    if ((i + 1) % kExportPagesPerOpen == 0) ReleaseFileDoc();  // what PDFium kept of the pages drawn goes
    JpegWrite& slot = writes[i % kJpegWritesAtOnce];
    finish(slot);
    slot.wic = wic.factory;
    slot.bitmap = bitmap;
    slot.target = std::move(target);
    slot.position = i + 1;
    StartJpegWrite(slot);
  }
  for (JpegWrite& write : writes) finish(write);
  if (failed != 0) {
    job.error = failed == copyFailed ? error : PageFailed(failed);
    return;
  }
  EndExportPages(drawn);
  job.count = static_cast<int32_t>(count);
  job.outputPath = count == 1 ? single : folder;
  job.ok = true;
}
