// Benchmark: what PDFium and qpdf build for one large object a file declares: an array of many
// items, a dictionary of many keys, an object stream of many objects. The files are made by
// bench/object_cost.py; each run reads one of them with one reader, so that its peak memory is its
// own:
//
//   python3 bench/object_cost.py <file> array|dict|objstm <count>
//   scripts/wine-run.sh build/bin/bench_object_cost.exe pdfium <file>
//   scripts/wine-run.sh build/bin/bench_object_cost.exe qpdf <file>
//
// `pdfium` opens the file from memory, loads its page and counts its annotations (which reads the
// object its /Annots names); `qpdf` opens it and reads that object through the page. Each prints the
// process's private memory before the object is read and at its peak, and the time the read took.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdio>
#include <string>

#include "bench/BenchClock.h"
#include "engine/PdfiumApi.h"
#include "support/TestPdfs.h"

namespace {

struct Memory {
  double nowMb = 0, peakMb = 0;
};

Memory PrivateMemory() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return {c.PagefileUsage / 1048576.0, c.PeakPagefileUsage / 1048576.0};
}

int ReadWithPdfium(const std::string& bytes) {
  std::wstring error;
  if (!LoadPdfium(error)) {
    std::printf("cannot load pdfium.dll\n");
    return 1;
  }
  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  FPDF_PAGE page = doc ? gPdf.FPDF_LoadPage(doc, 0) : nullptr;
  if (!page) {
    std::printf("PDFium cannot open the file\n");
    return 1;
  }
  const Memory before = PrivateMemory();
  const double t = NowMs();
  const int annots = gPdf.FPDFPage_GetAnnotCount(page);
  const double ms = NowMs() - t;
  const Memory after = PrivateMemory();
  std::printf("pdfium annots=%d before=%.1f MB peak=%.1f MB read=%.0f ms\n", annots, before.nowMb, after.peakMb, ms);
  gPdf.FPDF_ClosePage(page);
  gPdf.FPDF_CloseDocument(doc);
  return 0;
}

int ReadWithQpdf(const std::string& bytes) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("bench", bytes.data(), bytes.size());
  QPDFObjectHandle page = pdf.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0);
  const Memory before = PrivateMemory();
  const double t = NowMs();
  QPDFObjectHandle annots = page.getKey("/Annots");
  const int items = annots.isArray() ? annots.getArrayNItems()
                                     : (annots.isDictionary() ? static_cast<int>(annots.getKeys().size()) : 0);
  const double ms = NowMs() - t;
  const Memory after = PrivateMemory();
  std::printf("qpdf items=%d before=%.1f MB peak=%.1f MB read=%.0f ms\n", items, before.nowMb, after.peakMb, ms);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) {
    std::printf("usage: bench_object_cost pdfium|qpdf <file>\n");
    return 2;
  }
  std::string bytes;
  if (!ReadTestFile(argv[2], bytes)) {
    std::printf("cannot read the file\n");
    return 1;
  }
  const std::wstring how = argv[1];
  return how == L"pdfium" ? ReadWithPdfium(bytes) : ReadWithQpdf(bytes);
}
