// qpdf's own command line, built for Windows with the same qpdf library the program links: the
// floor of a save's work under Wine, beside the program's save of the same files. Runs the command
// given after it and prints its time and the process's peak memory in the line bench/against_qpdf.sh
// reads (the start of Wine and of the process left out, as for the program's benchmarks).
//
//   scripts/wine-run.sh build/bin/bench_qpdf.exe --empty --pages a.pdf b.pdf -- out.pdf
//   scripts/wine-run.sh build/bin/bench_qpdf.exe --split-pages file.pdf folder/page-%d.pdf
#include <windows.h>

#include <qpdf/QPDFJob.hh>

#include <cstdio>
#include <exception>
#include <vector>

#include "bench/BenchClock.h"
#include "support/HostileFiles.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

int main(int argc, char** argv) {
  std::vector<const char*> args{"qpdf"};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  const double start = NowMs();
  int code = 2;
  try {
    QPDFJob job;
    job.initializeFromArgv(args.data());
    job.run();
    code = job.getExitCode();  // 0 done, 3 done with warnings
  } catch (const std::exception& e) {
    fprintf(stderr, "qpdf failed: %s\n", e.what());
    return 2;
  }
  if (code != 0 && code != 3) {
    fprintf(stderr, "qpdf failed with status %d\n", code);
    return code;
  }
  printf("qpdf in %.1f ms, peak %.1f MB\n", NowMs() - start,
         static_cast<double>(PeakMemoryOf(GetCurrentProcess())) / (1024.0 * 1024.0));
  return 0;
}
