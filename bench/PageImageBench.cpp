// Benchmark: page images of a PDF (one 200 dpi JPEG a page) through the program's export, against
// the floor, PDFium alone drawing the same pages at the same size and the same JPEG encoder
// writing them, side by side, one pair a round; then where the export's time goes (the document
// written for the export, the pages' sizes and renders, the JPEGs).
//
//   scripts/wine-run.sh build/bin/bench_page_images.exe [file.pdf [pages [rounds [export]]]]
// With "export" only the export is timed (bench/image_export_rounds.sh pairs it with the native
// floor); with "compare" the images drawn straight from the open file are compared, file by file,
// with those drawn from the flattened copy (the file closed).
// Without a file (or with ""), a book made here; `pages` (all unless given) takes the first pages.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchJobs.h"
#include "engine/FileHelpers.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "output/Job.h"
#include "output/JobWic.h"
#include "output/JpegRows.h"
#include "output/OutputNames.h"
#include "output/PageImageExport.h"
#include "output/TextUtf8.h"
#include "output/WicImages.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted: the export calls the worker through OnWorker

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

Job ImagesJob(const std::shared_ptr<ByteVector>& bytes, const std::wstring& path, int pages,
              const std::wstring& output) {
  Job job;
  job.kind = JobKind::ExportImages;
  job.output = output;
  job.baseName = L"bench";
  Source source;
  source.id = 1;
  source.bytes = bytes;
  source.path = path;
  source.displayName = L"bench";
  source.pageCount = pages;
  job.sources.push_back(source);
  AddEveryPage(job, job.sources);
  return job;
}

// PDFium alone: every page drawn at the export's size and written as JPEG; negative on a failure.
double FloorMs(const std::wstring& path, int pages, const std::wstring& folder) {
  JobWic wic;
  return OnWorker<double>([&]() {
    WorkerDoc doc;
    if (!LoadDocument(doc, path, std::nullopt).empty()) return -1.0;
    const double start = NowMs();
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i) {
      FS_SIZEF size{};
      gPdf.FPDF_GetPageSizeByIndexF(doc.document, i, &size);
      IWICBitmap* bitmap = RenderPdfPage(doc.document, i, PageImageLongSide(size.width, size.height), 0);
      ok = bitmap && WriteJpegFile(wic.factory, bitmap, folder + L"\\floor-" + std::to_wstring(i) + L".jpg");
      if (bitmap) bitmap->Release();
    }
    const double took = NowMs() - start;
    DestroyWorkerDoc(doc);
    return ok ? took : -1.0;
  });
}

