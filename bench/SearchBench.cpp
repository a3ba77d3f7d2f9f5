// Benchmark: searching a document for one word in the program, against the floor, PDFium alone
// reading the text of every page (load the page, load its text, take the text, close), side by
// side, one pair a round. The program's side is Tessaro.exe itself: its script opens the file,
// waits until the window has settled, writes a dump, searches, waits until it has settled again
// (every page searched, the first hit shown) and writes a second dump; the time between the two
// dumps is the search. The window also notes, on its own clock, when the search moved the view to
// its first hit and when it had every page's hits ("searchtimes"). Each round prints these and
// their ratios; the last lines give the medians with the lowest and highest value.
//
// A search that did not finish is reported as such, never as a time: one still running when the
// time limit (900 s unless given) ran out, or whose window stopped waiting with the search's
// counter still running (the script's "settled" gives up after kSettleLimitMs; it is asked as
// often as the limit needs), or whose program ended before it.
//
//   scripts/wine-run.sh build/bin/bench_search.exe [file.pdf word [rounds [program.exe]]] [--limit s]
// Without a file (or with ""), a 300-page book made here (with object streams) is searched for
// "needle".
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "shell/ScriptSettle.h"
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

// The program's search: its time, or why it has none.
struct ProgramSearch {
  double ms = -1;       // from the dump before the search to the dump after it
  double firstHitMs = -1, doneMs = -1;  // the window's own clock: its move to the first hit, its end
  std::string failure;  // set when the search did not run to its end within the limit
};

// How many "settled" a wait of `limitMs` needs: each one gives up after kSettleLimitMs.
int SettlesWithin(double limitMs) { return std::max(1, static_cast<int>(std::ceil(limitMs / kSettleLimitMs))); }

// Whether a "tdump" shows the search's counter still running: "…" alone (no hit yet) or a count
// followed by "…".
bool CounterStillRunning(const std::string& drawn) {
  const std::string ellipsis = "\xE2\x80\xA6";
  size_t lineStart = 0;
  while (lineStart < drawn.size()) {
    size_t lineEnd = drawn.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = drawn.size();
    std::string line = drawn.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lineStart = lineEnd + 1;
    if (line.compare(0, 2, "P\t") != 0 || line.size() < 2 + ellipsis.size()) continue;
    if (line.compare(line.size() - ellipsis.size(), ellipsis.size(), ellipsis) != 0) continue;
    const std::string count = line.substr(2, line.size() - 2 - ellipsis.size());
    if (count.find_first_not_of("0123456789/") == std::string::npos) return true;
  }
  return false;
}

