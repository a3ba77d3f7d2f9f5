#include "output/LongImage.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cwctype>
#include <future>

#include "engine/OnWorker.h"
#include "engine/guards/Bounds.h"
#include "output/ExportPages.h"
#include "output/Job.h"
#include "output/JobWic.h"
#include "output/JpegRows.h"
#include "output/OutputFiles.h"
#include "output/TempFiles.h"
#include "output/WicImages.h"

namespace {

const wchar_t kTooBig[] = L"图片太大，内存不够。少选几页再试。";
const wchar_t kLongImageNotSaved[] = L"长图没能存下来。";
constexpr int kPartNameAttempts = 100;

bool EndsWithNoCase(const std::wstring& text, const std::wstring& ending) {
  if (text.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    if (std::towlower(text[text.size() - ending.size() + i]) != ending[i]) return false;
  }
  return true;
}

}  // namespace

std::wstring LongImageStem(const std::wstring& output) {
  for (const wchar_t* ending : {L".jpg", L".jpeg"}) {
    if (EndsWithNoCase(output, ending)) return output.substr(0, output.size() - std::wcslen(ending));
  }
  return output;
}

bool LongImageNeedsNewPart(uint64_t currentHeight, bool partHasPages, uint64_t pageHeight) {
  return partHasPages && currentHeight + kLongImageGap + pageHeight > kLongImagePartLimit;
}

uint64_t LongImageGrowth(bool partHasPages, uint64_t pageHeight) {
  return pageHeight + (partHasPages ? kLongImageGap : 0);
}

std::wstring LongImagePartTempName(const std::wstring& stem, int counter, int attempt) {
  std::wstring name = stem + L".tessaro-part" + std::to_wstring(counter) + L"." +
                      std::to_wstring(GetCurrentProcessId());
  if (attempt > 1) name += L"-" + std::to_wstring(attempt);
  return name + L".tmp";
}

std::vector<std::wstring> PickLongImageNames(const std::wstring& stem, size_t parts,
                                             const NameTakenFn& taken) {
  for (int t = 1; t <= kMaxNameNumber; ++t) {
    std::wstring attempt = t == 1 ? stem : stem + L" " + std::to_wstring(t);
    std::vector<std::wstring> names;
    bool free = true;
    for (size_t k = 1; k <= parts && free; ++k) {
      names.push_back(attempt + L"-" + PadNumber(k, parts, 1) + L".jpg");
      free = !taken(names.back());
    }
    if (free) return names;
  }
  return {};
}

uint64_t LongImagePageRows(double widthPt, double heightPt) {
  // As the renderer scales a page to a width.
  const double scale = kLongImageWidth / std::max(widthPt, 1.0);
  const double rows = std::round(heightPt * scale);
  return rows < 1.0 ? 1 : rows >= 1e18 ? uint64_t(1e18) : static_cast<uint64_t>(rows);
}

bool BeginLongImagePart(LongImageRun& run, uint64_t height) {
  CloseJpegRows(run.part);
  run.partHeight = height;
  run.rowsWritten = 0;
  ++run.partCounter;
  // The part's name is made anew (never an existing file) before anything is written to it, so
  // what the clean-up deletes was made by this run.
  std::wstring temp;
  for (int attempt = 1; attempt <= kPartNameAttempts && temp.empty(); ++attempt) {
    std::wstring name = LongImagePartTempName(run.stem, run.partCounter, attempt);
    if (ReserveNewFile(name)) temp = name;
  }
  if (temp.empty()) {
    run.error = kLongImageNotSaved;
    return false;
  }
  run.tempFiles.push_back(temp);
  if (height > kMaxLongImagePageRows) {
    run.error = kTooBig;
    return false;
  }
  if (!BeginJpegRows(temp, kLongImageWidth, static_cast<uint32_t>(height), run.part)) {
    run.error = kLongImageNotSaved;
    return false;
  }
  return true;
}

namespace {

// Rows written to the part a band at a time.
constexpr uint32_t kBandRows = 128;

// Writes `rows` grey rows into the part.
bool WriteGreyRows(LongImageRun& run, uint64_t rows) {
  std::vector<uint8_t> grey(size_t(kLongImageWidth) * 4 * std::min<uint64_t>(rows, kBandRows), kLongImageGrey);
  while (rows > 0) {
    const uint32_t band = static_cast<uint32_t>(std::min<uint64_t>(rows, kBandRows));
    if (!WriteJpegRows(run.part, grey.data(), kLongImageWidth * 4, band)) return false;
    rows -= band;
    run.rowsWritten += band;
  }
  return true;
}

}  // namespace

bool AddLongImagePage(LongImageRun& run, IWICBitmapSource* page) {
  UINT w = 0, h = 0;
  if (!page || FAILED(page->GetSize(&w, &h)) || w == 0 || h == 0 || w > kLongImageWidth) {
    run.error = kTooBig;
    return false;
  }
  if (run.rowsWritten > 0 && !WriteGreyRows(run, kLongImageGap)) {
    run.error = kLongImageNotSaved;
    return false;
  }
  const uint64_t room = run.partHeight - std::min(run.partHeight, run.rowsWritten);
  const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(h, room));
  const uint32_t stride = kLongImageWidth * 4;
  // A page narrower than the long image keeps the grey beside it.
  std::vector<uint8_t> band(size_t(stride) * std::min(rows, kBandRows), kLongImageGrey);
  for (uint32_t y = 0; y < rows;) {
    const uint32_t count = std::min(rows - y, kBandRows);
    if (!RowsOnWhite(run.wic, page, y, count, band.data(), stride)) {
      run.error = kTooBig;
      return false;
    }
    if (!WriteJpegRows(run.part, band.data(), stride, count)) {
      run.error = kLongImageNotSaved;
      return false;
    }
    run.rowsWritten += count;
    y += count;
  }
  return true;
}

