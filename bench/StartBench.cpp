// Benchmark: from process start to the first page drawn, Tessaro.exe against the floor of any
// viewer that shows page 1 of the same file.
//
// The floor, a process of its own: PDFium loaded, the file read and opened and its page 1
// rendered at the program's size (the fit width) on one thread, while the window of the
// program's size and the graphics device (the program's own CreateDeviceResources) are made on
// the other; then the page drawn in one frame and presented. It also reports PDFium's own part:
// the read, open and render of page 1, without the library's load.
//
// The program: Tessaro.exe itself, started as a user's start is but with a script (so that it
// never joins another window's tab group and writes no settings): "firstpage" writes the time
// from its process's start to the first frame that showed the current page from its render, and
// "quit" ends it. The same for a one-page file, so that the program's cost of the file itself is
// its start on the file less its start on the one-page file.
//
// Each round starts the three as fresh processes in turn (the order rotating round by round).
// Printed per round, then the medians with their spread over the rounds: floor, program,
// program / floor, and (program less one-page start) / PDFium's open and render of page 1.
//
// Its own files (a text book and a scan of `pages` pages) are written with object streams and a
// cross-reference stream, as real writers write them; further files (the corpus of
// scripts/fetch_corpus.sh, or long files) are given on the command line.
//
//   scripts/wine-run.sh build/bin/bench_start.exe [pages] [rounds] [file.pdf ...]
//   scripts/wine-run.sh build/bin/bench_start.exe --steps file.pdf ...   (the open's steps, timed)
//
// With --later, the time to a later page instead: Tessaro.exe started on the file, its first page
// shown, then the page asked for ("page:N") until it is drawn from its render ("pageshown"), beside
// PDFium's own read, open and render of that page at the same width in a process of its own.
//
//   scripts/wine-run.sh build/bin/bench_start.exe --later rounds page file.pdf ...
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "bench/BenchClock.h"
#include "engine/FileHelpers.h"
#include "engine/PageServices.h"
#include "engine/PdfiumApi.h"
#include "engine/StoredMarkupReader.h"
#include "engine/WorkerDoc.h"
#include "engine/guards/Bounds.h"
#include "engine/guards/ObjectWeights.h"
#include "engine/guards/StreamBoundScan.h"
#include "engine/OpenThreads.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"

namespace {

// Milliseconds since this process was created (as the program measures its own start).
double SinceProcessStartMs() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER a{{created.dwLowDateTime, created.dwHighDateTime}};
  ULARGE_INTEGER b{{now.dwLowDateTime, now.dwHighDateTime}};
  return static_cast<double>(b.QuadPart - a.QuadPart) / 10000.0;
}

// Page 1 rendered by PDFium alone, in BGRA rows, and the time its read, open and render took.
struct FloorPage {
  std::vector<unsigned char> pixels;
  int width = 0, height = 0, stride = 0;
  double pdfiumMs = -1;
};

void RenderPage(const std::wstring& pdf, int pageIndex, int fitWidth, FloorPage& out) {
  std::wstring error;
  if (!LoadPdfium(error)) return;
  const double begin = NowMs();
  std::string bytes;
  if (!ReadTestFile(pdf, bytes)) return;
  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) return;
  if (FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, pageIndex)) {
    const double w = gPdf.FPDF_GetPageWidthF(page), h = gPdf.FPDF_GetPageHeightF(page);
    out.width = fitWidth;
    out.height = std::max(1, static_cast<int>(fitWidth * h / std::max(w, 1.0) + 0.5));
    if (FPDF_BITMAP bitmap = gPdf.FPDFBitmap_CreateEx(out.width, out.height, kPdfBitmapBGRx, nullptr, 0)) {
      gPdf.FPDFBitmap_FillRect(bitmap, 0, 0, out.width, out.height, 0xFFFFFFFF);
      gPdf.FPDF_RenderPageBitmap(bitmap, page, 0, 0, out.width, out.height, 0, kPdfRenderAnnot);
      out.stride = gPdf.FPDFBitmap_GetStride(bitmap);
      const auto* rows = static_cast<const unsigned char*>(gPdf.FPDFBitmap_GetBuffer(bitmap));
      out.pixels.assign(rows, rows + static_cast<size_t>(out.stride) * out.height);
      out.pdfiumMs = NowMs() - begin;
      gPdf.FPDFBitmap_Destroy(bitmap);
    }
    gPdf.FPDF_ClosePage(page);
  }
  gPdf.FPDF_CloseDocument(doc);
}

