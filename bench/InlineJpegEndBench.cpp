// Benchmark: what finding where an inline JPEG picture's data ends costs the content reader (it
// decodes the JPEG as PDFium does, at an eighth of its size), against PDFium alone loading the same
// page (it decodes the picture whole while it reads the content). The figure the bound on the
// samples the reader decodes is worked out from:
//
//   scripts/wine-run.sh build/bin/bench_inline_jpeg_end.exe <side in pixels> <rounds>
//
// The picture is a colour JPEG of side x side pixels of noise, drawn inline on a Letter page
// followed by a line of text; each round times both, and the medians are printed with their range.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/PdfiumApi.h"
#include "engine/guards/DrawExpansion.h"
#include "support/ExpandingPdfs.h"
#include "support/ImagePdfs.h"

namespace {

struct Spread {
  double median, least, most;
};
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 256;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::wstring error;
  if (!LoadPdfium(error)) {
    std::fprintf(stderr, "PDFium did not load\n");
    return 1;
  }
  const std::string s = std::to_string(side);
  const std::string content = "q 500 0 0 500 50 150 cm BI /W " + s + " /H " + s + " /BPC 8 /CS /RGB /F /DCT ID " +
                              MakeTestJpeg(side, side, 3, 5) + "\nEI Q BT /F1 12 Tf 72 72 Td (Do you see it?) Tj ET\n";
  const std::string pdf = MakeContentPdf(content);
  std::vector<double> reader, pdfium;
  bool allCertain = true;
  for (int r = 0; r < rounds; ++r) {
    double t = NowMs();
    bool certain = false;
    ContentCalls(content, {}, &certain);
    reader.push_back(NowMs() - t);
    allCertain = allCertain && certain;
    t = NowMs();
    FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
    FPDF_PAGE page = doc ? gPdf.FPDF_LoadPage(doc, 0) : nullptr;
    const int objects = page ? gPdf.FPDFPage_CountObjects(page) : -1;
    pdfium.push_back(NowMs() - t);
    if (page) gPdf.FPDF_ClosePage(page);
    if (doc) gPdf.FPDF_CloseDocument(doc);
    if (objects < 2) std::fprintf(stderr, "PDFium built %d objects\n", objects);
  }
  const Spread a = SpreadOf(reader), b = SpreadOf(pdfium);
  std::printf("%dx%d colour JPEG (%zu KB inline), %d rounds%s\n", side, side, content.size() / 1024, rounds,
              allCertain ? "" : " (the reader did not find the end)");
  std::printf("reader to the picture's end: %.1f ms [%.1f-%.1f]\n", a.median, a.least, a.most);
  std::printf("PDFium loading the page:     %.1f ms [%.1f-%.1f]\n", b.median, b.least, b.most);
  UnloadPdfium();
  return 0;
}
