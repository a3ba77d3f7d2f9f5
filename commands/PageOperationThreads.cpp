// The threads of the background page operations: crop and trim, layout on A4 sheets, and the
// blank-page scan. Each works on its own copies, reaches PDFium only through the worker's
// blocking calls, and ends by posting exactly one result under its operation id.
#include <objbase.h>

#include <exception>

#include "commands/PageOperations.h"
#include "engine/InkScan.h"
#include "engine/OwnThread.h"
#include "engine/OnWorker.h"
#include "engine/WorkerMessages.h"
#include "output/CropInMemory.h"
#include "output/OutputFiles.h"
#include "output/SheetLayout.h"

namespace {

// Gives the thread COM for as long as its body runs, which the WIC bitmaps need. Each worker
// declares it first, so it is destroyed after the other locals.
struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// The result carries no source, which is how ApplyPageJobResult tells a failed crop or layout from
// a finished one.
void PostFailure(int32_t opId, const std::wstring& error, const wchar_t* fallback) {
  auto result = std::make_unique<LoadResult>();
  result->opId = opId;
  result->messages.push_back(error.empty() ? std::wstring(fallback) : error);
  PostLoadResult(std::move(result));
}

template <typename Input>
bool StartDetached(std::unique_ptr<Input> in, void (*body)(Input&)) {
  // A lambda that owns a unique_ptr cannot be copied, as a std::function would require; the
  // shared_ptr makes it copyable. It also keeps the input alive while the body works on a
  // reference to it.
  return RunOnOwnThread([held = std::shared_ptr<Input>(std::move(in)), body]() { body(*held); });
}

// Trim: keeps the pages that have a margin worth cutting, with their boxes.
void FindTrimBoxes(CropThreadInput& in) {
  std::vector<PageItem> pages;
  std::vector<int32_t> ids;
  std::vector<FloatRect> boxes;
  for (size_t i = 0; i < in.pages.size(); ++i) {
    const Source* source = FindSourceIn(in.sources, in.pages[i].sourceId);
    if (!source || source->blank) continue;
    FloatRect box;
    if (DetectContentBox(*source, in.pages[i].pageIndex, box) != 1 || !TrimBoxWorthCutting(box)) continue;
    pages.push_back(in.pages[i]);
    // Relies on pageIds and pages running in parallel when the thread starts. All three lists are
    // then replaced together, because ApplyCrop pairs ids, boxes and cropped pages by index.
    ids.push_back(in.op->pageIds[i]);
    boxes.push_back(box);
  }
  in.pages = std::move(pages);
  in.op->pageIds = std::move(ids);
  in.op->boxes = std::move(boxes);
}

bool IsBlankPage(const BlankThreadInput& in, const PageItem& page) {
  // A watermark rules out every page and a mark its own page, even an inserted blank one, before
  // any time is spent on rendering.
  if (in.watermark || in.markedPages.count(page.id)) return false;
  const Source* source = FindSourceIn(in.sources, page.sourceId);
  if (!source) return false;
  if (source->blank) return true;
  IWICBitmap* bitmap = RenderSourceSync(*source, page.pageIndex, 1200);
  // A page that cannot be found, rendered or read counts as not blank, so a failure never leads to
  // a deletion.
  if (!bitmap) return false;
  InkScan scan;
  bool read = ScanBitmapInk(bitmap, scan);
  bitmap->Release();
  return read && IsBlankByInk(scan);
}

}  // namespace

bool TrimBoxWorthCutting(const FloatRect& box) {
  // The box is in fractions of the page, so this is the share of the area that stays. A box of
  // 0.98 x 0.98 keeps 0.9604 and is cut; 0.99 x 0.99 keeps 0.9801 and is left alone.
  return (box.y1 - box.y0) * (box.x1 - box.x0) <= 0.97f;
}

void CropWorker(CropThreadInput& in) {
  ComApartment com;
  std::wstring error;
  SharedBytes bytes;
  try {
    if (in.op->trim) FindTrimBoxes(in);
    if (in.pages.empty()) {
      error = L"-";
    } else {
      CropPagesToMemory(in.sources, in.pages, in.op->boxes, in.formValues, bytes, error);
    }
  } catch (const std::exception&) {
    // Drops bytes that may have been filled before the throw. The empty error makes PostFailure
    // use its fallback text. A result must be posted even now, since gBusy is cleared only when
    // one arrives.
    bytes.reset();
    error.clear();
  }
  // Looked up after trimming, so it is the first page that is really cropped. Its source lends the
  // new file its path and name.
  const Source* first = in.pages.empty() ? nullptr : FindSourceIn(in.sources, in.pages.front().sourceId);
  if (bytes && first) {
    PostOpenBytes(bytes, first->path, first->displayName, in.opId);
  } else {
    PostFailure(in.opId, error, L"裁剪时出了问题。");
  }
}

void LayoutWorker(LayoutThreadInput& in) {
  ComApartment com;
  std::wstring error;
  SharedBytes bytes;
  try {
    LayoutPagesToMemory(in.sources, in.pages, in.marks, in.formValues, in.mode, bytes, error);
  } catch (const std::exception&) {
    bytes.reset();
    error.clear();
  }
  if (bytes) {
    PostOpenBytes(bytes, GetTempFolder() + L"\\" + in.baseName + L".pdf", in.baseName, in.opId);
  } else {
    PostFailure(in.opId, error, L"排版时出了问题。");
  }
}

void BlankPageWorker(BlankThreadInput& in) {
  ComApartment com;
  auto result = std::make_unique<LoadResult>();
  result->opId = in.opId;
  try {
    for (const PageItem& page : in.pages)
      if (IsBlankPage(in, page)) result->pageIds.push_back(page.id);
  } catch (const std::exception&) {
    result->pageIds.clear();  // nothing is removed on a doubt
  }
  // Posted even with no ids in it: the window waits for this result, and ApplyBlankScan turns an
  // empty list into the message that nothing was found.
  PostLoadResult(std::move(result));
}

// The input moves into the thread's lambda, so the caller's pointer is empty after the call,
// whatever is returned.
bool StartCropThread(std::unique_ptr<CropThreadInput> in) { return StartDetached(std::move(in), CropWorker); }
bool StartLayoutThread(std::unique_ptr<LayoutThreadInput> in) { return StartDetached(std::move(in), LayoutWorker); }
bool StartBlankThread(std::unique_ptr<BlankThreadInput> in) { return StartDetached(std::move(in), BlankPageWorker); }