// The export's images with the file open (the pages with nothing to flatten drawn straight) against
// those with it closed (every page drawn from the flattened copy), file by file; the number of
// files that differ, or -1 when an export failed.
int CompareStraightWithCopy(const std::shared_ptr<ByteVector>& bytes, const std::wstring& path, int pages,
                            const std::wstring& folder) {
  std::wstring outputs[2];
  for (int open = 1; open >= 0; --open) {
    if (!open) CloseAsTheWindowDoes(1);
    const std::wstring out = folder + (open ? L"\\open" : L"\\closed");
    RemoveFolder(out);
    CreateDirectoryW(out.c_str(), nullptr);
    Job job = ImagesJob(bytes, path, pages, out);
    ExportPagesAsImages(job);
    if (!job.ok) {
      std::printf("the export with the file %s failed: %s\n", open ? "open" : "closed", ToUtf8(job.error).c_str());
      return -1;
    }
    outputs[open] = job.outputPath;
  }
  int differing = 0;
  for (int i = 1; i <= pages; ++i) {
    ByteVector a, b;
    const size_t at = static_cast<size_t>(i), all = static_cast<size_t>(pages);
    auto file = [&](const std::wstring& output) {  // one page is one file, not a folder
      return pages == 1 ? output : MakeNumberedPath(output, L"bench", at, all, L".jpg");
    };
    if (!ReadFileBytes(file(outputs[1]), a) || !ReadFileBytes(file(outputs[0]), b) || a != b) {
      std::printf("page %d: the images differ\n", i);
      ++differing;
    }
  }
  std::printf("straight against the copy: %d of %d images the same\n", pages - differing, pages);
  for (const std::wstring& out : outputs) {
    DeleteFileW(out.c_str());
    RemoveFolder(out);
    RemoveFolder(out.substr(0, out.rfind(L'\\')));
  }
  return differing;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // as the job thread the program runs an export on
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring folder = MakeTestFolder(L"bench-images");
  std::wstring path = argc >= 2 ? argv[1] : L"";
  if (path.empty()) {
    path = folder + L"\\book.pdf";
    if (!WriteTestFile(path, MakeBookPdf(20, "Images"))) {
      std::printf("cannot write %ls\n", path.c_str());
      return 1;
    }
  }
  auto bytes = std::make_shared<ByteVector>();
  if (!ReadFileBytes(path, *bytes)) {
    std::printf("cannot read %ls\n", path.c_str());
    return 1;
  }
  StartWorker();
  const int all = OpenAsTheWindowHoldsIt(1, path);
  if (all <= 0) {
    std::printf("PDFium did not open %ls\n", path.c_str());
    StopWorker();
    return 1;
  }
  const int pages = argc >= 3 && _wtoi(argv[2]) > 0 ? std::min(all, _wtoi(argv[2])) : all;
  const int rounds = argc >= 4 ? std::max(1, _wtoi(argv[3])) : 3;
  const bool exportOnly = argc >= 5 && std::wstring(argv[4]) == L"export";
  if (argc >= 5 && std::wstring(argv[4]) == L"compare") {
    const int differing = CompareStraightWithCopy(bytes, path, pages, folder);
    StopWorker();
    return differing == 0 ? 0 : 1;
  }
  std::printf("page images of %ls: %d of %d pages, %d rounds\n", path.c_str(), pages, all, rounds);
  std::vector<double> program, floor, ratio;
  int status = 0;
  for (int round = 0; round < rounds; ++round) {
    double p = -1, f = -1;
    std::string failure;
    for (int k = 0; k < 2; ++k) {
      const std::wstring out = folder + L"\\round";
      RemoveFolder(out);
      CreateDirectoryW(out.c_str(), nullptr);
      if ((round + k) % 2 == 0) {
        f = exportOnly ? 0 : FloorMs(path, pages, out);
      } else {
        Job job = ImagesJob(bytes, path, pages, out);
        const double start = NowMs();
        ExportPagesAsImages(job);
        p = NowMs() - start;
        if (!job.ok) failure = "the export failed";
        RemoveFolder(job.outputPath);
      }
      RemoveFolder(out);
    }
    if (!failure.empty() || f < 0) {
      std::printf("round %d did not finish: %s\n", round + 1, f < 0 ? "PDFium did not draw a page" : failure.c_str());
      status = 1;
      continue;
    }
    if (exportOnly) {
      program.push_back(p);
      std::printf("round %d: export %.0f ms\n", round + 1, p);
      std::fflush(stdout);
      continue;
    }
    program.push_back(p);
    floor.push_back(f);
    ratio.push_back(p / std::max(f, 0.001));
    std::printf("round %d: export %.0f ms  PDFium and the encoder %.0f ms  ratio %.2f\n", round + 1, p, f,
                ratio.back());
    std::fflush(stdout);
  }
  if (!program.empty() && !exportOnly)
    std::printf("export %.0f ms [%.0f-%.0f]  floor %.0f ms [%.0f-%.0f]  export / floor %.2f [%.2f-%.2f]\n",
                Median(program), *std::min_element(program.begin(), program.end()),
                *std::max_element(program.begin(), program.end()), Median(floor),
                *std::min_element(floor.begin(), floor.end()), *std::max_element(floor.begin(), floor.end()),
                Median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));

  // Where the export's time goes, once (not with "export", which times the export alone).
  if (argc < 5 || std::wstring(argv[4]) != L"export") {
    Job job = ImagesJob(bytes, path, pages, folder);
    JobWic wic;
    std::wstring temp, error;
    double t = NowMs();
    const bool saved = SaveJobToTempPdf(job, temp, error);
    const double saveMs = NowMs() - t;
    double renderMs = 0, jpegMs = 0, jpegBytes = 0;
    for (int i = 0; saved && i < pages; ++i) {
      t = NowMs();
      double w = 0, h = 0;
      PageSizeSync(temp, i, w, h);
      IWICBitmap* bitmap = RenderFileSync(temp, i, PageImageLongSide(w, h), 0);
      renderMs += NowMs() - t;
      t = NowMs();
      const std::wstring file = folder + L"\\step.jpg";
      if (bitmap && WriteJpegFile(wic.factory, bitmap, file)) {
        jpegMs += NowMs() - t;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) jpegBytes += data.nFileSizeLow;
      }
      DeleteFileW(file.c_str());
      if (bitmap) bitmap->Release();
    }
    ReleaseFileDoc();
    DeleteFileW(temp.c_str());
    if (saved)
      std::printf("steps: the document written %.0f ms, sizes and renders (flattened) %.0f ms, pixels laid on white "
                  "with JPEG encoding and writing %.0f ms (%.1f MB)\n",
                  saveMs, renderMs, jpegMs, jpegBytes / 1048576.0);
    else
      std::printf("steps: the document for the export was not written\n");
  }
  StopWorker();
  DeleteFileW((folder + L"\\book.pdf").c_str());
  return status;
}
