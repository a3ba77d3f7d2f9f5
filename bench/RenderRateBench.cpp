// Benchmark: the engine's page render (RenderDocPage, as the worker serves a render request)
// against the floor, PDFium alone rendering the same pages into a bitmap of its own that it keeps
// from page to page (as the engine keeps its bitmaps in its pool), on the worker thread of this
// process, side by side in one run. Letter pages at 144 dpi (1224 x 1584 pixels), for a text
// document and for a scanned one (a page-sized JPEG per page). The passes alternate round by
// round; the figures are the medians of the rounds, and the ratio is the median of the rounds'
// engine time over floor time (below 1: the engine is faster). The engine's bitmaps are handed
// back after each page as the view hands them back once it has its device bitmap; the engine is
// also timed with every bitmap new, for comparison.
//
//   scripts/wine-run.sh build/bin/bench_render_rate.exe [pages] [rounds]
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/OnWorker.h"
#include "engine/PageBitmapPool.h"
#include "engine/PageServices.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted: the benchmark calls the worker through OnWorker

namespace {

constexpr uint32_t kLongSide144Dpi = 1584;  // 11 inches at 144 dpi

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Every page through the engine's render, each bitmap handed back as the view does once it has
// made its device bitmap; false when a page gave no bitmap.
// With handBack false every bitmap is released instead, so each page gets fresh memory.
bool EnginePass(WorkerDoc& doc, int pages, bool handBack = true) {
  for (int i = 0; i < pages; ++i) {
    IWICBitmap* bitmap = RenderDocPage(doc, i, kLongSide144Dpi);
    if (!bitmap) return false;
    if (handBack) RecyclePageBitmap(bitmap);
    else bitmap->Release();
  }
  return true;
}

// Every page through PDFium alone: load, its bitmap filled white (one bitmap kept for the pass,
// made anew only when a page needs another size), page and form layer drawn, page released.
bool PdfiumPass(WorkerDoc& doc, int pages) {
  FPDF_FORMHANDLE form = EnsureFormHandle(doc);
  FPDF_BITMAP bitmap = nullptr;
  int bitmapW = 0, bitmapH = 0;
  bool ok = true;
  for (int i = 0; i < pages && ok; ++i) {
    FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, i);
    if (!page) {
      ok = false;
      break;
    }
    if (form) gPdf.FORM_OnAfterLoadPage(page, form);
    double w = gPdf.FPDF_GetPageWidthF(page), h = gPdf.FPDF_GetPageHeightF(page);
    double scale = kLongSide144Dpi / std::max(std::max(w, h), 1.0);
    int bw = std::max(1, static_cast<int>(w * scale + 0.5)), bh = std::max(1, static_cast<int>(h * scale + 0.5));
    if (bitmap && (bw != bitmapW || bh != bitmapH)) {
      gPdf.FPDFBitmap_Destroy(bitmap);
      bitmap = nullptr;
    }
    if (!bitmap) {
      bitmap = gPdf.FPDFBitmap_CreateEx(bw, bh, kPdfBitmapBGRx, nullptr, 0);
      bitmapW = bw;
      bitmapH = bh;
    }
    ok = bitmap != nullptr;
    if (ok) {
      gPdf.FPDFBitmap_FillRect(bitmap, 0, 0, bw, bh, 0xFFFFFFFF);
      gPdf.FPDF_RenderPageBitmap(bitmap, page, 0, 0, bw, bh, 0, kPdfRenderAnnot);
      if (form) gPdf.FPDF_FFLDraw(form, bitmap, page, 0, 0, bw, bh, 0, kPdfRenderAnnot);
    }
    if (form) gPdf.FORM_OnBeforeClosePage(page, form);
    gPdf.FPDF_ClosePage(page);
  }
  if (bitmap) gPdf.FPDFBitmap_Destroy(bitmap);
  return ok;
}

struct Rates {
  double engine = 0, pdfium = 0;  // pages per second, medians
  double ratio = 0;               // median of the rounds' engine time / PDFium time
  double freshRatio = 0;          // the same with every engine bitmap new (none handed back)
  bool ok = false;
};

Rates Measure(const std::wstring& path, int pages, int rounds) {
  return OnWorker<Rates>([&]() {
    Rates r;
    WorkerDoc doc;
    if (!LoadDocument(doc, path, std::nullopt).empty()) return r;
    // One untimed pass each, so that both start with the document's shared resources parsed.
    r.ok = EnginePass(doc, std::min(pages, 3)) && PdfiumPass(doc, std::min(pages, 3));
    std::vector<double> engine, pdfium, ratio, freshRatio;
    for (int round = 0; round < rounds && r.ok; ++round) {
      double times[3] = {};  // engine, PDFium alone, engine with fresh bitmaps
      for (int k = 0; k < 3; ++k) {
        int pass = (round + k) % 3;
        double t = NowMs();
        if (pass == 0) r.ok = r.ok && EnginePass(doc, pages);
        if (pass == 1) r.ok = r.ok && PdfiumPass(doc, pages);
        if (pass == 2) r.ok = r.ok && EnginePass(doc, pages, false);
        times[pass] = NowMs() - t;
      }
      engine.push_back(pages * 1000.0 / times[0]);
      pdfium.push_back(pages * 1000.0 / times[1]);
      ratio.push_back(times[0] / times[1]);
      freshRatio.push_back(times[2] / times[1]);
    }
    DestroyWorkerDoc(doc);
    r.engine = Median(engine);
    r.pdfium = Median(pdfium);
    r.ratio = Median(ratio);
    r.freshRatio = Median(freshRatio);
    return r;
  });
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const int pages = argc >= 2 ? std::max(1, _wtoi(argv[1])) : 60;
  const int rounds = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 5;

  std::wstring folder = MakeTestFolder(L"bench-render");
  struct Kind {
    const char* name;
    std::wstring path;
    std::string bytes;
  } kinds[] = {
      {"text", folder + L"\\text.pdf", MakeBookPdf(pages, "Render")},
      {"scanned", folder + L"\\scanned.pdf", MakeScannedPdf(pages)},
  };
  StartWorker();
  int status = 0;
  std::printf("%d Letter pages at 144 dpi (1224 x 1584), %d rounds, medians\n", pages, rounds);
  for (Kind& kind : kinds) {
    if (!WriteTestFile(kind.path, kind.bytes)) {
      std::printf("cannot write %ls\n", kind.path.c_str());
      status = 1;
      continue;
    }
    Rates r = Measure(kind.path, pages, rounds);
    if (!r.ok) {
      std::printf("%-8s could not be rendered\n", kind.name);
      status = 1;
      continue;
    }
    std::printf(
        "%-8s engine %6.1f pages/s   PDFium alone %6.1f pages/s   engine / PDFium (time) %.3f "
        "(%.3f with a new bitmap for every page)\n",
        kind.name, r.engine, r.pdfium, r.ratio, r.freshRatio);
    DeleteFileW(kind.path.c_str());
  }
  StopWorker();
  RemoveDirectoryW(folder.c_str());
  return status;
}
