// Benchmark: saving a merge of two 250-page PDFs through the save pipeline, against the same
// merge done by qpdf alone in this process (page copying and QPDFWriter with object streams),
// measured side by side in one run, the two taking turns at running first round by round. Prints
// the medians of both times and the median of the rounds' ratios (pipeline over qpdf alone).
//
//   scripts/wine-run.sh build/bin/bench_save_merge.exe [rounds] [pages per PDF]
//
// On real documents it runs one save per process, so that the peak memory is that save's, and
// prints its time (to the file in place, as the user waits for it, and to the documents freed), the
// process's peak memory and the output's size; bench/against_qpdf.sh runs it
// in rounds beside qpdf's own command and prints the paired figures:
//   bench_save_merge.exe merge a.pdf b.pdf [...]   every page of the files, one after the other
//   bench_save_merge.exe turn a.pdf pages          the file's pages repeated up to `pages` pages,
//                                                  each turned a quarter, as one document
//   bench_save_merge.exe qpdf-turn a.pdf           the floor of a turn in place under Wine: qpdf
//                                                  alone turns every page of the file a quarter
//                                                  and writes it as the save does
//   bench_save_merge.exe many N                    N small one-page files added at once, saved as
//                                                  one document (their bytes in memory)
//   bench_save_merge.exe qpdf-many N               the floor: qpdf alone merges the same files
// TESSARO_BENCH_OUTPUT=<Windows path> keeps the output there.
#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <exception>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchJobs.h"
#include "engine/FileHelpers.h"
#include "engine/LateRelease.h"
#include "engine/guards/ObjectWeights.h"
#include "output/OutputFiles.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

namespace {

Source MakeSource(int32_t id, const std::string& bytes, const wchar_t* name, int32_t pageCount) {
  Source s;
  s.id = id;
  s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.displayName = name;
  s.pageCount = pageCount;
  return s;
}

double SaveWithPipeline(const std::vector<Source>& sources, const std::wstring& output) {
  Job job;
  job.output = output;
  job.sources = sources;
  AddEveryPage(job, sources);
  auto start = std::chrono::steady_clock::now();
  WritePdf(job);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!job.ok) {
    fprintf(stderr, "save failed\n");
    std::exit(1);
  }
  return ms;
}

