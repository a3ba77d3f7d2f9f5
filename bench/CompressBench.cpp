// Benchmark: compressing a real document (a file of the corpus, or any PDF) through the save
// pipeline, as the compress command does, against qpdf's own command
//   qpdf --object-streams=generate --recompress-flate <in> <out>
// run in this program by qpdf's command-line front end (QPDFJob, the same qpdf library the
// program links). Each round runs both in fresh processes, taking turns at going first, and each
// process reports its time, its peak memory and the size of what it wrote. Prints every round,
// then the medians with their spread and the median of the rounds' ratios (pipeline over qpdf).
//
//   scripts/wine-run.sh build/bin/bench_compress.exe [pdf] [rounds] [program]
//
// With "program", each round also starts Tessaro.exe on the file, has it compress the document
// (its script's compress command) and quit, and reports the program's peak memory once the document
// is open and once the compress has ended, and the time from the one to the other.
// Without a PDF (or with "-") it compresses a three-page scan of the tests' own making.
// The corpus comes from scripts/fetch_corpus.sh (~/.cache/tessaro/corpus), e.g. pgfmanual.pdf and
// the six-page scan ocrmypdf/multipage.pdf.
#include <windows.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchJobs.h"
#include "engine/FileHelpers.h"
#include "output/OutputFiles.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