// The floor: see the top. Writes "total pdfium" in milliseconds.
int RunFloor(const std::wstring& resultFile, const std::wstring& pdf) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  FloorPage page;
  std::thread pdfium([&] { RenderPage(pdf, 0, static_cast<int>(940 * gScale), page); });
  OleInitialize(nullptr);
  CreateUiFactories();
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"TessaroStartFloor";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Tessaro", WS_OVERLAPPEDWINDOW, 40, 40,
                                static_cast<int>(1120 * gScale), static_cast<int>(760 * gScale), nullptr, nullptr,
                                wc.hInstance, nullptr);
  gMainWnd = window;
  ShowWindow(window, SW_SHOWNORMAL);
  const bool device = CreateDeviceResources();
  if (device) CreateTargetBitmap();
  pdfium.join();
  if (!device || page.pdfiumMs < 0) return 1;
  ID2D1Bitmap* bitmap = nullptr;
  D2D1_BITMAP_PROPERTIES props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE}, 96, 96};
  gD2DContext->CreateBitmap(D2D1::SizeU(page.width, page.height), page.pixels.data(), page.stride, props, &bitmap);
  gD2DContext->BeginDraw();
  gD2DContext->Clear(D2D1::ColorF(0.118f, 0.118f, 0.125f, 1));
  if (bitmap)
    gD2DContext->DrawBitmap(bitmap, D2D1::RectF(90, 100, 90 + page.width / gScale, 100 + page.height / gScale));
  gD2DContext->EndDraw();
  gSwapChain->Present(1, 0);
  const double total = SinceProcessStartMs();
  if (bitmap) bitmap->Release();
  WriteTestFile(resultFile, std::to_string(total) + " " + std::to_string(page.pdfiumMs));
  ReleaseDeviceResources();
  DestroyWindow(window);
  return bitmap ? 0 : 1;
}

// PDFium's part alone for a page of the file (from 1), in a process of its own: writes the
// milliseconds of its read, open and render.
int RunPdfiumPage(const std::wstring& resultFile, int page, const std::wstring& pdf) {
  FloorPage out;
  RenderPage(pdf, page - 1, 940, out);
  if (out.pdfiumMs < 0) return 1;
  WriteTestFile(resultFile, std::to_string(out.pdfiumMs));
  return 0;
}

// Starts a program with the command line and waits for it to end; false when it could not start
// or did not end within two minutes.
bool RunAndWait(const std::wstring& exe, const std::wstring& args) {
  std::wstring line = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ended;
}

std::wstring Folder() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L"\\/"));
}

std::string ReadResult(const std::wstring& file) {
  std::string text;
  ReadTestFile(file, text);
  DeleteFileW(file.c_str());
  return text;
}

