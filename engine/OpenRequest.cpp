// Serving an open request on the worker: every path read whole, opened from memory, measured,
// registered under a new source id, and one LoadResult posted back.
#include <algorithm>
#include <optional>

#include "engine/EarlyLook.h"
#include "engine/FileHelpers.h"
#include "engine/guards/FormSize.h"
#include "engine/ImageDecode.h"
#include "engine/OfficeConversion.h"
#include "engine/OpenFiles.h"
#include "engine/PageServices.h"
#include "engine/MarksReadAfterOpen.h"
#include "engine/StoredMarkupReader.h"
#include "engine/guards/StreamLimits.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"
#include "engine/WorkerStop.h"

namespace {

constexpr float kUnknownAspect = 0.7071f;

// The sizes of the document's first `count` pages, after those measured already. False when the
// program is ending.
bool MeasurePages(const WorkerDoc& doc, int32_t count, std::vector<float>& aspects,
                  std::vector<std::pair<float, float>>& sizes) {
  for (int32_t i = static_cast<int32_t>(sizes.size()); i < count; ++i) {
    if (WorkerStopping()) return false;  // the pages are not wanted
    FS_SIZEF size{};
    if (!gPdf.FPDF_GetPageSizeByIndexF(doc.document, i, &size)) size = FS_SIZEF{0, 0};
    aspects.push_back(size.height > 0 ? size.width / size.height : kUnknownAspect);
    sizes.emplace_back(size.width, size.height);
  }
  return true;
}

// What one path contributes to the result.
struct OpenedInput {
  Source source;
  WorkerDoc doc;
  std::vector<StoredMarkup> marks;
  std::vector<float> aspects;
  std::vector<std::pair<float, float>> sizes;
  std::vector<OutlineItem> outline;
  std::shared_ptr<StoredMarkLook> markLook;  // set when the marks after the first page follow
  ~OpenedInput() { CloseWorkerDoc(doc); }  // nothing left open unless it was registered
};

// Opens one path. Returns true when the input is ready to register; otherwise the result got its
// message or password entry.
bool OpenInput(const OpenRequest& request, const std::wstring& path, OpenedInput& in, LoadResult& result) {
  in.source.path = path;
  in.source.displayName = request.bytes ? request.name : GetFileStem(path);
  in.doc.path = path;
  const std::wstring& name = in.source.displayName;
  if (request.bytes || IsPdfPath(path)) {
    in.doc.bytes = request.bytes;
    std::optional<std::string> password;
    auto given = request.passwords.find(path);
    if (given != request.passwords.end()) password = given->second;
    in.doc.name = name;
    // The file a start opens was looked at while the window was made.
    // PDFium opens the file while its first page is still looked at, once its object streams and
    // metadata have been.
    auto openAhead = [](const ByteVector& bytes) {
      if (!gPdf.FPDF_LoadMemDocument64) return AheadDocument();
      return AheadDocument(gPdf.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr));
    };
    std::unique_ptr<EarlyLook> early = !request.bytes && !password ? TakeEarlyLook(path, openAhead) : nullptr;
    std::string code = LoadDocument(in.doc, path, password, true, true, early.get());
    if (code == kLoadPassword || code == kLoadWrong) {
      result.needPassword.push_back(path);
      result.wrongPassword.push_back(code == kLoadWrong);
      result.passwordAfter.push_back(static_cast<int32_t>(result.sources.size()));
      return false;
    }
    if (code == kLoadRead) {
      result.messages.push_back(MessageCannotRead(name));
      return false;
    }
    if (!code.empty()) {
      result.messages.push_back(MessageBadPdf(name));
      return false;
    }
    in.source.password = password.value_or(std::string());
    int count = gPdf.FPDF_GetPageCount(in.doc.document);
    in.source.pageCount = count > 0 ? count : 0;
    // The look for stored marks runs beside the measuring of the pages, and only the first page's
    // marks are waited for.
    if (request.marksMayFollow && in.source.pageCount > 1)
      in.markLook = StartStoredMarkLook(in.doc.readBytes ? in.doc.readBytes : in.doc.bytes, in.source.password,
                                        in.source.pageCount,
                                        KnownMarkPages(in.doc, in.source.pageCount), in.doc.laterCheck);
    if (in.source.pageCount == 0) {
      result.messages.push_back(MessageNoPages(name));
      return false;
    }
    // A file the user opens shows its first page before the sizes of the others are measured and
    // its outline is read (MeasureLaterPages): till then every page takes the first page's size.
    in.doc.pagesLater = request.marksMayFollow && in.source.pageCount > 1;
    if (!MeasurePages(in.doc, in.doc.pagesLater ? 1 : in.source.pageCount, in.aspects, in.sizes)) return false;
    in.aspects.resize(static_cast<size_t>(in.source.pageCount), in.aspects.front());
    in.sizes.resize(static_cast<size_t>(in.source.pageCount), in.sizes.front());
    if (!in.doc.pagesLater) in.source.outlineCut = ReadOutline(in.doc.document, nullptr, 0, in.outline);
    if (!in.doc.oversizedPages.empty())
      result.notices.push_back(MessageOversizedPages(name, in.doc.oversizedPages.size()));
    if (!in.doc.partsLeftOutPages.empty())
      result.notices.push_back(MessagePartsLeftOut(name, in.doc.partsLeftOutPages.size()));
    if (in.doc.nulledObjects > 0) result.notices.push_back(MessageObjectsLeftOut(name));
    if (in.doc.objectsWeighed) {
      in.source.weighedBytes = in.doc.bytes;
      in.source.heavyObjects = in.doc.nulledObjects > 0;
    }
    // While the rest of the file is looked at, the form is counted too (SettleLaterCheck).
    if (!in.doc.laterCheck && gPdf.FPDF_GetFormType(in.doc.document) != 0 && FormTooLarge(in.doc)) {
      // Before the marks are taken out of the document PDFium reads.
      const bool shown = ShowFormWithoutFieldList(in.doc);
      result.notices.push_back(shown ? MessageFormTooLarge(name) : MessageFormNotShown(name));
    }
    if (in.markLook) {
      ImportStoredMarkupsOfPage(in.doc, 0, in.marks);
      in.doc.firstPageMarksTaken = true;
    } else {
      // What needs more of the file than its first page waits for the look at the rest of it.
      for (std::wstring& notice : SettleLaterCheck(in.doc).notices) result.notices.push_back(std::move(notice));
      ImportStoredMarkups(in.doc, in.source.pageCount, in.marks, in.source.password);
    }
    return true;
  }
  auto bytes = std::make_shared<ByteVector>();
  uint32_t width = 0, height = 0;
  bool plainJpeg = false;
  IWICBitmapSource* decoded = nullptr;
  bool tooLarge = false;
  if (ReadFileBytes(path, *bytes)) {
    in.doc.bytes = bytes;
    decoded = DecodeImage(gWorkerWic, path, width, height, plainJpeg, bytes.get(), 0, &tooLarge);
  }
  if (decoded) decoded->Release();  // only the size is kept
  if (!decoded || width == 0 || height == 0) {
    result.messages.push_back(tooLarge ? MessageImageTooLarge(name) : MessageBadImage(name));
    return false;
  }
  in.doc.isImage = true;
  in.source.isImage = true;
  in.source.pageCount = 1;
  float widthPt = 0, heightPt = 0;
  ImagePageSize(width, height, widthPt, heightPt);
  in.aspects.push_back(static_cast<float>(width) / static_cast<float>(height));
  in.sizes.emplace_back(widthPt, heightPt);
  return true;
}

