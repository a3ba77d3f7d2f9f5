#include "output/OfficeExport.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>

#include "engine/OnWorker.h"
#include "engine/ReadingOrder.h"
#include "output/ExcelExport.h"
#include "output/Job.h"
#include "output/JobWic.h"
#include "output/OutputFiles.h"
#include "output/WicImages.h"
#include "output/WordExport.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr uint32_t kPictureSide = 1600;
constexpr uint32_t kProbeSide = 64;  // enough to tell that a page can be read at all

std::wstring PageFailed(size_t position) { return L"第 " + std::to_wstring(position) + L" 页没能导出。"; }

FloatRect TurnBox(const FloatRect& b, int32_t t) {
  auto map = [t](float x, float y) -> std::pair<float, float> {
    switch (t) {
      case 1: return {1 - y, x};
      case 2: return {1 - x, 1 - y};
      default: return {y, 1 - x};
    }
  };
  auto a = map(b.x0, b.y0), c = map(b.x1, b.y1);
  return FloatRect{std::min(a.first, c.first), std::min(a.second, c.second), std::max(a.first, c.first),
                   std::max(a.second, c.second)};
}

// Whether the page can be rendered at all (a failed read of the source, a damaged page).
bool PageReadable(const Source& source, int32_t pageIndex) {
  IWICBitmap* bitmap = RenderSourceSync(source, pageIndex, kProbeSide);
  if (!bitmap) return false;
  bitmap->Release();
  return true;
}

}  // namespace

void RemoveRedactedChars(std::vector<TextChar>& chars, const std::vector<MarkupObject>& marks, int32_t pageId) {
  for (const MarkupObject& mark : marks) {
    if (mark.kind != MarkupKind::Redaction || mark.pageId != pageId || mark.rects.empty()) continue;
    const FloatRect& box = mark.rects.front();
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const TextChar& c) {
                                 return c.box.x0 >= 0 && c.box.x1 > box.x0 && box.x1 > c.box.x0 &&
                                        c.box.y1 > box.y0 && box.y1 > c.box.y0;
                               }),
                chars.end());
  }
}

void TurnPixels(FlatPixels& pixels, int32_t quarterTurns) {
  // Turned here rather than through WIC's flip-rotator, which not every WIC implements for turns.
  const int32_t t = quarterTurns & 3;
  if (t == 0) return;
  const size_t w = pixels.width, h = pixels.height;
  const size_t outW = t == 2 ? w : h, outH = t == 2 ? h : w;
  std::string out(outW * outH * 3, '\0');
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      size_t tx, ty;
      if (t == 1) {  // clockwise
        tx = h - 1 - y;
        ty = x;
      } else if (t == 2) {
        tx = w - 1 - x;
        ty = h - 1 - y;
      } else {
        tx = y;
        ty = w - 1 - x;
      }
      std::memcpy(&out[(ty * outW + tx) * 3], &pixels.bgr[(y * w + x) * 3], 3);
    }
  }
  pixels.bgr.swap(out);
  pixels.width = static_cast<uint32_t>(outW);
  pixels.height = static_cast<uint32_t>(outH);
}

void TurnCharBoxes(std::vector<TextChar>& chars, int32_t quarterTurns) {
  const int32_t t = quarterTurns & 3;
  if (t == 0) return;
  for (TextChar& c : chars)
    if (c.box.x0 >= 0) c.box = TurnBox(c.box, t);
}

std::vector<TextSeg> UprightSegments(std::vector<TextChar> chars, int32_t userTurns, float widthPt, float heightPt,
                                     bool cellsApart) {
  TurnCharBoxes(chars, userTurns);
  // Lines turned on the page (by its /Rotate or by the user) are read as on an upright page.
  const int32_t upright = heightPt > 0 ? UprightQuarterTurns(chars, widthPt / heightPt) : 0;
  TurnCharBoxes(chars, upright);
  // The page as read: its width over its height, swapped when it was set upright by a quarter.
  float aspect = widthPt > 0 && heightPt > 0 ? widthPt / heightPt : 1;
  if (upright & 1) aspect = 1 / aspect;
  std::vector<TextSeg> segments =
      OrderedSegments(chars, 0, static_cast<int32_t>(chars.size()) - 1, aspect, cellsApart);
  if ((upright & 1) && heightPt > 0) {
    // The heights are fractions of the page's width now; the writers take them as fractions of
    // its height as displayed.
    for (TextSeg& seg : segments) seg.charHeight *= widthPt / heightPt;
  }
  return segments;
}