bool EndLongImagePart(LongImageRun& run) {
  // A page drawn shorter than its size said leaves grey below it.
  if (run.rowsWritten < run.partHeight && !WriteGreyRows(run, run.partHeight - run.rowsWritten)) {
    run.error = kLongImageNotSaved;
    return false;
  }
  const bool ok = FinishJpegRows(run.part);
  CloseJpegRows(run.part);
  if (!ok) run.error = kLongImageNotSaved;
  return ok;
}

namespace {

std::wstring PageNotDrawn(size_t position) {
  return L"第 " + std::to_wstring(position) + L" 页没能画出来。";
}

// Deletes the temporary parts of a run that did not succeed (closing the part being written first).
struct LongImageCleanup {
  LongImageRun& run;
  bool armed = true;
  ~LongImageCleanup() {
    CloseJpegRows(run.part);
    if (armed)
      for (const std::wstring& file : run.tempFiles) DeleteFileW(file.c_str());
  }
};

// One part: its first page, its number of pages and its rows.
struct PartPlan {
  size_t first = 0;
  size_t pages = 0;
  uint64_t height = 0;
};

// The page being drawn on a thread of its own while the one before is written.
struct PageAhead {
  std::future<IWICBitmap*> bitmap;
  void Drop() {
    if (bitmap.valid())
      if (IWICBitmap* b = bitmap.get()) b->Release();
  }
  ~PageAhead() { Drop(); }
};

}  // namespace

void WriteLongImage(Job& job) {
  JobWic wic;
  ExportPages drawn;  // the copy deleted on every way out
  std::wstring error;
  if (!BeginExportPages(drawn, job, error)) {
    job.error = error;
    return;
  }
  LongImageRun run;
  run.wic = wic.factory;
  run.stem = LongImageStem(job.output);
  LongImageCleanup cleanup{run};
  auto dropPdf = [&] { EndExportPages(drawn); };

  // Every page's rows from its size, and the parts they make, before anything is drawn: a page
  // too tall for any JPEG is refused here, not after the pages before it were drawn.
  std::vector<PartPlan> parts;
  std::vector<uint64_t> rows(job.pages.size());
  for (size_t i = 0; i < job.pages.size(); ++i) {
    double w = 0, h = 0;
    if (!wic.factory || !ExportPageSize(drawn, i, w, h) ||
        (rows[i] = LongImagePageRows(w, h)) > kMaxLongImagePageRows) {
      dropPdf();
      job.error = PageNotDrawn(i + 1);
      return;
    }
    if (parts.empty() || LongImageNeedsNewPart(parts.back().height, parts.back().pages > 0, rows[i]))
      parts.push_back({i, 0, 0});
    parts.back().height += LongImageGrowth(parts.back().pages > 0, rows[i]);
    ++parts.back().pages;
  }

  // The page drawn ahead may write the flattened copy; what went wrong then is kept for its turn.
  std::wstring aheadError;
  auto render = [&](size_t i) {
    // Drawn ahead on a thread of its own, where writing the copy needs COM as the job thread has it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICBitmap* bitmap = DrawExportPage(drawn, i, 0, kLongImageWidth, aheadError);
    if (SUCCEEDED(com)) CoUninitialize();
    return bitmap;
  };
  PageAhead ahead;
  // Every way out waits for the page being drawn ahead before the temporary PDF goes.
  auto fail = [&](const std::wstring& message) {
    ahead.Drop();
    dropPdf();
    job.error = message;
  };
  for (const PartPlan& plan : parts) {
    if (!BeginLongImagePart(run, plan.height)) return fail(run.error);
    for (size_t i = plan.first; i < plan.first + plan.pages; ++i) {
      IWICBitmap* page = ahead.bitmap.valid() ? ahead.bitmap.get() : render(i);
      if (!page) return fail(aheadError.empty() ? PageNotDrawn(i + 1) : aheadError);
      // The next page is drawn while this one is written, when the two together are no taller than
      // a part may be (a part's rows, 149 MB, are the most a run holds drawn).
      const size_t next = i + 1;
      if (next < rows.size() && rows[i] + rows[next] <= kLongImagePartLimit)
        ahead.bitmap = std::async(std::launch::async, render, next);
      const bool added = AddLongImagePage(run, page);
      page->Release();
      if (!added) return fail(run.error);
      if ((i + 1) % kExportPagesPerOpen == 0) ReleaseFileDoc();  // what PDFium kept of the pages drawn goes
    }
    if (!EndLongImagePart(run)) return fail(run.error);
  }
  dropPdf();

  const size_t count = run.tempFiles.size();
  std::vector<std::wstring> names;
  if (count == 1)
    names.push_back(job.output);
  else if (count > 1)
    names = PickLongImageNames(run.stem, count, PathExists);
  if (count == 0 || names.size() != count) {
    job.error = kLongImageNotSaved;
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    if (!MoveOverTarget(run.tempFiles.at(k), names.at(k))) {
      for (size_t done = 0; done < k; ++done) DeleteFileW(names.at(done).c_str());
      job.error = kLongImageNotSaved;
      return;
    }
  }
  cleanup.armed = false;
  job.outputPath = names.front();
  job.count = static_cast<int32_t>(count);
  job.ok = true;
}
