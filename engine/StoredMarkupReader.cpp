#include "engine/StoredMarkupReader.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "engine/FileHelpers.h"
#include "engine/guards/Bounds.h"
#include "engine/ImageDecode.h"
#include "engine/MarkupRecord.h"
#include "engine/PageServices.h"
#include "engine/PagesWithStoredMarks.h"
#include "engine/WorkerStop.h"

namespace {

// A string longer than maxChars reads as empty, before anything is allocated for it.
template <typename Getter>
std::wstring ReadAnnotString(Getter get, size_t maxChars = SIZE_MAX) {
  unsigned long length = get(nullptr, 0);
  if (length <= 1 || length / 2 - 1 > maxChars) return std::wstring();
  std::wstring buffer(length / 2 + 1, L'\0');
  get(reinterpret_cast<unsigned short*>(buffer.data()), static_cast<unsigned long>((length / 2) * 2 + 2));
  buffer.resize(length / 2 >= 1 ? length / 2 - 1 : 0);
  return buffer;
}

}  // namespace

std::wstring ReadMarkupRecord(FPDF_ANNOTATION annot) {
  return ReadAnnotString([&](unsigned short* b, unsigned long n) {
    return gPdf.FPDFAnnot_GetStringValue(annot, "TessaroData", b, n);
  }, kMaxRecordChars);
}

std::wstring ReadAppearanceState(FPDF_ANNOTATION annot) {
  return ReadAnnotString([&](unsigned short* b, unsigned long n) {
    return gPdf.FPDFAnnot_GetStringValue(annot, "AS", b, n);
  });
}

std::wstring ReadFormFieldValue(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  return ReadAnnotString([&](unsigned short* b, unsigned long n) {
    return gPdf.FPDFAnnot_GetFormFieldValue(form, annot, b, n);
  });
}

namespace {

// The program's temporary folder (local application data + "\Tessaro\temp"), created when missing.
std::wstring TempFolder() {
  std::wstring folder;
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)) && known) folder = known;
  CoTaskMemFree(known);
  folder += L"\\Tessaro\\temp";
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

bool FileHolds(const std::wstring& path, const std::string& bytes) {
  ByteVector held;
  if (!ReadFileBytes(path, held)) return false;
  return held.size() == bytes.size() && std::equal(held.begin(), held.end(), bytes.begin());
}

// Page fractions of a user-space point on the page's 16-per-point grid.
std::pair<float, float> PointToFractions(FPDF_PAGE page, double x, double y, int32_t pw, int32_t ph) {
  int dx = 0, dy = 0;
  gPdf.FPDF_PageToDevice(page, 0, 0, pw, ph, 0, x, y, &dx, &dy);
  return {static_cast<float>(dx) / pw, static_cast<float>(dy) / ph};
}

// False when a highlight has more quadrilaterals than a mark may have rectangles.
bool ReadRects(FPDF_PAGE page, FPDF_ANNOTATION annot, MarkupKind kind, int32_t pw, int32_t ph,
               std::vector<FloatRect>& rects) {
  if (kind == MarkupKind::Highlight) {
    size_t count = gPdf.FPDFAnnot_CountAttachmentPoints(annot);
    if (count > kMaxMarkRects) return false;
    for (size_t i = 0; i < count; ++i) {
      FS_QUADPOINTSF q{};
      if (!gPdf.FPDFAnnot_GetAttachmentPoints(annot, i, &q)) continue;
      float left = std::min({q.x1, q.x2, q.x3, q.x4}), right = std::max({q.x1, q.x2, q.x3, q.x4});
      float bottom = std::min({q.y1, q.y2, q.y3, q.y4}), top = std::max({q.y1, q.y2, q.y3, q.y4});
      rects.push_back(PageRectToFractions(page, left, top, right, bottom, pw, ph));
    }
    return true;
  }
  FS_RECTF r{};
  if (gPdf.FPDFAnnot_GetRect(annot, &r)) rects.push_back(PageRectToFractions(page, r.left, r.top, r.right, r.bottom, pw, ph));
  return true;
}