bool EncodePageJpeg(IWICImagingFactory* wic, IWICBitmapSource* bitmap, int32_t quarterTurns, std::string& jpeg,
                    int32_t& width, int32_t& height) {
  if (!wic || !bitmap) return false;
  FlatPixels flat;
  if (!FlattenOnWhite(wic, bitmap, flat)) return false;
  TurnPixels(flat, quarterTurns);
  ComPtr<IWICBitmap> plain;
  *plain.ReleaseAndGetAddressOf() = MakeWicBitmap(wic, flat.width, flat.height, 3, flat.bgr);
  if (!plain) return false;
  UINT w = 0, h = 0;
  if (FAILED(plain->GetSize(&w, &h))) return false;
  if (!EncodeJpeg(wic, plain.Get(), 0.85f, jpeg)) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

bool CollectOfficePages(const Job& job, std::vector<OfficePage>& pages, bool forWord, std::wstring& error) {
  JobWic wic;
  pages.clear();
  pages.reserve(job.pages.size());
  for (size_t i = 0; i < job.pages.size(); ++i) {
    const PageItem& item = job.pages[i];
    OfficePage page;
    const bool turned = (item.rotation & 1) != 0;
    page.widthPt = turned ? item.heightPt : item.widthPt;
    page.heightPt = turned ? item.widthPt : item.heightPt;
    const Source* source = FindSourceIn(job.sources, item.sourceId);
    if (!source || source->blank) {
      pages.push_back(std::move(page));
      continue;
    }
    std::vector<TextChar> chars = PageCharsSync(*source, item.pageIndex);
    const bool readNothing = chars.empty();
    RemoveRedactedChars(chars, job.marks, item.id);
    // A spreadsheet takes a table's columns drawn close together as cells of their own.
    page.segments = UprightSegments(std::move(chars), item.rotation, page.widthPt, page.heightPt, !forWord);

    bool redacted = false;
    for (const MarkupObject& mark : job.marks)
      if (mark.kind == MarkupKind::Redaction && mark.pageId == item.id && !mark.rects.empty()) redacted = true;
    if (forWord && page.segments.empty() && !redacted) {
      IWICBitmap* bitmap = RenderSourceSync(*source, item.pageIndex, kPictureSide);
      bool encoded = bitmap && EncodePageJpeg(wic.factory, bitmap, item.rotation, page.jpeg, page.imageWidth,
                                              page.imageHeight);
      if (bitmap) bitmap->Release();
      if (!encoded) {
        error = PageFailed(i + 1);
        return false;
      }
    } else if (readNothing && !PageReadable(*source, item.pageIndex)) {
      // No characters may mean a page without text or a page that cannot be read; the latter
      // must not turn into an empty page of a "successful" export.
      error = PageFailed(i + 1);
      return false;
    }
    pages.push_back(std::move(page));
  }
  if (pages.empty()) {
    error = L"没有要转的页。";
    return false;
  }
  return true;
}

bool WriteOfficeFile(const std::wstring& target, const std::string& bytes) {
  if (bytes.size() > 0xFFFFFFFFu) return false;
  const std::wstring temp = MakeTempPathFor(target);
  HANDLE file = CreateOutputFile(temp);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  ok = FlushFileBuffers(file) && ok;
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return MoveOverTarget(temp, target);
}

void RunOfficeExportJob(Job& job) {
  const bool word = job.kind == JobKind::Word;
  std::vector<OfficePage> pages;
  if (!CollectOfficePages(job, pages, word, job.error)) return;
  if (word ? !WriteDocx(job, pages, job.error) : !WriteXlsx(job, pages, job.error)) return;
  job.outputPath = job.output;
  job.count = static_cast<int32_t>(pages.size());
  job.ok = true;
}