void Register(OpenedInput& in, LoadResult& result) {
  int32_t id = TakeSourceId();
  in.source.id = id;
  in.source.bytes = in.doc.bytes;
  result.sources.push_back(in.source);
  result.marks.push_back(std::move(in.marks));
  result.aspects.push_back(std::move(in.aspects));
  result.sizes.push_back(std::move(in.sizes));
  result.outlines.push_back(std::move(in.outline));
  gOpenDocs[id] = std::move(in.doc);
  in.doc = WorkerDoc();
  if (in.markLook) {
    result.marksFollow.push_back(id);
    AwaitStoredMarks(id, std::move(in.markLook));
  }
  if (gOpenDocs[id].pagesLater) result.pagesFollow.push_back(id);
}

// Keeps the parallel lists at n entries after a failure part-way through registering.
void TrimParallelLists(LoadResult& result, size_t n) {
  if (result.sources.size() > n) {
    for (size_t i = n; i < result.sources.size(); ++i) {
      auto doc = gOpenDocs.find(result.sources[i].id);
      if (doc != gOpenDocs.end()) {
        DestroyWorkerDoc(doc->second);
        gOpenDocs.erase(doc);
      }
    }
    result.sources.resize(n);
  }
  if (result.marks.size() > n) result.marks.resize(n);
  if (result.aspects.size() > n) result.aspects.resize(n);
  if (result.sizes.size() > n) result.sizes.resize(n);
  if (result.outlines.size() > n) result.outlines.resize(n);
}