namespace {

struct Figures {
  double ms = 0;
  double peakMb = 0;
  double outMb = 0;
};

double MegaBytes(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void PrintFigures(double ms, const std::wstring& output) {
  printf("%.1f %.1f %.3f\n", ms, MegaBytes(PeakMemoryOf(GetCurrentProcess())),
         MegaBytes(static_cast<uint64_t>(std::max<int64_t>(0, GetFileSize64(output)))));
}

// The compress command's job: every page of the one source, compressed, into `output`. The
// source's bytes are read before the clock starts, as an open document holds them already.
int CompressWithPipeline(const std::wstring& input, int pages, const std::wstring& output) {
  auto bytes = std::make_shared<ByteVector>();
  if (!ReadFileBytes(input, *bytes)) return 2;
  Job job;
  job.output = output;
  job.compress = true;
  Source source;
  source.id = 1;
  source.path = input;
  source.bytes = bytes;
  source.displayName = L"bench";
  source.pageCount = pages;
  job.sources.push_back(source);
  AddEveryPage(job, job.sources);
  const double start = NowMs();
  WritePdf(job);
  const double ms = NowMs() - start;
  if (!job.ok) return 3;
  PrintFigures(ms, output);
  return 0;
}

int CompressWithQpdf(const std::wstring& input, const std::wstring& output) {
  const std::string in = ToUtf8(input), out = ToUtf8(output);
  const char* argv[] = {"qpdf", "--object-streams=generate", "--recompress-flate", in.c_str(), out.c_str(), nullptr};
  const double start = NowMs();
  QPDFJob job;
  job.initializeFromArgv(argv);
  job.run();
  const double ms = NowMs() - start;
  const int code = job.getExitCode();  // 0 done, 3 done with warnings
  if (code != 0 && code != 3) return 3;
  PrintFigures(ms, output);
  return 0;
}

// Runs this program as a child doing one side of a round; false when it failed.
bool RunChild(const std::wstring& arguments, Figures& figures) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring folder = GetTempFolder();
  const std::wstring report = folder + L"\\bench-compress-report.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(report.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = file;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + arguments;
  bool ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  DWORD code = 1;
  if (ok) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(file);
  std::string text;
  ok = ok && code == 0 && ReadWholeFile(report, text) &&
       sscanf(text.c_str(), "%lf %lf %lf", &figures.ms, &figures.peakMb, &figures.outMb) == 3;
  DeleteFileW(report.c_str());
  return ok;
}

struct ProgramFigures {
  double openPeakMb = 0, donePeakMb = 0, ms = 0;
};

// Tessaro.exe opens the file, compresses it into `output` and quits.
bool RunProgram(const std::wstring& input, const std::wstring& output, ProgramFigures& figures) {
  const std::wstring folder = GetTempFolder();
  const std::wstring opened = folder + L"\\bench-compress-opened.txt";
  const std::wstring done = folder + L"\\bench-compress-done.txt";
  for (const std::wstring& path : {opened, done, output}) DeleteFileW(path.c_str());
  const std::wstring script =
      L"idle;settled;tabs:" + opened + L";compress:" + output + L";idle;settled;tabs:" + done + L";quit";
  PROCESS_INFORMATION pi{};
  if (!StartProgram(L"--script \"" + script + L"\" \"" + input + L"\"", &pi)) return false;
  double openedAt = 0;
  for (;;) {
    const bool ended = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
    if (!openedAt && GetFileAttributesW(opened.c_str()) != INVALID_FILE_ATTRIBUTES) {
      openedAt = NowMs();
      figures.openPeakMb = MegaBytes(PeakMemoryOf(pi.hProcess));
    }
    if (openedAt && GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) {
      figures.ms = NowMs() - openedAt;
      figures.donePeakMb = MegaBytes(PeakMemoryOf(pi.hProcess));
      break;
    }
    if (ended) break;
  }
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (const std::wstring& path : {opened, done}) DeleteFileW(path.c_str());
  return figures.ms > 0 && GetFileSize64(output) > 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSpread(const char* what, const std::vector<double>& values, const char* unit) {
  printf("  %-26s %9.1f %s [%.1f-%.1f]\n", what, Median(values), unit,
         *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

void PrintRatio(const char* what, const std::vector<double>& values) {
  printf("  %-26s %9.2f [%.2f-%.2f]\n", what, Median(values), *std::min_element(values.begin(), values.end()),
         *std::max_element(values.begin(), values.end()));
}

std::wstring FullPath(const char* path) {
  std::wstring wide(path, path + strlen(path));
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::wstring(full, n) : wide;
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // as the job thread the program runs a save on
  if (argc >= 6 && std::string(argv[1]) == "--one") {
    const std::wstring input = FullPath(argv[3]), output = FullPath(argv[5]);
    if (std::string(argv[2]) == "pipeline") return CompressWithPipeline(input, std::atoi(argv[4]), output);
    return CompressWithQpdf(input, output);
  }
  const std::wstring folder = GetTempFolder();
  std::wstring input = folder + L"\\bench-compress-scan.pdf";
  const bool own = argc < 2 || std::string(argv[1]) == "-";
  if (own) {
    if (!WriteTestFile(input, MakeScannedPdf(3))) return 1;
  } else {
    input = FullPath(argv[1]);
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const bool program = argc > 3 && std::string(argv[3]) == "program";
  int pages = 0;
  {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(ToUtf8(input).c_str());
    pages = static_cast<int>(pdf.getAllPages().size());
  }
  const std::wstring pipelineOut = folder + L"\\bench-compress-pipeline.pdf";
  const std::wstring qpdfOut = folder + L"\\bench-compress-qpdf.pdf";
  const std::wstring quoted = L"\"" + input + L"\" " + std::to_wstring(pages) + L" ";
  const std::wstring pipelineArgs = L"--one pipeline " + quoted + L"\"" + pipelineOut + L"\"";
  const std::wstring qpdfArgs = L"--one qpdf " + quoted + L"\"" + qpdfOut + L"\"";

  printf("compress %s (%d pages), %d rounds: the save pipeline against\n"
         "  qpdf --object-streams=generate --recompress-flate (QPDFJob in this program)\n",
         own ? "a scan of the tests" : argv[1], pages, rounds);
  printf("round  pipeline ms  peak MB  out MB |   qpdf ms  peak MB  out MB | time ratio\n");
  std::vector<double> pTime, pPeak, pOut, qTime, qPeak, qOut, ratios, tOpen, tDone, tTime;
  for (int r = 0; r < rounds; ++r) {
    Figures p, q;
    bool ok = r % 2 == 0 ? RunChild(pipelineArgs, p) && RunChild(qpdfArgs, q)
                         : RunChild(qpdfArgs, q) && RunChild(pipelineArgs, p);
    if (!ok) {
      fprintf(stderr, "round %d failed\n", r + 1);
      return 1;
    }
    printf("%5d  %11.1f  %7.1f  %6.3f | %9.1f  %7.1f  %6.3f | %6.2f\n", r + 1, p.ms, p.peakMb, p.outMb, q.ms, q.peakMb,
           q.outMb, p.ms / q.ms);
    fflush(stdout);
    if (program) {
      ProgramFigures t;
      if (!RunProgram(input, folder + L"\\bench-compress-program.pdf", t)) {
        fprintf(stderr, "round %d: the program did not compress\n", r + 1);
        return 1;
      }
      printf("       Tessaro.exe: peak %.1f MB with the document open, %.1f MB after the compress, %.1f ms from open "
             "to compressed\n",
             t.openPeakMb, t.donePeakMb, t.ms);
      tOpen.push_back(t.openPeakMb), tDone.push_back(t.donePeakMb), tTime.push_back(t.ms);
    }
    pTime.push_back(p.ms), pPeak.push_back(p.peakMb), pOut.push_back(p.outMb);
    qTime.push_back(q.ms), qPeak.push_back(q.peakMb), qOut.push_back(q.outMb);
    ratios.push_back(p.ms / q.ms);
  }
  printf("medians [min-max] of %d rounds:\n", rounds);
  PrintSpread("pipeline time", pTime, "ms");
  PrintSpread("qpdf time", qTime, "ms");
  PrintRatio("pipeline / qpdf time", ratios);
  PrintSpread("pipeline peak memory", pPeak, "MB");
  PrintSpread("qpdf peak memory", qPeak, "MB");
  if (program) {
    PrintSpread("Tessaro.exe peak, open", tOpen, "MB");
    PrintSpread("Tessaro.exe peak, done", tDone, "MB");
    PrintSpread("Tessaro.exe open to done", tTime, "ms");
    DeleteFileW((folder + L"\\bench-compress-program.pdf").c_str());
  }
  printf("  output: pipeline %.3f MB, qpdf %.3f MB\n", Median(pOut), Median(qOut));
  DeleteFileW(pipelineOut.c_str());
  DeleteFileW(qpdfOut.c_str());
  if (own) DeleteFileW(input.c_str());
  return 0;
}
