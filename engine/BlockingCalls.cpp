// Blocking operations built on OnWorker: renders, text and sizes of pages for the threads that
// may not call PDFium themselves.
#include <algorithm>
#include <optional>

#include "engine/OnWorker.h"
#include "engine/OpenFiles.h"
#include "engine/PageServices.h"

namespace {

// Runs fn with the worker's document of the source: its open document when the worker has one,
// else a temporary one loaded from the source and closed afterwards. Returns T{} when the
// temporary document cannot be loaded.
template <typename T, typename Fn>
T WithSourceDoc(const Source& source, Fn fn) {
  auto open = gOpenDocs.find(source.id);
  if (open != gOpenDocs.end()) return fn(open->second);
  WorkerDoc temp;
  temp.path = source.path;
  temp.bytes = source.bytes;
  temp.isImage = source.isImage;
  if (!source.isImage) {
    std::optional<std::string> password;
    if (!source.password.empty()) password = source.password;
    if (!LoadDocument(temp, source.path, password).empty()) {
      CloseWorkerDoc(temp);
      return T{};
    }
  }
  try {
    T value = fn(temp);
    CloseWorkerDoc(temp);
    return value;
  } catch (...) {
    CloseWorkerDoc(temp);
    throw;
  }
}

}  // namespace

IWICBitmap* RenderFileSync(const std::wstring& path, int32_t pageIndex, uint32_t maxSide, uint32_t width) {
  return OnWorker<IWICBitmap*>([&]() -> IWICBitmap* {
    FPDF_DOCUMENT document = GetFileDoc(path);
    if (!document) return nullptr;
    FPDF_PAGE page = gPdf.FPDF_LoadPage(document, pageIndex);
    if (!page) return nullptr;
    gPdf.FPDFPage_Flatten(page, 1);  // annotations and form widgets become page content
    gPdf.FPDF_ClosePage(page);
    return RenderPdfPage(document, pageIndex, maxSide, width, nullptr);
  });
}

IWICBitmap* RenderSourceSync(const Source& source, int32_t pageIndex, uint32_t maxSide) {
  return OnWorker<IWICBitmap*>([&]() {
    return WithSourceDoc<IWICBitmap*>(source, [&](WorkerDoc& doc) { return RenderDocPage(doc, pageIndex, maxSide); });
  });
}

std::wstring PageTextSync(const std::wstring& path, int32_t pageIndex) {
  return OnWorker<std::wstring>([&]() {
    std::wstring text;
    WorkerDoc view;
    view.document = GetFileDoc(path);
    if (!view.document) return text;
    std::vector<TextChar> chars;
    ReadPageChars(view, pageIndex, chars);
    view.document = nullptr;  // the cache keeps it
    for (const TextChar& c : chars) text.push_back(c.ch);
    return text;
  });
}

std::vector<TextChar> PageCharsSync(const Source& source, int32_t pageIndex) {
  return OnWorker<std::vector<TextChar>>([&]() {
    return WithSourceDoc<std::vector<TextChar>>(source, [&](WorkerDoc& doc) {
      std::vector<TextChar> chars;
      ReadPageChars(doc, pageIndex, chars);
      if (!HasVisibleText(chars)) chars = GetOcrCharsCached(source.id, doc, pageIndex);
      return chars;
    });
  });
}

bool PageSizeSync(const std::wstring& path, int32_t pageIndex, double& width, double& height) {
  std::pair<double, double> size = OnWorker<std::pair<double, double>>([&]() {
    FPDF_DOCUMENT document = GetFileDoc(path);
    FS_SIZEF pageSize{};
    if (!document || !gPdf.FPDF_GetPageSizeByIndexF(document, pageIndex, &pageSize))
      return std::pair<double, double>(0.0, 0.0);
    return std::pair<double, double>(pageSize.width, pageSize.height);
  });
  width = size.first;
  height = size.second;
  return width > 0 && height > 0;
}

void ReleaseFileDoc() {
  OnWorker<int32_t>([]() {
    ReleaseFileDocNow();
    return 1;
  });
}

int32_t DetectContentBox(const Source& source, int32_t pageIndex, FloatRect& box, int32_t* count) {
  if (count) *count = 0;
  IWICBitmap* bitmap = RenderSourceSync(source, pageIndex, 1200);
  if (!bitmap) return -1;
  UINT w = 0, h = 0;
  bitmap->GetSize(&w, &h);
  WICRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
  IWICBitmapLock* lock = nullptr;
  UINT stride = 0, size = 0;
  BYTE* data = nullptr;
  if (FAILED(bitmap->Lock(&all, WICBitmapLockRead, &lock)) || FAILED(lock->GetStride(&stride)) ||
      FAILED(lock->GetDataPointer(&size, &data)) || !data) {
    if (lock) lock->Release();
    bitmap->Release();
    return -1;
  }
  int64_t minRow = -1, maxRow = -1, minCol = -1, maxCol = -1, found = 0;
  for (UINT y = 0; y < h; ++y) {
    const BYTE* row = data + static_cast<size_t>(y) * stride;
    for (UINT x = 0; x < w; ++x) {
      const BYTE* p = row + x * 4;
      if (p[0] >= 235 && p[1] >= 235 && p[2] >= 235) continue;
      ++found;
      if (minRow < 0 || y < minRow) minRow = y;
      if (maxRow < 0 || y > maxRow) maxRow = y;
      if (minCol < 0 || x < minCol) minCol = x;
      if (maxCol < 0 || x > maxCol) maxCol = x;
    }
  }
  lock->Release();
  bitmap->Release();
  if (count) *count = static_cast<int32_t>(std::min<int64_t>(found, INT32_MAX));
  if (found == 0 || w == 0 || h == 0) return 0;
  box.x0 = std::max(static_cast<float>(minCol) / w - 0.012f, 0.0f);
  box.y0 = std::max(static_cast<float>(minRow) / h - 0.012f, 0.0f);
  box.x1 = std::min(static_cast<float>(maxCol + 1) / w + 0.012f, 1.0f);
  box.y1 = std::min(static_cast<float>(maxRow + 1) / h + 0.012f, 1.0f);
  return 1;
}

void PostOpenBytes(SharedBytes& bytes, const std::wstring& path, const std::wstring& name, int32_t opId) {
  OpenRequest request;
  request.paths.push_back(path);
  request.bytes = std::move(bytes);
  bytes.reset();
  request.name = name;
  request.opId = opId;
  PostOpenRequest(std::move(request));
}