std::unique_ptr<LoadResult> StartResult(const OpenRequest& request) {
  auto result = std::make_unique<LoadResult>();
  result->insertAt = request.insertAt;
  result->reloadAfterSave = request.reloadAfterSave;
  result->opId = request.opId;
  result->passwordSlot = request.passwordSlot;
  result->messages = request.messages;
  return result;
}

}  // namespace

std::wstring NameForMessage(const std::wstring& name) {
  constexpr size_t kHead = 20, kTail = 12;
  if (name.size() <= kHead + kTail + 10) return name;
  size_t head = kHead, tail = name.size() - kTail;
  if (IS_HIGH_SURROGATE(name[head - 1])) --head;  // never between the halves of a pair
  if (IS_LOW_SURROGATE(name[tail])) ++tail;
  return name.substr(0, head) + L"…" + name.substr(tail);
}

std::wstring MessageCannotRead(const std::wstring& name) { return L"「" + NameForMessage(name) + L"」读不出来。"; }
std::wstring MessageBadPdf(const std::wstring& name) {
  return L"「" + NameForMessage(name) + L"」不是能打开的 PDF，可能已经损坏。";
}
std::wstring MessageNoPages(const std::wstring& name) { return L"「" + NameForMessage(name) + L"」里一页都没有。"; }
std::wstring MessageBadImage(const std::wstring& name) { return L"「" + NameForMessage(name) + L"」这张图片打不开。"; }
std::wstring MessageImageTooLarge(const std::wstring& name) {
  return L"「" + NameForMessage(name) + L"」这张图片太大，打不开。";
}
std::wstring MessageOversizedPages(const std::wstring& name, size_t pages) {
  return L"「" + name + L"」有 " + std::to_wstring(pages) + L" 页太大，在这里画不出来，显示为空白。";
}
std::wstring MessagePartsLeftOut(const std::wstring& name, size_t pages) {
  return L"「" + name + L"」有 " + std::to_wstring(pages) + L" 页上的图片或别的部分太大，在这里画不出来，已经略去。";
}
std::wstring MessageObjectsLeftOut(const std::wstring& name) {
  return L"「" + name + L"」里有的部分太大，在这里读不出来，已经略去。";
}
std::wstring MessageFormTooLarge(const std::wstring& name) {
  return L"「" + name + L"」的表格栏数太多，只能看，不能在这里填。";
}
std::wstring MessageFormNotShown(const std::wstring& name) {
  return L"「" + name + L"」的表格栏数太多，在这里画不出来，也不能填。";
}

OpenPathSort SortOpenPaths(const std::vector<std::wstring>& paths) {
  OpenPathSort sort;
  for (const std::wstring& path : paths) {
    bool office = IsOfficePath(path);
    if (!IsPdfPath(path) && !IsImagePath(path) && !office) continue;
    sort.kept.push_back(path);
    sort.hasOffice = sort.hasOffice || office;
  }
  return sort;
}

std::atomic<int> gOpensInFlight{0};

