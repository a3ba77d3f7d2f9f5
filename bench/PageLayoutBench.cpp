// Benchmark of the page operations, measured side by side in one run:
// - two-up of a book-like PDF through LayoutPagesToMemory (save pipeline, read-back, form XObjects,
//   write to memory) against qpdf alone placing the same pages as form XObjects two to a sheet in
//   this process, with the cost per page of the two-up at a small and a large page count;
// - trimming the white margins of scanned pages (the crop thread's body: a render of every page
//   on the worker, the crop, and the worker opening the result) against rendering those pages
//   alone.
//
//   scripts/wine-run.sh build/bin/bench_page_layout.exe [two-up pages] [scanned pages] [small] [large]
//   (defaults 500, 100, 100 and 1000)
#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/PageOperations.h"
#include "engine/OnWorker.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"
#include "output/SheetLayout.h"
#include "shell/AppState.h"
#include "support/PageOperationPdfs.h"
#include "support/TestPdfs.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Source MakeSource(int32_t id, const std::string& bytes, int32_t pageCount) {
  Source s;
  s.id = id;
  s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.displayName = L"bench";
  s.pageCount = pageCount;
  return s;
}

std::vector<PageItem> PagesOf(const Source& s) {
  std::vector<PageItem> pages;
  for (int32_t i = 0; i < s.pageCount; ++i) {
    PageItem p;
    p.id = i + 1;
    p.sourceId = s.id;
    p.pageIndex = i;
    pages.push_back(p);
  }
  return pages;
}

double TwoUpWithLayout(const Source& source) {
  SharedBytes bytes;
  std::wstring error;
  auto start = Clock::now();
  if (!LayoutPagesToMemory({source}, PagesOf(source), {}, {}, 2, bytes, error)) {
    fprintf(stderr, "two-up failed\n");
    std::exit(1);
  }
  return MsSince(start);
}

// The floor: the pages placed two to a landscape A4 sheet as form XObjects by qpdf alone.
double TwoUpWithQpdf(const Source& source) {
  auto start = Clock::now();
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("floor", reinterpret_cast<const char*>(source.bytes->data()), source.bytes->size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  std::vector<QPDFObjectHandle> forms, sheets;
  for (QPDFPageObjectHelper& p : pages) forms.push_back(p.getFormXObjectForPage(true));
  QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
  for (size_t s = 0; s < pages.size(); s += 2) {
    QPDFObjectHandle sheet = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 841.89 595.276] /Resources << /XObject << >> >> >>"));
    QPDFPageObjectHelper helper(sheet);
    std::string content;
    for (size_t k = 0; k < 2 && s + k < pages.size(); ++k) {
      std::string name = "/TsP" + std::to_string(k);
      sheet.getKey("/Resources").getKey("/XObject").replaceKey(name, forms[s + k]);
      QPDFObjectHandle::Rectangle slot = k == 0 ? QPDFObjectHandle::Rectangle(18, 18, 411.945, 577.276)
                                                : QPDFObjectHandle::Rectangle(429.945, 18, 823.89, 577.276);
      content += helper.placeFormXObject(forms[s + k], name, slot, false, true, true);
    }
    sheet.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    sheet.replaceKey("/Parent", tree);
    sheets.push_back(sheet);
  }
  tree.replaceKey("/Kids", QPDFObjectHandle::newArray(sheets));
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(sheets.size())));
  pdf.getRoot().replaceKey("/Pages", tree);
  pdf.updateAllPagesCache();
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  delete writer.getBuffer();
  return MsSince(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::unique_ptr<LoadResult> WaitForResult() {
  MSG msg;
  for (;;) {
    if (PeekMessageW(&msg, gMainWnd, WM_APP_LOAD_RESULT, WM_APP_LOAD_RESULT, PM_REMOVE))
      return TakeLoadResult(msg.wParam, msg.lParam);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
  }
}

// The crop thread's whole work on every page, until the worker has opened the result.
double Trim(const Source& source, int* trimmed) {
  CropThreadInput in;
  in.op = std::make_shared<CropOp>();
  in.op->trim = true;
  in.opId = 1;
  in.pages = PagesOf(source);
  for (const PageItem& p : in.pages) in.op->pageIds.push_back(p.id);
  in.sources = {source};
  auto start = Clock::now();
  CropWorker(in);
  std::unique_ptr<LoadResult> result = WaitForResult();
  double ms = MsSince(start);
  if (!result || result->sources.empty()) {
    fprintf(stderr, "trim failed\n");
    std::exit(1);
  }
  *trimmed = static_cast<int>(in.op->pageIds.size());
  return ms;
}

double RenderOnly(const Source& source) {
  auto start = Clock::now();
  for (int32_t i = 0; i < source.pageCount; ++i)
    if (IWICBitmap* b = RenderSourceSync(source, i, 1200)) b->Release();
  return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  int twoUpPages = argc > 1 ? std::max(2, std::atoi(argv[1])) : 500;
  int scanPages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  int small = argc > 3 ? std::max(2, std::atoi(argv[3])) : 100;
  int large = argc > 4 ? std::max(small, std::atoi(argv[4])) : 1000;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  StartWorker();

  Source book = MakeSource(1, MakeBookPdf(twoUpPages, "bench"), twoUpPages);
  TwoUpWithLayout(book);  // warm-up of both paths
  TwoUpWithQpdf(book);
  std::vector<double> layouts, floors;
  for (int r = 0; r < 3; ++r) {
    layouts.push_back(TwoUpWithLayout(book));
    floors.push_back(TwoUpWithQpdf(book));
  }
  double layout = Median(layouts), floor = Median(floors);
  printf("two-up of a %d-page PDF (%zu bytes), median of 3:\n", twoUpPages, book.bytes->size());
  printf("  LayoutPagesToMemory  %8.1f ms\n", layout);
  printf("  qpdf alone           %8.1f ms\n", floor);
  printf("  ratio                %8.2f\n", layout / floor);

  Source smallBook = MakeSource(2, MakeBookPdf(small, "small"), small);
  Source largeBook = MakeSource(3, MakeBookPdf(large, "large"), large);
  TwoUpWithLayout(smallBook);
  double perSmall = Median({TwoUpWithLayout(smallBook), TwoUpWithLayout(smallBook), TwoUpWithLayout(smallBook)}) / small;
  double perLarge = Median({TwoUpWithLayout(largeBook), TwoUpWithLayout(largeBook), TwoUpWithLayout(largeBook)}) / large;
  printf("two-up cost per page:\n");
  printf("  %5d pages          %8.3f ms/page\n", small, perSmall);
  printf("  %5d pages          %8.3f ms/page\n", large, perLarge);
  printf("  ratio large/small    %8.2f\n", perLarge / perSmall);

  Source scans = MakeSource(4, MakeScannedPagesPdf(scanPages), scanPages);
  int trimmed = 0;
  double render = RenderOnly(scans);
  double trim = Trim(scans, &trimmed);
  printf("trim of %d scanned pages (%d trimmed):\n", scanPages, trimmed);
  printf("  trim                 %8.1f ms (%.1f ms/page)\n", trim, trim / scanPages);
  printf("  rendering alone      %8.1f ms\n", render);
  printf("  ratio                %8.2f\n", trim / render);

  StopWorker();
  DestroyWindow(gMainWnd);
  return trimmed == scanPages ? 0 : 1;
}
