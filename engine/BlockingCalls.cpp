// Blocking operations built on OnWorker: renders, text and sizes of pages for the threads that
// may not call PDFium themselves.
#include <algorithm>
#include <optional>

#include "engine/InkScan.h"
#include "engine/OcrSourcePage.h"
#include "engine/OnWorker.h"
#include "engine/OpenFiles.h"
#include "engine/PageServices.h"
#include "engine/StoredMarkupReader.h"
#include "engine/guards/Bounds.h"

namespace {

// Runs fn with a temporary document loaded from the source and closed afterwards. Returns T{}
// when it cannot be loaded.
template <typename T, typename Fn>
T WithLoadedDoc(const Source& source, Fn fn) {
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

// Runs fn with the worker's document of the source: its open document when the worker has one,
// else a temporary one loaded from the source and closed afterwards. Returns T{} when the
// temporary document cannot be loaded.
template <typename T, typename Fn>
T WithSourceDoc(const Source& source, Fn fn) {
  auto open = gOpenDocs.find(source.id);
  if (open != gOpenDocs.end()) return fn(open->second);
  return WithLoadedDoc<T>(source, fn);
}

// Whether flattening the page could draw nothing into it: it has no annotations, or only links
// without an appearance of their own, which PDFium draws neither on the page nor when it flattens
// it (a manual's pages carry dozens of such links). Anything else is left to the flattening.
bool NothingToFlatten(FPDF_PAGE page) {
  const int count = gPdf.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, i);
    if (!annot) return false;
    const bool bareLink = gPdf.FPDFAnnot_GetSubtype(annot) == kAnnotLink && !gPdf.FPDFAnnot_HasKey(annot, "AP");
    gPdf.FPDFPage_CloseAnnot(annot);
    if (!bareLink) return false;
  }
  return true;
}

// The export's own reading of an open source: PDFium reads the same bytes the open document
// reads (with the streams the open look blanked), but a document of its own, so drawing pages for
// an export neither changes the window's document nor leaves in it what PDFium keeps of every page
// it drew. It is read again after kExportPagesPerOpen pages, as the flattened copy is.
struct StraightDoc {
  int32_t sourceId = 0;
  SharedBytes read;  // what the document was loaded from, held while it is open
  FPDF_DOCUMENT document = nullptr;
  int pagesDrawn = 0;
};
StraightDoc gStraightDoc;

void ReleaseStraightDocNow() {
  if (gStraightDoc.document) gPdf.FPDF_CloseDocument(gStraightDoc.document);
  gStraightDoc = StraightDoc{};
}

// The open document of the source when its pages may be drawn straight: it is a PDF, the look at
// the rest of its file has answered, and it has no form (whose fields a save fills and draws anew).
WorkerDoc* StraightSource(int32_t sourceId) {
  auto open = gOpenDocs.find(sourceId);
  if (open == gOpenDocs.end()) return nullptr;
  WorkerDoc& doc = open->second;
  if (doc.isImage || !doc.document || !doc.bytes || doc.laterCheck || doc.formShownOnly ||
      gPdf.FPDF_GetFormType(doc.document) != 0)
    return nullptr;
  return &doc;
}

// The export's document of the source, loaded on first use; null when it cannot be.
FPDF_DOCUMENT StraightDocument(int32_t sourceId) {
  WorkerDoc* open = StraightSource(sourceId);
  SharedBytes read = !open ? nullptr : open->readBytes ? open->readBytes : open->bytes;
  if (gStraightDoc.document && gStraightDoc.sourceId == sourceId && gStraightDoc.read == read)
    return gStraightDoc.document;
  ReleaseStraightDocNow();
  if (!read) return nullptr;
  FPDF_DOCUMENT document = gPdf.FPDF_LoadMemDocument64(read->data(), read->size(),
                                                       open->password.empty() ? nullptr : open->password.c_str());
  if (!document) return nullptr;
  gStraightDoc.sourceId = sourceId;
  gStraightDoc.read = std::move(read);
  gStraightDoc.document = document;
  return document;
}

// Whether the page is one the open look drew blank or in part, which the flattened copy handles.
bool PageLeftOutInPart(const WorkerDoc& doc, int32_t pageIndex) {
  for (const std::vector<int32_t>* pages : {&doc.oversizedPages, &doc.partsLeftOutPages})
    if (std::find(pages->begin(), pages->end(), pageIndex) != pages->end()) return true;
  return false;
}

// Whether the page draws exactly as its flattened copy does without being flattened: its
// annotations are links without an appearance (NothingToFlatten), none of them holding a stored
// mark of the program's (which the copy leaves out).
bool DrawsAsItsCopy(FPDF_PAGE page) {
  if (!NothingToFlatten(page)) return false;
  const int count = gPdf.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, i);
    if (!annot) return false;
    const bool stored = gPdf.FPDFAnnot_HasKey(annot, "TessaroData");
    gPdf.FPDFPage_CloseAnnot(annot);
    if (stored) return false;
  }
  return true;
}

// The size in points of a page of the document `documentOf` gives on the worker; false (and 0 × 0)
// when there is no such document or page.
template <typename DocumentOf>
bool PageSizeOn(const DocumentOf& documentOf, int32_t pageIndex, double& width, double& height) {
  const std::pair<double, double> size = OnWorker<std::pair<double, double>>([&]() {
    FPDF_DOCUMENT document = documentOf();
    FS_SIZEF pageSize{};
    if (!document || !gPdf.FPDF_GetPageSizeByIndexF(document, pageIndex, &pageSize))
      return std::pair<double, double>(0.0, 0.0);
    return std::pair<double, double>(pageSize.width, pageSize.height);
  });
  width = size.first;
  height = size.second;
  return width > 0 && height > 0;
}

}  // namespace

