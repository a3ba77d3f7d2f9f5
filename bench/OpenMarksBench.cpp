// Benchmark: what reading stored marks back adds to opening a long text PDF. Each pass opens the
// document from its bytes as the worker does (PDFium load, page count, every page's size) and then
// imports the stored marks in one of two ways, side by side in one run on the worker thread:
//   - every page: each page loaded in PDFium and its annotations looked at (what the import falls
//     back to when the marked pages cannot be told for sure; forced by giving it no bytes);
//   - marked pages: qpdf finds the pages whose annotations hold records, and only those load.
// The time of the qpdf look alone is given too. The passes alternate round by round; the figures
// are medians.
//
//   scripts/wine-run.sh build/bin/bench_open_marks.exe [pages] [rounds]
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/OnWorker.h"
#include "engine/PagesWithStoredMarks.h"
#include "engine/StoredMarkupReader.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted: the benchmark calls the worker through OnWorker

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One open of the bytes with the marks imported; the milliseconds taken, or -1 on failure.
double OpenPass(const SharedBytes& bytes, bool everyPage) {
  double t = NowMs();
  WorkerDoc doc;
  doc.bytes = bytes;
  if (!LoadDocument(doc, L"", std::nullopt, true).empty()) return -1;  // as opening loads it
  int count = gPdf.FPDF_GetPageCount(doc.document);
  for (int i = 0; i < count; ++i) {
    FS_SIZEF size{};
    gPdf.FPDF_GetPageSizeByIndexF(doc.document, i, &size);
  }
  if (everyPage) doc.bytes.reset();
  std::vector<StoredMarkup> marks;
  ImportStoredMarkups(doc, count, marks);
  double ms = NowMs() - t;
  DestroyWorkerDoc(doc);
  return ms;
}

struct Figures {
  double everyPage = 0, markedPages = 0, qpdfLook = 0, ratio = 0;
  bool ok = false;
};

Figures Measure(const SharedBytes& bytes, int pages, int rounds) {
  return OnWorker<Figures>([&]() {
    Figures f;
    f.ok = OpenPass(bytes, true) >= 0 && OpenPass(bytes, false) >= 0;  // untimed warm-up
    std::vector<double> every, marked, look, ratio;
    for (int round = 0; round < rounds && f.ok; ++round) {
      double times[3] = {};
      for (int k = 0; k < 3; ++k) {
        int pass = (round + k) % 3;
        if (pass == 2) {
          double t = NowMs();
          f.ok = f.ok && PagesWithStoredMarks(*bytes, std::string(), pages).has_value();
          times[2] = NowMs() - t;
        } else {
          times[pass] = OpenPass(bytes, pass == 0);
          f.ok = f.ok && times[pass] >= 0;
        }
      }
      every.push_back(times[0]);
      marked.push_back(times[1]);
      look.push_back(times[2]);
      ratio.push_back(times[1] / times[0]);
    }
    f.everyPage = Median(every);
    f.markedPages = Median(marked);
    f.qpdfLook = Median(look);
    f.ratio = Median(ratio);
    return f;
  });
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const int pages = argc >= 2 ? std::max(1, _wtoi(argv[1])) : 3000;
  const int rounds = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 7;

  std::string book = MakeBookPdf(pages, "Open");
  auto bytes = std::make_shared<const ByteVector>(book.begin(), book.end());
  StartWorker();
  Figures f = Measure(bytes, pages, rounds);
  StopWorker();
  if (!f.ok) {
    std::printf("the %d-page text PDF could not be opened, or qpdf gave no answer\n", pages);
    return 1;
  }
  std::printf("%d-page text PDF (%.1f MB), %d rounds, medians\n", pages, bytes->size() / 1048576.0, rounds);
  std::printf("open, every page looked at   %8.1f ms\n", f.everyPage);
  std::printf("open, marked pages only      %8.1f ms   (%.3f of every page)\n", f.markedPages, f.ratio);
  std::printf("qpdf look for marked pages   %8.1f ms\n", f.qpdfLook);
  return 0;
}