// The floor: the same merge with qpdf alone, written the same way (a file beside the target,
// moved over it).
double SaveWithQpdf(const std::vector<Source>& sources, const std::wstring& output) {
  auto start = std::chrono::steady_clock::now();
  QPDF out;
  out.emptyPDF();
  std::vector<std::unique_ptr<QPDF>> docs;
  QPDFPageDocumentHelper outPages(out);
  for (const Source& s : sources) {
    auto doc = std::make_unique<QPDF>();
    doc->processMemoryFile("source", reinterpret_cast<const char*>(s.bytes->data()), s.bytes->size());
    for (auto& page : QPDFPageDocumentHelper(*doc).getAllPages()) outPages.addPage(page, false);
    docs.push_back(std::move(doc));
  }
  std::wstring temp = MakeTempPathFor(output);
  QPDFWriter writer(out, ToUtf8(temp).c_str());
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  docs.clear();
  MoveFileExW(temp.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The processor time this thread has taken, user and kernel: on a loaded machine it follows the
// work done more closely than the time on the clock.
double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto ms = [](FILETIME t) { return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
}

// The file's pages, read as the program's open reads it, which weighs every object of the file on
// the way: the save takes that answer for the same bytes, as it does in the program.
void ReadAsOpened(Source& s) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("count", reinterpret_cast<const char*>(s.bytes->data()), s.bytes->size());
  s.pageCount = static_cast<int32_t>(pdf.getAllPages().size());
  s.heavyObjects = !FindHeavyObjects(pdf, *s.bytes).empty();
  s.weighedBytes = s.bytes;
}

// One save of real documents through the pipeline, their bytes in memory as the program holds them.
int SaveFiles(int argc, char** argv) {
  const bool turn = std::string(argv[1]) == "turn";
  if (argc < 3 || (turn && argc < 4)) {
    fprintf(stderr, "bench_save_merge merge a.pdf b.pdf ... | turn a.pdf pages\n");
    return 2;
  }
  Job job;
  // TESSARO_BENCH_OUTPUT keeps the output there, for comparing it with another build's.
  wchar_t kept[MAX_PATH] = L"";
  const bool keep = GetEnvironmentVariableW(L"TESSARO_BENCH_OUTPUT", kept, MAX_PATH) > 0;
  job.output = keep ? std::wstring(kept) : GetTempFolder() + L"\\bench-save-files.pdf";
  const int files = turn ? 1 : argc - 2;
  for (int f = 0; f < files; ++f) {
    auto bytes = std::make_shared<ByteVector>();
    if (!ReadFileBytes(FromUtf8(argv[2 + f]), *bytes)) {
      fprintf(stderr, "cannot read %s\n", argv[2 + f]);
      return 1;
    }
    Source s;
    s.id = f + 1;
    s.bytes = bytes;
    s.path = FromUtf8(argv[2 + f]);
    s.displayName = s.path;
    try {
      ReadAsOpened(s);
    } catch (const std::exception& e) {
      fprintf(stderr, "cannot read %s: %s\n", argv[2 + f], e.what());
      return 1;
    }
    job.sources.push_back(s);
  }
  const int total = turn ? std::max(1, std::atoi(argv[3])) : 0;
  int32_t id = 1;
  for (const Source& s : job.sources)
    for (int32_t i = 0; i < (turn ? total : s.pageCount); ++i) {
      PageItem page;
      page.id = id++;
      page.sourceId = s.id;
      page.pageIndex = i % s.pageCount;
      page.rotation = turn ? 1 : 0;
      job.pages.push_back(page);
    }
  const double start = NowMs();
  const double startCpu = ThreadCpuMs();
  WritePdf(job, nullptr, true);  // as the program's save job does
  const double ms = NowMs() - start;
  const double cpu = ThreadCpuMs() - startCpu;
  WaitForLateReleases();
  const double freed = NowMs() - start;
  if (!job.ok) {
    fprintf(stderr, "save failed: %s\n", ToUtf8(job.error).c_str());
    return 1;
  }
  printf("%s of %zu pages in %.1f ms, peak %.1f MB, output %lld bytes, processor %.0f ms, freed at %.1f ms\n",
         turn ? "turned save" : "merge", job.pages.size(), ms,
         static_cast<double>(PeakMemoryOf(GetCurrentProcess())) / (1024.0 * 1024.0),
         static_cast<long long>(GetFileSize64(job.output)), cpu, freed);
  if (!keep) DeleteFileW(job.output.c_str());
  return 0;
}


// qpdf alone turning every page of a file in place and writing it with object streams generated,
// as a save of one file does, from the bytes in memory: the floor under Wine of a turned save.
int TurnWithQpdf(const char* path) {
  auto bytes = std::make_shared<ByteVector>();
  if (!ReadFileBytes(FromUtf8(path), *bytes)) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  const std::wstring output = GetTempFolder() + L"\\bench-qpdf-turn.pdf";
  const double start = NowMs();
  size_t pages = 0;
  {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(path, reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      page.rotatePage(90, true);
      ++pages;
    }
    const std::wstring temp = MakeTempPathFor(output);
    QPDFWriter writer(pdf, ToUtf8(temp).c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    MoveFileExW(temp.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  const double ms = NowMs() - start;
  printf("qpdf turn of %zu pages in %.1f ms, peak %.1f MB, output %lld bytes\n", pages, ms,
         static_cast<double>(PeakMemoryOf(GetCurrentProcess())) / (1024.0 * 1024.0),
         static_cast<long long>(GetFileSize64(output)));
  DeleteFileW(output.c_str());
  return 0;
}
// Many small one-page files (each its own PDF, made here) saved as one document, through the
// pipeline or, for the floor, by qpdf alone; one save per process, so that the peak is its own.
int SaveManyFiles(bool floor, int count) {
  std::vector<Source> sources;
  for (int i = 0; i < count; ++i) {
    const std::string name = "file" + std::to_string(i + 1);
    sources.push_back(MakeSource(i + 1, MakeBookPdf(1, name), FromUtf8(name).c_str(), 1));
  }
  const std::wstring output = GetTempFolder() + L"\\bench-many-files.pdf";
  const double startCpu = ThreadCpuMs();
  const double ms = floor ? SaveWithQpdf(sources, output) : SaveWithPipeline(sources, output);
  const double cpu = ThreadCpuMs() - startCpu;
  printf("%s of %d one-page files in %.1f ms, peak %.1f MB, output %lld bytes, processor %.0f ms\n",
         floor ? "qpdf merge" : "save", count, ms,
         static_cast<double>(PeakMemoryOf(GetCurrentProcess())) / (1024.0 * 1024.0),
         static_cast<long long>(GetFileSize64(output)), cpu);
  DeleteFileW(output.c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && (std::string(argv[1]) == "many" || std::string(argv[1]) == "qpdf-many"))
    return SaveManyFiles(std::string(argv[1]) == "qpdf-many", std::max(1, std::atoi(argv[2])));
  if (argc > 2 && std::string(argv[1]) == "qpdf-turn") return TurnWithQpdf(argv[2]);
  if (argc > 1 && (std::string(argv[1]) == "merge" || std::string(argv[1]) == "turn")) return SaveFiles(argc, argv);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 250;
  std::vector<Source> sources{MakeSource(1, MakeBookPdf(pages, "first"), L"first", pages),
                              MakeSource(2, MakeBookPdf(pages, "second"), L"second", pages)};
  std::wstring folder = GetTempFolder();
  std::wstring pipelineOut = folder + L"\\bench-pipeline.pdf";
  std::wstring qpdfOut = folder + L"\\bench-qpdf.pdf";

  SaveWithPipeline(sources, pipelineOut);  // warm-up of both paths
  SaveWithQpdf(sources, qpdfOut);
  std::vector<double> pipeline, floor, ratios;
  for (int r = 0; r < rounds; ++r) {
    double p = 0, q = 0;
    if (r % 2 == 0) {
      p = SaveWithPipeline(sources, pipelineOut);
      q = SaveWithQpdf(sources, qpdfOut);
    } else {
      q = SaveWithQpdf(sources, qpdfOut);
      p = SaveWithPipeline(sources, pipelineOut);
    }
    pipeline.push_back(p);
    floor.push_back(q);
    ratios.push_back(p / q);
  }
  double a = Median(pipeline), b = Median(floor);
  printf("merge of two %d-page PDFs (%zu + %zu bytes), %d rounds, median:\n", pages,
         sources[0].bytes->size(), sources[1].bytes->size(), rounds);
  printf("  save pipeline  %8.1f ms\n", a);
  printf("  qpdf alone     %8.1f ms\n", b);
  printf("  pipeline / qpdf alone %8.3f (median of the rounds' ratios, from %.3f to %.3f)\n", Median(ratios),
         *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  DeleteFileW(pipelineOut.c_str());
  DeleteFileW(qpdfOut.c_str());
  return 0;
}