// The floor's figures for the file: its total and PDFium's part; -1 when it failed.
std::pair<double, double> Floor(const std::wstring& pdf, const std::wstring& result) {
  DeleteFileW(result.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (!RunAndWait(self, L"--floor \"" + result + L"\" \"" + pdf + L"\"")) return {-1, -1};
  double total = -1, pdfium = -1;
  if (std::sscanf(ReadResult(result).c_str(), "%lf %lf", &total, &pdfium) != 2) return {-1, -1};
  return {total, pdfium};
}

// Tessaro.exe's start to its first page shown; -1 when it failed.
double Program(const std::wstring& pdf, const std::wstring& result) {
  DeleteFileW(result.c_str());
  if (!RunAndWait(Folder() + L"\\Tessaro.exe", L"--script \"firstpage:" + result + L";quit\" \"" + pdf + L"\""))
    return -1;
  const std::string text = ReadResult(result);
  return text.empty() ? -1 : std::atof(text.c_str());
}

// A number read from a result file; -1 when there is none.
double ResultMs(const std::wstring& file) {
  const std::string text = ReadResult(file);
  return text.empty() ? -1 : std::atof(text.c_str());
}

// The bytes written again with object streams and a cross-reference stream.
std::string WithObjectStreams(const std::string& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("bench", bytes.data(), bytes.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

std::string Spread(const std::vector<double>& v, const char* format) {
  if (v.empty()) return "-";
  char text[96];
  std::string f = std::string(format) + " [" + format + "-" + format + "]";
  std::snprintf(text, sizeof(text), f.c_str(), Median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return text;
}

std::string NameOf(const std::wstring& path) {
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  return std::string(name.begin(), name.end());
}

// See the top: --later. Returns 1 when a run did not finish.
int PrintLaterPages(int rounds, int page, const std::vector<std::wstring>& files) {
  const std::wstring folder = MakeTestFolder(L"bench-later");
  const std::wstring first = folder + L"\\first.txt", shown = folder + L"\\shown.txt", pdfium = folder + L"\\pdfium.txt";
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring script = L"firstpage:" + first + L";page:" + std::to_wstring(page) + L";pageshown:" + shown +
                              L";quit";
  std::printf("page %d after the first page was shown, %d rounds\n", page, rounds);
  std::printf("per round: PDFium read+open+render of page %d / program: first page from start, page %d from its "
              "asking (ms)\n", page, page);
  int status = 0;
  for (const std::wstring& file : files) {
    std::vector<double> pdfiums, firsts, pages;
    for (int round = 0; round < rounds; ++round) {
      double p = -1, f = -1, s = -1;
      for (int k = 0; k < 2; ++k) {
        if ((round + k) % 2 == 0) {
          DeleteFileW(pdfium.c_str());
          if (RunAndWait(self, L"--pdfium \"" + pdfium + L"\" " + std::to_wstring(page) + L" \"" + file + L"\""))
            p = ResultMs(pdfium);
        } else {
          DeleteFileW(first.c_str());
          DeleteFileW(shown.c_str());
          if (RunAndWait(Folder() + L"\\Tessaro.exe", L"--script \"" + script + L"\" \"" + file + L"\"")) {
            f = ResultMs(first);
            s = ResultMs(shown);
          }
        }
      }
      if (p < 0 || f < 0 || s < 0) {
        std::printf("  %-16s round %d: did not finish:%s%s (failed, or not done within two minutes)\n",
                    NameOf(file).c_str(), round + 1, p < 0 ? " PDFium" : "", f < 0 || s < 0 ? " the program" : "");
        std::fflush(stdout);
        status = 1;
        continue;
      }
      std::printf("  %-16s round %d: %7.0f %7.0f %7.0f\n", NameOf(file).c_str(), round + 1, p, f, s);
      std::fflush(stdout);
      pdfiums.push_back(p);
      firsts.push_back(f);
      pages.push_back(s);
    }
    std::printf("%-16s PDFium page %d %s, program first page %s, page %d %s (median [min-max])\n",
                NameOf(file).c_str(), page, Spread(pdfiums, "%.0f").c_str(), Spread(firsts, "%.0f").c_str(), page,
                Spread(pages, "%.0f").c_str());
  }
  RemoveDirectoryW(folder.c_str());
  return status;
}

// The steps of the open on the worker, timed one by one in this process (the second of two
// passes, so that the file is in the system's cache): where a start's time on the file goes.
int PrintOpenSteps(const std::vector<std::wstring>& files) {
  std::wstring error;
  if (!LoadPdfium(error)) return 1;
  std::printf("open steps (ms): byte scan / streams found before page 1 (opening's own look; its object stream "
              "scan alone) / PDFium open / page sizes / outline / page 1 marks / the look at the rest of the file, "
              "waited for after them\n");
  for (const std::wstring& file : files) {
    for (int pass = 0; pass < 2; ++pass) {
      WorkerDoc doc;
      double t0 = NowMs();
      auto bytes = std::make_shared<ByteVector>();
      if (!ReadFileBytes(file, *bytes)) return 1;
      doc.bytes = bytes;
      double t1 = NowMs();
      const StreamScan scan = ScanStreams(bytes->data(), bytes->size(), kMaxPageContentBytes, kMaxMetadataBytes);
      double t2 = NowMs();
      const double scanMs = t2 - t1;
      const std::string none;
      ScanStreams(bytes->data(), bytes->size(), kMaxPageContentBytes, kMaxMetadataBytes, &none, true);
      const double packedMs = NowMs() - t2;
      // The parts of the look before page 1 with qpdf, each on its own (before the look, whose
      // later part would run beside them): the reading, the weighing of every object, the first
      // page's look.
      double parseMs = -1, weighMs = -1, firstMs = -1;
      size_t leftOut = 0;
      // The memory the process holds (MB) with qpdf's reading of the file, once the look began beside
      // PDFium, once PDFium measured every page, and once the look is done.
      uint64_t readingMb = 0, foundMb = 0, sizesMb = 0, settledMb = 0;
      const auto memoryMb = [] { return MemoryNowOf(GetCurrentProcess()) >> 20; };
      try {
        const double p0 = NowMs();
        std::shared_ptr<QPDF> parsed = ParseForLimits(*bytes, none);
        const double p1 = NowMs();
        leftOut = FindHeavyObjects(*parsed, *bytes).size();
        const double p2 = NowMs();
        FirstPageFits(*parsed, *bytes);
        const double p3 = NowMs();
        readingMb = memoryMb();
        parseMs = p1 - p0;
        weighMs = p2 - p1;
        firstMs = p3 - p2;
      } catch (...) {
      }
      t2 = NowMs();
      OversizedStreams found = FindOversizedStreams(doc.bytes, std::string(), true, &doc.laterCheck);
      const double foundMs = NowMs() - t2;
      foundMb = memoryMb();
      const double t3 = NowMs();
      doc.document = gPdf.FPDF_LoadMemDocument64(bytes->data(), bytes->size(), nullptr);
      double t4 = NowMs();
      const int count = doc.document ? gPdf.FPDF_GetPageCount(doc.document) : 0;
      for (int i = 0; i < count; ++i) {
        FS_SIZEF size{};
        gPdf.FPDF_GetPageSizeByIndexF(doc.document, i, &size);
      }
      double t5 = NowMs();
      sizesMb = memoryMb();
      std::vector<OutlineItem> outline;
      if (doc.document) ReadOutline(doc.document, nullptr, 0, outline);
      double t6 = NowMs();
      std::vector<StoredMarkup> marks;
      if (doc.document) ImportStoredMarkupsOfPage(doc, 0, marks);
      double t7 = NowMs();
      const bool later = doc.laterCheck != nullptr;
      SettleLaterCheck(doc);
      double t8 = NowMs();
      settledMb = memoryMb();
      if (pass == 1)
        std::printf(
            "%-16s read %.0f, scan %.0f (%s%s), found %.0f (its object stream scan %.0f; qpdf's reading %.0f, "
            "weighing %.0f leaving out %zu, first page %.0f), open %.0f, %d sizes %.0f, outline %.0f (%zu), "
            "marks %.0f, rest %s %.0f; memory (MB) with qpdf's reading %llu, found %llu, sizes %llu, settled %llu, "
            "the process's peak %llu\n",
            NameOf(file).c_str(), t1 - t0, scanMs, scan.withinLimits ? "proved" : "not proved",
            scan.noStoredMarks ? ", no marks" : "", foundMs, packedMs, parseMs, weighMs, leftOut, firstMs, t4 - t3,
            count, t5 - t4, t6 - t5, outline.size(), t7 - t6, later ? "later" : "at once", t8 - t7,
            static_cast<unsigned long long>(readingMb), static_cast<unsigned long long>(foundMb),
            static_cast<unsigned long long>(sizesMb), static_cast<unsigned long long>(settledMb),
            static_cast<unsigned long long>(PeakMemoryOf(GetCurrentProcess()) >> 20));
      DestroyWorkerDoc(doc);
    }
  }
  return 0;
}

// A count given on the command line: digits only, at least 1; -1 for anything else.
int CountArgument(const wchar_t* text) {
  if (!text || !*text || std::wcsspn(text, L"0123456789") != std::wcslen(text) || std::wcslen(text) > 7) return -1;
  const int n = _wtoi(text);
  return n >= 1 ? n : -1;
}

int PrintUsage() {
  std::printf(
      "bench_start [pages] [rounds] [file.pdf ...]   start to the first page drawn, beside the floor\n"
      "bench_start --steps file.pdf ...             the open's steps, timed\n"
      "bench_start --later rounds page file.pdf ...  a later page after the first, beside PDFium's own\n");
  return 2;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 4 && std::wstring(argv[1]) == L"--floor") return RunFloor(argv[2], argv[3]);
  if (argc >= 3 && std::wstring(argv[1]) == L"--steps") return PrintOpenSteps({argv + 2, argv + argc});
  if (argc >= 5 && std::wstring(argv[1]) == L"--pdfium") return RunPdfiumPage(argv[2], _wtoi(argv[3]), argv[4]);
  if (argc >= 5 && std::wstring(argv[1]) == L"--later") {
    const int rounds = CountArgument(argv[2]), page = CountArgument(argv[3]);
    if (rounds < 0 || page < 0) return PrintUsage();
    return PrintLaterPages(rounds, page, {argv + 4, argv + argc});
  }
  // Anything else that is not a count (--help, an option misspelt, a file given first) is not
  // taken for one.
  const int pages = argc >= 2 ? CountArgument(argv[1]) : 500;
  const int rounds = argc >= 3 ? CountArgument(argv[2]) : 5;
  if (pages < 0 || rounds < 0) return PrintUsage();

  std::wstring folder = MakeTestFolder(L"bench-start");
  std::wstring result = folder + L"\\result.txt";
  std::wstring onePage = folder + L"\\one-page.pdf";
  std::vector<std::wstring> files = {folder + L"\\text.pdf", folder + L"\\scan.pdf"};
  std::vector<std::wstring> made = files;
  made.push_back(onePage);
  if (!WriteTestFile(onePage, WithObjectStreams(MakeBookPdf(1, "One"))) ||
      !WriteTestFile(files[0], WithObjectStreams(MakeBookPdf(pages, "Start"))) ||
      !WriteTestFile(files[1], WithObjectStreams(MakeScannedPdf(pages)))) {
    std::printf("cannot write the benchmark's files\n");
    return 1;
  }
  for (int i = 3; i < argc; ++i) files.push_back(argv[i]);

  int status = 0;
  std::printf("start to first page drawn, %d rounds; own files of %d pages with object streams\n", rounds, pages);
  std::printf("per round: floor / PDFium open+render of page 1 / program / program on a one-page file (ms)\n");
  struct Summary {
    std::string name;
    std::vector<double> floors, pdfiums, programs, ones, ratios, overPdfium;
  };
  std::vector<Summary> summaries;
  for (const std::wstring& file : files) {
    Summary s;
    s.name = NameOf(file);
    for (int round = 0; round < rounds; ++round) {
      std::pair<double, double> floor{-1, -1};
      double program = -1, one = -1;
      for (int k = 0; k < 3; ++k) {
        switch ((round + k) % 3) {
          case 0: floor = Floor(file, result); break;
          case 1: program = Program(file, result); break;
          default: one = Program(onePage, result); break;
        }
      }
      if (floor.first <= 0 || program <= 0 || one <= 0) {
        // A start that failed or was stopped after two minutes has no time to show.
        std::printf("  %-16s round %d: did not finish:%s%s%s (failed, or not done within two minutes)\n",
                    s.name.c_str(), round + 1, floor.first <= 0 ? " the floor" : "",
                    program <= 0 ? " the program" : "", one <= 0 ? " the one-page start" : "");
        std::fflush(stdout);
        status = 1;
        continue;
      }
      std::printf("  %-16s round %d: %7.0f %7.0f %7.0f %7.0f\n", s.name.c_str(), round + 1, floor.first,
                  floor.second, program, one);
      std::fflush(stdout);
      s.floors.push_back(floor.first);
      s.pdfiums.push_back(floor.second);
      s.programs.push_back(program);
      s.ones.push_back(one);
      s.ratios.push_back(program / floor.first);
      s.overPdfium.push_back((program - one) / std::max(floor.second, 1.0));
    }
    summaries.push_back(std::move(s));
  }
  std::printf("\nmedians [min-max] over the rounds; ratios paired within each round\n");
  std::printf("%-16s %-20s %-20s %-20s %-20s %-20s %s\n", "file", "floor ms", "PDFium p.1 ms", "program ms",
              "one-page ms", "program/floor", "(program-one)/PDFium");
  for (const Summary& s : summaries)
    std::printf("%-16s %-20s %-20s %-20s %-20s %-20s %s\n", s.name.c_str(), Spread(s.floors, "%.0f").c_str(),
                Spread(s.pdfiums, "%.0f").c_str(), Spread(s.programs, "%.0f").c_str(), Spread(s.ones, "%.0f").c_str(),
                Spread(s.ratios, "%.2f").c_str(), Spread(s.overPdfium, "%.2f").c_str());
  for (const std::wstring& f : made) DeleteFileW(f.c_str());
  RemoveDirectoryW(folder.c_str());
  return status;
}