// One annotation's mark; false when it holds none that can be read.
bool ReadStoredMark(FPDF_PAGE page, FPDF_ANNOTATION annot, int32_t pw, int32_t ph, double height, MarkupObject& out) {
  MarkupRecord record;
  if (!ParseMarkupRecord(ReadMarkupRecord(annot), record)) return false;
  out = MarkupFromRecord(record, height);
  for (const auto& [x, y] : record.points) out.points.push_back(PointToFractions(page, x, y, pw, ph));
  if (!ReadRects(page, annot, out.kind, pw, ph, out.rects)) return false;
  if (out.kind == MarkupKind::ImageStamp) {
    // A picture that is not one, or beyond a stamp's size, stays with its annotation: imported,
    // it would draw nothing and make every later save fail on it.
    std::string bytes = DecodeRecordImage(record.image);
    if (bytes.empty() || !StampPictureDecodes(bytes, gWorkerWic)) return false;
    out.imagePath = TempFolder() + L"\\" + StampImageFileName(bytes);
    StoreStampImage(out.imagePath, bytes);  // a failure leaves the mark without its picture file
  }
  return !out.rects.empty();
}

}  // namespace

std::wstring StampImageFileName(const std::string& bytes) {
  uint64_t hash = 0x14650fb0739d0383ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  wchar_t name[32];
  swprintf(name, 32, L"sig-%016llx.png", static_cast<unsigned long long>(hash));
  return name;
}

bool StoreStampImage(const std::wstring& path, const std::string& bytes) {
  if (FileHolds(path, bytes)) return true;
  wchar_t suffix[64];
  swprintf(suffix, 64, L".%lu.%llu.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
           static_cast<unsigned long long>(GetTickCount64()));
  std::wstring temp = path + suffix;
  bool ok = WriteFileBytes(temp, bytes.data(), bytes.size());
  if (ok) ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    DeleteFileW(temp.c_str());
    return FileHolds(path, bytes);  // another window may have written the same picture meanwhile
  }
  return true;
}

void ImportStoredMarkupsOfPage(WorkerDoc& doc, int32_t p, std::vector<StoredMarkup>& out) {
  FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, p);
  if (!page) return;
  const int count = std::min(gPdf.FPDFPage_GetAnnotCount(page), kMaxPageAnnots);
  if (count > 0) {
    float width = gPdf.FPDF_GetPageWidthF(page), height = gPdf.FPDF_GetPageHeightF(page);
    int32_t pw = PageGridLength(width), ph = PageGridLength(height);
    // A page may list one annotation many times over: it is read at its first entry only, and every
    // entry of it goes when it becomes a mark. For each entry with a record: the first entry of the
    // same annotation (-1 for the others).
    std::vector<int> firstEntry(static_cast<size_t>(count), -1);
    std::vector<char> read(static_cast<size_t>(count), 0);
    AnnotEntriesMet met;
    for (int k = 0; k < count; ++k) {
      FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, k);
      if (!annot) continue;
      if (gPdf.FPDFAnnot_HasKey(annot, "TessaroData")) {
        firstEntry[k] = FirstEntryOf(page, annot, k, met);
        StoredMarkup item;
        item.pageIndex = p;
        if (firstEntry[k] == k && ReadStoredMark(page, annot, pw, ph, height, item.markup)) {
          read[k] = 1;
          out.push_back(std::move(item));
        }
      }
      gPdf.FPDFPage_CloseAnnot(annot);
    }
    // Last to first, so removing one does not shift those still to remove.
    for (int k = count - 1; k >= 0; --k)
      if (firstEntry[k] >= 0 && read[firstEntry[k]]) gPdf.FPDFPage_RemoveAnnot(page, k);
  }
  gPdf.FPDF_ClosePage(page);
}

void ImportStoredMarkups(WorkerDoc& doc, int32_t pageCount, std::vector<StoredMarkup>& out,
                         const std::string& password) {
  if (!doc.document || pageCount <= 0) return;
  // Loading a page parses its content, which on a long document costs far more than the open, so
  // only the pages that hold a record are loaded; when that cannot be told for sure, every page is.
  std::optional<std::vector<int32_t>> pages;
  if (const std::vector<int32_t>* known = KnownMarkPages(doc, pageCount))
    pages = *known;
  else if (doc.bytes)  // read as PDFium reads them: without what was left out of them
    pages = PagesWithStoredMarks(doc.readBytes ? *doc.readBytes : *doc.bytes, password, pageCount);
  if (pages) {
    for (int32_t p : *pages) ImportStoredMarkupsOfPage(doc, p, out);
    return;
  }
  for (int32_t p = 0; p < pageCount && !WorkerStopping(); ++p) ImportStoredMarkupsOfPage(doc, p, out);
}