void PostOpenRequest(OpenRequest request) {
  if (request.opId == 0) gOpensInFlight.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.openQueue.push_back(std::move(request));
  }
  gWorkerCond.notify_all();
}

std::unique_ptr<LoadResult> BuildLoadResult(OpenRequest& request,
                                            const std::function<void(const std::wstring&)>& beforeEachPath) {
  std::unique_ptr<LoadResult> result = StartResult(request);
  for (const std::wstring& path : request.paths) {
    if (WorkerStopping()) break;
    size_t before = result->sources.size();
    try {
      if (beforeEachPath) beforeEachPath(path);
      OpenedInput in;
      if (OpenInput(request, path, in, *result)) Register(in, *result);
    } catch (...) {
      // A failure inside one path (out of memory, a library fault) becomes that path's message;
      // the other paths still open.
      TrimParallelLists(*result, before);
      try {
        result->messages.push_back(MessageCannotRead(request.bytes ? request.name : GetFileStem(path)));
      } catch (...) {
      }
    }
  }
  return result;
}

void RunOpenRequest(OpenRequest& request) {
  std::unique_ptr<LoadResult> result;
  try {
    result = BuildLoadResult(request);
  } catch (...) {
    result.reset();
  }
  if (!result) {
    // Even when building the result failed, the window gets an answer, so that it never waits for
    // one that does not come.
    try {
      result = StartResult(request);
      for (const std::wstring& path : request.paths)
        result->messages.push_back(MessageCannotRead(request.bytes ? request.name : GetFileStem(path)));
    } catch (...) {
      result = std::make_unique<LoadResult>();
    }
  }
  // The files are in memory now (sources keep their bytes), so the program's own temporary
  // copies behind them go.
  for (const std::wstring& folder : request.tempFolders) DeleteFolderTree(folder);
  if (!result->pagesFollow.empty()) {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.laterPagesDue = true;
    gWorkerQueues.firstFrameDue = true;
  }
  PostLoadResult(std::move(result));
}

namespace {

// Measures the pages of one file that opened with its later pages left, up to `upTo` pages (at
// most its count), and posts them all once every page is measured. False while some are left.
bool MeasureLaterPagesOf(int32_t id, WorkerDoc& doc, size_t upTo) {
  if (!doc.pagesMeasured) {
    doc.pagesMeasured = std::make_unique<LaterNotices>();
    doc.pagesMeasured->sourceId = id;
    doc.pagesMeasured->pages = true;
  }
  LaterNotices& later = *doc.pagesMeasured;
  bool done = true;
  try {
    const size_t count = doc.document ? static_cast<size_t>(std::max(gPdf.FPDF_GetPageCount(doc.document), 0)) : 0;
    later.aspects.reserve(count);
    later.sizes.reserve(count);
    if (MeasurePages(doc, static_cast<int32_t>(std::min(count, upTo)), later.aspects, later.sizes)) {
      done = later.sizes.size() >= count;
      if (done) later.outlineCut = ReadOutline(doc.document, nullptr, 0, later.outline);
    }
  } catch (...) {
    // What was measured goes; the window keeps the first page's size for the rest.
  }
  if (!done) return false;
  doc.pagesLater = false;
  PostLaterNotices(std::move(doc.pagesMeasured));
  return true;
}

}  // namespace

void MeasureLaterPages(bool whole) {
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    if (!gWorkerQueues.laterPagesDue) return;
    gWorkerQueues.laterPagesDue = false;
  }
  bool left = false;  // a file has pages still to measure after this slice
  for (auto& [id, doc] : gOpenDocs) {
    if (!doc.pagesLater || WorkerStopping()) continue;
    const size_t measured = doc.pagesMeasured ? doc.pagesMeasured->sizes.size() : 0;
    if (!MeasureLaterPagesOf(id, doc, whole ? SIZE_MAX : measured + kLaterPagesSlice)) {
      left = true;
      break;  // one slice a wake: what the window asks for meanwhile goes first
    }
  }
  if (!left) return;
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  gWorkerQueues.laterPagesDue = true;
}