// After the search the script settles, dumps (the end of the span measured) and writes the drawn
// texts, as often as the limit needs: the first pair whose texts show the search's counter at
// rest ends the search. (Asked one after another, each "settled" waits a tick and a frame even
// when nothing is pending, so no chain of them goes before the dump that is measured.)
ProgramSearch ProgramMs(const std::wstring& program, const std::wstring& path, const std::wstring& word,
                        const std::wstring& folder, double limitMs) {
  ProgramSearch run;
  const int settles = SettlesWithin(limitMs);
  const std::wstring before = folder + L"\\before.txt";
  auto after = [&](int k) { return folder + L"\\after-" + std::to_wstring(k) + L".txt"; };
  auto state = [&](int k) { return folder + L"\\state-" + std::to_wstring(k) + L".txt"; };
  std::wstring script = L"size:1000,760;idle;";
  for (int k = 0; k < settles; ++k) script += L"settled;";
  const std::wstring times = folder + L"\\times.txt";
  DeleteFileW(times.c_str());
  script += L"dump:" + before + L";search:" + word + L";searchtimes:" + times + L";";
  DeleteFileW(before.c_str());
  for (int k = 0; k < settles; ++k) {
    DeleteFileW(after(k).c_str());
    DeleteFileW(state(k).c_str());
    script += L"settled;dump:" + after(k) + L";tdump:" + state(k) + L";";
  }
  script += L"quit";
  PROCESS_INFORMATION pi{};
  if (!StartCommandLine(L"\"" + program + L"\" --script \"" + script + L"\" \"" + path + L"\"", &pi)) {
    run.failure = "the program did not start";
    return run;
  }
  auto exists = [](const std::wstring& f) { return GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES; };
  // The open is given the same limit as the search, and two minutes for the start.
  const double started = NowMs();
  double searchFrom = 0;
  bool ended = false;
  int next = 0;  // the next state the script writes
  char why[160];
  for (;;) {
    ended = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
    if (!searchFrom && exists(before)) searchFrom = NowMs();
    if (searchFrom && next < settles && exists(state(next)) && WaitForCompleteFile(state(next), 10000)) {
      std::string drawn;
      const ULONGLONG a = FileWriteTimeUs(before), b = FileWriteTimeUs(after(next));
      if (!ReadTestFile(state(next), drawn) || !a || !b || b < a) {
        run.failure = "the program did not write its dumps";
        break;
      }
      if (!CounterStillRunning(drawn)) {
        run.ms = (b - a) / 1000.0;
        std::string steps;
        if (ReadTestFile(times, steps)) std::sscanf(steps.c_str(), "%lf %lf", &run.firstHitMs, &run.doneMs);
        break;
      }
      ++next;  // that wait gave up with the search still running: the next one goes on
      continue;
    }
    if (ended) {
      if (!searchFrom) run.failure = "the program ended before the search began";
      else if (next > 0) {
        std::snprintf(why, sizeof why, "the window stopped waiting with the search still running");
        run.failure = why;
      } else {
        run.failure = "the program ended during the search";
      }
      break;
    }
    if (!searchFrom && NowMs() - started > limitMs + 120000) {
      std::snprintf(why, sizeof why, "the file was not open and at rest within %.0f s", (limitMs + 120000) / 1000);
      run.failure = why;
      break;
    }
    if (searchFrom && NowMs() - searchFrom > limitMs) {
      std::snprintf(why, sizeof why, "timed out: still searching after the limit of %g s", limitMs / 1000);
      run.failure = why;
      break;
    }
  }
  if (run.ms > limitMs) {
    std::snprintf(why, sizeof why, "timed out: the search took longer than the limit of %g s", limitMs / 1000);
    run.failure = why;
    run.ms = -1;
  }
  // What the script has left to do (more waits and dumps) is not wanted: the program is ended.
  if (!ended) TerminateProcess(pi.hProcess, 99);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  return run;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args;
  double limitMs = 900000;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--limit") == 0 && i + 1 < argc) limitMs = _wtof(argv[++i]) * 1000;
    else args.push_back(argv[i]);
  }
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::wstring(); };
  const std::wstring folder = MakeTestFolder(L"bench-search");
  std::wstring path = arg(0);
  const std::wstring word = arg(1).empty() ? L"needle" : arg(1);
  const int rounds = args.size() > 2 ? std::max(1, _wtoi(args[2].c_str())) : 5;
  const std::wstring program = arg(3).empty() ? ProgramFolder() + L"\\Tessaro.exe" : arg(3);
  if (path.empty()) {
    path = folder + L"\\book.pdf";
    if (!WriteTestFile(path, MakeBookPdf(300, "needle"))) {
      std::printf("cannot write %ls\n", path.c_str());
      return 1;
    }
  }
  StartWorker();
  std::vector<double> floor, prog, ratio, engine, firstHit, done, doneRatio;
  int pages = 0, unfinished = 0;
  std::printf("search for \"%ls\" in %ls with %ls, %d rounds, a limit of %g s\n", word.c_str(), path.c_str(),
              program.c_str(), rounds, limitMs / 1000);
  for (int round = 0; round < rounds; ++round) {
    // The order alternates, so that neither side always runs on a machine the other has warmed.
    double f = 0;
    ProgramSearch p;
    for (int k = 0; k < 2; ++k) {
      if ((round + k) % 2 == 0) f = FloorMs(path, &pages);
      else p = ProgramMs(program, path, word, folder, limitMs);
    }
    if (f < 0) {
      std::printf("round %d: PDFium did not open the file\n", round + 1);
      StopWorker();
      return 1;
    }
    if (!p.failure.empty()) {
      std::printf("round %d: the program's search did not finish: %s  (PDFium text of %d pages %.0f ms)\n",
                  round + 1, p.failure.c_str(), pages, f);
      std::fflush(stdout);
      ++unfinished;
      continue;
    }
    const double e = EngineMs(path, word);
    engine.push_back(e);
    floor.push_back(f);
    prog.push_back(p.ms);
    ratio.push_back(p.ms / std::max(f, 0.001));
    firstHit.push_back(p.firstHitMs);
    done.push_back(p.doneMs);
    doneRatio.push_back(p.doneMs / std::max(f, 0.001));
    std::printf("round %d: program %.0f ms  PDFium text of %d pages %.0f ms  ratio %.2f  (the engine's search "
                "alone %.0f ms; the window moved to the first hit at %.0f ms and had every page's hits at %.0f "
                "ms, %.2f of PDFium)\n",
                round + 1, p.ms, pages, f, ratio.back(), e, p.firstHitMs, p.doneMs, doneRatio.back());
    std::fflush(stdout);
  }
  StopWorker();
  if (unfinished) {
    std::printf("%d of %d rounds did not finish; no medians are given\n", unfinished, rounds);
    return 1;
  }
  const Spread sp = SpreadOf(prog), sf = SpreadOf(floor), sr = SpreadOf(ratio), se = SpreadOf(engine);
  std::printf("program %.0f ms [%.0f-%.0f]  PDFium %.0f ms [%.0f-%.0f]  program / PDFium %.2f [%.2f-%.2f]  "
              "(the engine's search alone %.0f ms [%.0f-%.0f])\n",
              sp.median, sp.low, sp.high, sf.median, sf.low, sf.high, sr.median, sr.low, sr.high, se.median, se.low,
              se.high);
  const Spread sh = SpreadOf(firstHit), sd = SpreadOf(done), sdr = SpreadOf(doneRatio);
  std::printf("steps: first hit %.0f ms [%.0f-%.0f]  every hit %.0f ms [%.0f-%.0f]  every hit / PDFium %.2f "
              "[%.2f-%.2f]; the rest of the program's time is the window coming to rest (scroll, scroll bar)\n",
              sh.median, sh.low, sh.high, sd.median, sd.low, sd.high, sdr.median, sdr.low, sdr.high);
  return 0;
}
