// Benchmark: the Word export of a 200-page text document (every page read in reading order,
// paragraphs built, the package zipped and written) against the time PDFium takes on the worker
// to read the same characters (PageCharsSync), side by side in one run; the ratio says what the
// export adds to the reading it cannot avoid.
//
//   scripts/wine-run.sh build/bin/bench_word_export.exe [pages] [rounds]
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/OnWorker.h"
#include "engine/Worker.h"
#include "output/Job.h"
#include "support/TestPdfs.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  StartWorker();

  const std::string bytes = MakeBookPdf(pages, "Word export");
  Source source;
  source.id = 1;
  source.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  source.displayName = L"bench";
  source.pageCount = pages;
  const std::wstring folder = MakeTestFolder(L"bench-word");

  double readBest = 1e300, exportBest = 1e300;
  size_t chars = 0;
  int64_t written = 0;
  bool ok = true;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point start = Clock::now();
    size_t n = 0;
    for (int32_t i = 0; i < pages; ++i) n += PageCharsSync(source, i).size();
    readBest = std::min(readBest, MsSince(start));
    chars = n;

    Job job;
    job.kind = JobKind::Word;
    job.sources = {source};
    for (int32_t i = 0; i < pages; ++i) {
      PageItem page;
      page.id = i + 1;
      page.sourceId = 1;
      page.pageIndex = i;
      page.widthPt = 612;
      page.heightPt = 792;
      job.pages.push_back(page);
    }
    job.output = folder + L"\\bench.docx";
    start = Clock::now();
    Job done = RunJobSync(std::move(job));
    exportBest = std::min(exportBest, MsSince(start));
    ok = ok && done.ok;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(done.outputPath.c_str(), GetFileExInfoStandard, &data))
      written = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  StopWorker();

  std::printf("pages %d, characters %zu, rounds %d (best of each)\n", pages, chars, rounds);
  std::printf("PDFium reading the characters: %.1f ms\n", readBest);
  std::printf("Word export (read, order, write %lld bytes): %.1f ms\n", static_cast<long long>(written), exportBest);
  std::printf("ratio export / reading: %.2f\n", exportBest / std::max(readBest, 0.001));
  if (!ok) std::printf("the export failed\n");
  return ok ? 0 : 1;
}