bool SourceDrawsStraightSync(int32_t sourceId) {
  return OnWorker<bool>([&]() { return StraightSource(sourceId) != nullptr; });
}

bool StraightPageSizeSync(int32_t sourceId, int32_t pageIndex, double& width, double& height) {
  return PageSizeOn([&] { return StraightDocument(sourceId); }, pageIndex, width, height);
}

IWICBitmap* RenderStraightSync(int32_t sourceId, int32_t pageIndex, uint32_t maxSide, uint32_t width) {
  return OnWorker<IWICBitmap*>([&]() -> IWICBitmap* {
    FPDF_DOCUMENT document = StraightDocument(sourceId);
    const WorkerDoc* open = StraightSource(sourceId);
    if (!document || !open || PageLeftOutInPart(*open, pageIndex)) return nullptr;
    FPDF_PAGE page = gPdf.FPDF_LoadPage(document, pageIndex);
    if (!page) return nullptr;
    if (!DrawsAsItsCopy(page)) {
      gPdf.FPDF_ClosePage(page);
      return nullptr;
    }
    IWICBitmap* bitmap = RenderPdfPage(document, pageIndex, maxSide, width, nullptr, page);
    if (++gStraightDoc.pagesDrawn >= kExportPagesPerOpen) ReleaseStraightDocNow();  // what PDFium kept goes
    return bitmap;
  });
}

void ReleaseStraightDoc() {
  OnWorker<int32_t>([]() {
    ReleaseStraightDocNow();
    return 1;
  });
}

IWICBitmap* RenderFileSync(const std::wstring& path, int32_t pageIndex, uint32_t maxSide, uint32_t width) {
  return OnWorker<IWICBitmap*>([&]() -> IWICBitmap* {
    FPDF_DOCUMENT document = GetFileDoc(path);
    if (!document) return nullptr;
    FPDF_PAGE page = gPdf.FPDF_LoadPage(document, pageIndex);
    if (!page) return nullptr;
    // Annotations and form widgets become page content. A page with none to flatten is drawn as it
    // was loaded: loading a page reads its whole content, the better part of drawing a page of
    // text. A flattened page is loaded again to read its new content.
    if (!NothingToFlatten(page) && gPdf.FPDFPage_Flatten(page, kFlattenForPrint) != kFlattenNothingToDo) {
      gPdf.FPDF_ClosePage(page);
      page = nullptr;
    }
    return RenderPdfPage(document, pageIndex, maxSide, width, nullptr, page);
  });
}

IWICBitmap* RenderSourceSync(const Source& source, int32_t pageIndex, uint32_t maxSide) {
  return OnWorker<IWICBitmap*>([&]() {
    return WithSourceDoc<IWICBitmap*>(source, [&](WorkerDoc& doc) { return RenderDocPage(doc, pageIndex, maxSide); });
  });
}

IWICBitmap* RenderSourceUnmarkedSync(const Source& source, int32_t pageIndex, uint32_t maxSide) {
  return OnWorker<IWICBitmap*>([&]() {
    bool open = gOpenDocs.count(source.id) != 0;
    return WithSourceDoc<IWICBitmap*>(source, [&](WorkerDoc& doc) {
      if (!open && doc.document) {
        std::vector<StoredMarkup> dropped;
        ImportStoredMarkups(doc, gPdf.FPDF_GetPageCount(doc.document), dropped, source.password);
      }
      return RenderDocPage(doc, pageIndex, maxSide);
    });
  });
}

std::optional<std::vector<bool>> ShownAnnotationsSync(const Source& source, int32_t pageIndex) {
  using Answer = std::optional<std::vector<bool>>;
  return OnWorker<Answer>([&]() {
    return WithLoadedDoc<Answer>(source, [&](WorkerDoc& doc) -> Answer {
      if (!doc.document) return std::nullopt;
      FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, pageIndex);
      if (!page) return std::nullopt;
      std::vector<bool> shown;
      const int count = gPdf.FPDFPage_GetAnnotCount(page);
      for (int i = 0; i < count; ++i) {
        FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, i);
        shown.push_back(annot != nullptr);
        if (annot) gPdf.FPDFPage_CloseAnnot(annot);
      }
      gPdf.FPDF_ClosePage(page);
      return shown;
    });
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

bool OcrSourcePageSync(const Source& source, int32_t pageIndex, std::vector<OcrLineOut>& lines) {
  std::vector<OcrLineOut> found;
  int32_t recognised = OnWorker<int32_t>([&]() {
    return WithSourceDoc<int32_t>(source, [&](WorkerDoc& doc) -> int32_t {
      std::vector<TextChar> chars;
      ReadPageChars(doc, pageIndex, chars);
      if (HasVisibleText(chars)) return 0;  // the page has text of its own
      if (!TextRecognitionAvailable()) return 0;  // spares the render
      IWICBitmap* bitmap = RenderDocPage(doc, pageIndex, 2400);
      if (!bitmap) return 0;
      bool ok = RecognizeText(bitmap, found);
      bitmap->Release();
      return ok && !found.empty() ? 1 : 0;
    });
  });
  if (recognised != 1) return false;
  lines = std::move(found);
  return true;
}

bool PageSizeSync(const std::wstring& path, int32_t pageIndex, double& width, double& height) {
  return PageSizeOn([&] { return GetFileDoc(path); }, pageIndex, width, height);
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
  InkScan scan;
  bool read = ScanBitmapInk(bitmap, scan);
  bitmap->Release();
  if (!read) return -1;
  if (count) *count = static_cast<int32_t>(std::min<int64_t>(scan.count, INT32_MAX));
  return InkBox(scan, box) ? 1 : 0;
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
