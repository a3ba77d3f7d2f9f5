#include "output/LongImage.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "engine/OnWorker.h"
#include "output/Job.h"
#include "output/JobWic.h"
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

void ReleaseLongImagePending(LongImageRun& run) {
  for (IWICBitmap* bitmap : run.pending) bitmap->Release();
  run.pending.clear();
  run.height = 0;
}

bool WriteLongImagePart(LongImageRun& run) {
  if (run.pending.empty()) return true;
  const uint64_t stride = static_cast<uint64_t>(kLongImageWidth) * 4;
  IWICBitmap* part = nullptr;
  // The part bitmap is the one buffer of the part: filled grey, then the pages copied in.
  if (run.height > 0xFFFFFFFFull / stride ||
      FAILED(run.wic->CreateBitmap(kLongImageWidth, static_cast<UINT>(run.height),
                                   GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &part))) {
    run.error = kTooBig;
    return false;
  }
  bool filled = false;
  {
    WICRect all = {0, 0, static_cast<INT>(kLongImageWidth), static_cast<INT>(run.height)};
    IWICBitmapLock* lock = nullptr;
    UINT size = 0, lockStride = 0;
    BYTE* pixels = nullptr;
    if (SUCCEEDED(part->Lock(&all, WICBitmapLockWrite, &lock)) && SUCCEEDED(lock->GetStride(&lockStride)) &&
        SUCCEEDED(lock->GetDataPointer(&size, &pixels)) && lockStride >= stride &&
        static_cast<uint64_t>(lockStride) * run.height <= size) {
      for (uint64_t y = 0; y < run.height; ++y) {
        BYTE* row = pixels + y * lockStride;
        std::memset(row, kLongImageGrey, stride);
        for (uint32_t x = 0; x < kLongImageWidth; ++x) row[x * 4 + 3] = 255;
      }
      filled = true;
      uint64_t top = 0;
      for (IWICBitmap* page : run.pending) {
        UINT w = 0, h = 0;
        page->GetSize(&w, &h);
        WICRect from = {0, 0, static_cast<INT>(std::min<UINT>(w, kLongImageWidth)), static_cast<INT>(h)};
        if (top + h > run.height ||
            FAILED(page->CopyPixels(&from, lockStride, static_cast<UINT>(lockStride * h), pixels + top * lockStride))) {
          filled = false;
          break;
        }
        top += h + kLongImageGap;
      }
    }
    if (lock) lock->Release();
  }
  if (!filled) {
    part->Release();
    run.error = kTooBig;
    return false;
  }
  ++run.partCounter;
  // The part's name is made anew (never an existing file) before anything is written to it, so
  // what the clean-up deletes was made by this run.
  std::wstring temp;
  for (int attempt = 1; attempt <= kPartNameAttempts && temp.empty(); ++attempt) {
    std::wstring name = LongImagePartTempName(run.stem, run.partCounter, attempt);
    if (ReserveNewFile(name)) temp = name;
  }
  if (temp.empty()) {
    part->Release();
    run.error = kLongImageNotSaved;
    return false;
  }
  run.tempFiles.push_back(temp);
  bool written = WriteJpegFile(run.wic, part, temp);
  part->Release();
  if (!written) {
    run.error = kLongImageNotSaved;
    return false;
  }
  ReleaseLongImagePending(run);
  return true;
}

namespace {

std::wstring PageNotDrawn(size_t position) {
  return L"第 " + std::to_wstring(position) + L" 页没能画出来。";
}

// Deletes the temporary parts of a run that did not succeed, and releases pending pages.
struct LongImageCleanup {
  LongImageRun& run;
  bool armed = true;
  ~LongImageCleanup() {
    ReleaseLongImagePending(run);
    if (armed)
      for (const std::wstring& file : run.tempFiles) DeleteFileW(file.c_str());
  }
};

}  // namespace

void WriteLongImage(Job& job) {
  JobWic wic;
  IntermediatePdf pdf;  // deleted on every way out
  std::wstring error;
  if (!SaveJobToTempPdf(job, pdf.path, error)) {
    job.error = error;
    return;
  }
  LongImageRun run;
  run.wic = wic.factory;
  run.stem = LongImageStem(job.output);
  LongImageCleanup cleanup{run};
  auto dropPdf = [&] { DeleteIntermediatePdf(pdf); };

  for (size_t i = 0; i < job.pages.size(); ++i) {
    IWICBitmap* page = wic.factory ? RenderFileSync(pdf.path, static_cast<int32_t>(i), 0, kLongImageWidth) : nullptr;
    if (!page) {
      dropPdf();
      job.error = PageNotDrawn(i + 1);
      return;
    }
    UINT width = 0, height = 0;
    page->GetSize(&width, &height);
    if (LongImageNeedsNewPart(run.height, !run.pending.empty(), height) && !WriteLongImagePart(run)) {
      page->Release();
      dropPdf();
      job.error = run.error;
      return;
    }
    run.height += LongImageGrowth(!run.pending.empty(), height);
    run.pending.push_back(page);
  }
  dropPdf();
  if (!WriteLongImagePart(run)) {
    job.error = run.error;
    return;
  }

  const size_t parts = run.tempFiles.size();
  std::vector<std::wstring> names;
  if (parts == 1)
    names.push_back(job.output);
  else if (parts > 1)
    names = PickLongImageNames(run.stem, parts, PathExists);
  if (parts == 0 || names.size() != parts) {
    job.error = kLongImageNotSaved;
    return;
  }
  for (size_t k = 0; k < parts; ++k) {
    if (!MoveOverTarget(run.tempFiles.at(k), names.at(k))) {
      for (size_t done = 0; done < k; ++done) DeleteFileW(names.at(done).c_str());
      job.error = kLongImageNotSaved;
      return;
    }
  }
  cleanup.armed = false;
  job.outputPath = names.front();
  job.count = static_cast<int32_t>(parts);
  job.ok = true;
}
