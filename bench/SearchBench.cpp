// Benchmark: searching a document for one word in the program, against the floor, PDFium alone
// reading the text of every page (load the page, load its text, take the text, close), side by
// side, one pair a round. The program's side is Tessaro.exe itself: its script opens the file,
// waits until the window has settled, writes a dump, searches, waits until it has settled again
// (every page searched, the first hit shown) and writes a second dump; the time between the two
// dumps is the search. Each round prints both and their ratio; the last lines give the medians
// with the lowest and highest value.
//
//   scripts/wine-run.sh build/bin/bench_search.exe [file.pdf word [rounds [program.exe]]]
// Without a file, a 300-page book made here (with object streams) is searched for "needle".
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted: the benchmark calls the worker through OnWorker

namespace {

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.low = v.front();
  s.high = v.back();
  return s;
}

// PDFium alone: the text of every page, in milliseconds; negative when the file did not open.
double FloorMs(const std::wstring& path, int* pages) {
  return OnWorker<double>([&]() {
    WorkerDoc doc;
    if (!LoadDocument(doc, path, std::nullopt).empty()) return -1.0;
    const int count = gPdf.FPDF_GetPageCount(doc.document);
    *pages = count;
    std::vector<unsigned short> text;
    const double start = NowMs();
    for (int i = 0; i < count; ++i) {
      FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, i);
      if (!page) continue;
      if (FPDF_TEXTPAGE tp = gPdf.FPDFText_LoadPage(page)) {
        const int n = gPdf.FPDFText_CountChars(tp);
        text.resize(static_cast<size_t>(std::max(n, 0)) + 1);
        gPdf.FPDFText_GetText(tp, 0, n, text.data());
        gPdf.FPDFText_ClosePage(tp);
      }
      gPdf.FPDF_ClosePage(page);
    }
    const double took = NowMs() - start;
    DestroyWorkerDoc(doc);
    return took;
  });
}

// The engine's search of every page as the worker serves it (SearchPage), in milliseconds.
double EngineMs(const std::wstring& path, const std::wstring& word) {
  return OnWorker<double>([&]() {
    WorkerDoc doc;
    if (!LoadDocument(doc, path, std::nullopt).empty()) return -1.0;
    const int count = gPdf.FPDF_GetPageCount(doc.document);
    const double start = NowMs();
    for (int i = 0; i < count; ++i) {
      std::vector<std::vector<FloatRect>> hits;
      SearchPage(doc, i, word, hits);
    }
    const double took = NowMs() - start;
    DestroyWorkerDoc(doc);
    return took;
  });
}

// The program's search, in milliseconds; negative when it did not run to its end.
double ProgramMs(const std::wstring& program, const std::wstring& path, const std::wstring& word,
                 const std::wstring& folder) {
  const std::wstring before = folder + L"\\before.txt", after = folder + L"\\after.txt";
  DeleteFileW(before.c_str());
  DeleteFileW(after.c_str());
  const std::wstring script = L"size:1000,760;idle;settled;dump:" + before + L";search:" + word +
                              L";settled;dump:" + after + L";quit";
  PROCESS_INFORMATION pi{};
  if (!StartCommandLine(L"\"" + program + L"\" --script \"" + script + L"\" \"" + path + L"\"", &pi)) return -1;
  const bool ended = WaitForSingleObject(pi.hProcess, 900000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  const ULONGLONG a = FileWriteTimeUs(before), b = FileWriteTimeUs(after);
  if (!ended || !a || !b || b < a) return -1;
  return (b - a) / 1000.0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring folder = MakeTestFolder(L"bench-search");
  std::wstring path = argc >= 2 ? argv[1] : L"";
  const std::wstring word = argc >= 3 ? argv[2] : L"needle";
  const int rounds = argc >= 4 ? std::max(1, _wtoi(argv[3])) : 5;
  const std::wstring program = argc >= 5 ? argv[4] : ProgramFolder() + L"\\Tessaro.exe";
  if (path.empty()) {
    path = folder + L"\\book.pdf";
    if (!WriteTestFile(path, MakeBookPdf(300, "needle"))) {
      std::printf("cannot write %ls\n", path.c_str());
      return 1;
    }
  }
  StartWorker();
  std::vector<double> floor, prog, ratio, engine;
  int pages = 0;
  std::printf("search for \"%ls\" in %ls with %ls, %d rounds\n", word.c_str(), path.c_str(), program.c_str(),
              rounds);
  for (int round = 0; round < rounds; ++round) {
    // The order alternates, so that neither side always runs on a machine the other has warmed.
    double f = 0, p = 0;
    for (int k = 0; k < 2; ++k) {
      if ((round + k) % 2 == 0) f = FloorMs(path, &pages);
      else p = ProgramMs(program, path, word, folder);
    }
    if (f < 0 || p < 0) {
      std::printf("round %d: %s did not run to its end\n", round + 1, f < 0 ? "PDFium" : "the program");
      StopWorker();
      return 1;
    }
    const double e = EngineMs(path, word);
    engine.push_back(e);
    floor.push_back(f);
    prog.push_back(p);
    ratio.push_back(p / std::max(f, 0.001));
    std::printf("round %d: program %.0f ms  PDFium text of %d pages %.0f ms  ratio %.2f  (the engine's search "
                "alone %.0f ms)\n",
                round + 1, p, pages, f, ratio.back(), e);
  }
  StopWorker();
  const Spread sp = SpreadOf(prog), sf = SpreadOf(floor), sr = SpreadOf(ratio);
  std::printf("program %.0f ms [%.0f-%.0f]  PDFium %.0f ms [%.0f-%.0f]  program / PDFium %.2f [%.2f-%.2f]\n",
              sp.median, sp.low, sp.high, sf.median, sf.low, sf.high, sr.median, sr.low, sr.high);
  return 0;
}
