// Benchmark: the long image of a PDF through the program's export, its time and the memory the
// process commits while it runs (sampled every 50 ms: the peak, and the committed bytes after each
// tenth of the run), for a real file or for a generated document of many pages that each hold their
// own resources. The native floor (PDFium and a JPEG encoder alone) is bench/image_export_floor.py;
// bench/image_export_rounds.sh runs the two side by side.
//
//   scripts/wine-run.sh build/bin/bench_long_image.exe [file.pdf | many:PAGES] [pages]
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/BenchClock.h"
#include "bench/BenchJobs.h"
#include "engine/FileHelpers.h"
#include "engine/OnWorker.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "output/Job.h"
#include "output/LongImage.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted: the export calls the worker through OnWorker

namespace {

uint64_t CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}

double Mb(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

void RemoveParts(const std::wstring& stem) {
  WIN32_FIND_DATAW found;
  const std::wstring folder = stem.substr(0, stem.find_last_of(L'\\'));
  HANDLE find = FindFirstFileW((stem + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do DeleteFileW((folder + L"\\" + found.cFileName).c_str());
  while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // as the job thread the program runs an export on
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring folder = MakeTestFolder(L"bench-long");
  std::wstring path = argc >= 2 ? argv[1] : L"";
  if (path.empty() || path.rfind(L"many:", 0) == 0) {
    const int count = path.empty() ? 40 : std::max(1, _wtoi(path.c_str() + 5));
    path = folder + L"\\many.pdf";
    if (!WriteTestFile(path, MakeSharedContentPagesPdf(count, true, 64))) {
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

  Job job;
  job.kind = JobKind::LongImage;
  job.output = folder + L"\\long.jpg";
  Source source;
  source.id = 1;
  source.bytes = bytes;
  source.path = path;
  source.displayName = L"bench";
  source.pageCount = pages;
  job.sources.push_back(source);
  AddEveryPage(job, job.sources);

  std::atomic<bool> done{false};
  std::atomic<uint64_t> peak{CommittedBytes()};
  const uint64_t before = peak.load();
  const double start = NowMs();
  std::thread sampler([&] {
    double nextPrint = start + 10000;
    while (!done) {
      const uint64_t now = CommittedBytes();
      if (now > peak) peak = now;
      if (NowMs() >= nextPrint) {
        std::printf("  at %6.0f s: %7.1f MB committed, peak %7.1f MB\n", (NowMs() - start) / 1000, Mb(now),
                    Mb(peak));
        std::fflush(stdout);
        nextPrint += 10000;
      }
      Sleep(50);
    }
  });
  WriteLongImage(job);
  const double took = NowMs() - start;
  done = true;
  sampler.join();
  std::printf("long image of %ls: %d pages, %s (%d parts%s%ls) in %.0f ms; committed before %.1f MB, peak %.1f MB\n",
              path.c_str(), pages, job.ok ? "written" : "not written", job.count, job.ok ? "" : ": ",
              job.ok ? L"" : job.error.c_str(), took, Mb(before), Mb(peak));
  RemoveParts(folder + L"\\long");
  StopWorker();
  DeleteFileW((folder + L"\\many.pdf").c_str());
  RemoveDirectoryW(folder.c_str());
  return job.ok ? 0 : 1;
}
