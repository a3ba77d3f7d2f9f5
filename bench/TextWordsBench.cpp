// Measure: the words of a real document's pages as the program reads them (GetOrderedText, as a
// copy of the whole page gives them) beside PDFium's own text of the same pages
// (FPDFText_GetText), and the Word and Excel exports of those pages. Writes the texts as UTF-8,
// one form feed after each page, for comparison with other tools (bench/text_words.py compares
// them with pdftotext).
//
//   scripts/wine-run.sh build/bin/bench_text_words.exe FILE FIRST COUNT OUT-PREFIX [office]
//   (writes OUT-PREFIX.program.txt and OUT-PREFIX.pdfium.txt, with "office" also OUT-PREFIX.docx
//   and OUT-PREFIX.xlsx; pages are 1-based)
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/OnWorker.h"
#include "engine/PdfiumApi.h"
#include "engine/ReadingOrder.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "output/Job.h"
#include "output/TextUtf8.h"

namespace {

// PDFium's own text of the page, and the page's size in points.
std::wstring PdfiumText(const std::wstring& path, int32_t pageIndex, float& width, float& height) {
  return OnWorker<std::wstring>([&]() {
    std::wstring text;
    FPDF_DOCUMENT document = GetFileDoc(path);
    if (!document) return text;
    FPDF_PAGE page = gPdf.FPDF_LoadPage(document, pageIndex);
    if (!page) return text;
    width = gPdf.FPDF_GetPageWidthF(page);
    height = gPdf.FPDF_GetPageHeightF(page);
    FPDF_TEXTPAGE textPage = gPdf.FPDFText_LoadPage(page);
    if (textPage) {
      int n = gPdf.FPDFText_CountChars(textPage);
      if (n > 0) {
        std::vector<unsigned short> buffer(static_cast<size_t>(n) + 1);
        int got = gPdf.FPDFText_GetText(textPage, 0, n, buffer.data());
        for (int i = 0; i + 1 < got; ++i) text.push_back(static_cast<wchar_t>(buffer[static_cast<size_t>(i)]));
      }
      gPdf.FPDFText_ClosePage(textPage);
    }
    gPdf.FPDF_ClosePage(page);
    return text;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_text_words FILE FIRST COUNT OUT-PREFIX\n");
    return 2;
  }
  const std::wstring path = FromUtf8(argv[1]);
  const int first = std::max(1, std::atoi(argv[2]));
  const int count = std::max(1, std::atoi(argv[3]));
  const std::string prefix = argv[4];
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  StartWorker();

  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Source source;
  source.id = 1;
  source.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  source.displayName = L"measure";
  source.pageCount = first + count - 1;

  std::ofstream program(prefix + ".program.txt", std::ios::binary);
  std::ofstream pdfium(prefix + ".pdfium.txt", std::ios::binary);
  std::vector<PageItem> items;
  for (int p = first; p < first + count; ++p) {
    float width = 0, height = 0;
    std::wstring own = PdfiumText(path, p - 1, width, height);
    std::vector<TextChar> chars = PageCharsSync(source, p - 1);
    const float aspect = width > 0 && height > 0 ? width / height : 1;
    std::wstring ordered = GetOrderedText(chars, 0, static_cast<int32_t>(chars.size()) - 1, aspect);
    program << ToUtf8(ordered) << "\n\f";
    pdfium << ToUtf8(own) << "\n\f";
    PageItem item;
    item.id = p;
    item.sourceId = source.id;
    item.pageIndex = p - 1;
    item.widthPt = width;
    item.heightPt = height;
    items.push_back(item);
  }
  program.close();  // the texts stay whatever becomes of the exports
  pdfium.close();
  bool ok = true;
  if (argc > 5 && std::string(argv[5]) == "office") {
    for (JobKind kind : {JobKind::Word, JobKind::Excel}) {
      Job job;
      job.kind = kind;
      job.sources = {source};
      job.pages = items;
      job.output = FromUtf8(prefix + (kind == JobKind::Word ? ".docx" : ".xlsx"));
      std::printf("%s export...\n", kind == JobKind::Word ? "Word" : "Excel");
      std::fflush(stdout);
      Job done = RunJobSync(std::move(job));
      if (!done.ok) std::fprintf(stderr, "export failed: %s\n", ToUtf8(done.error).c_str());
      ok = ok && done.ok;
    }
  }
  ReleaseFileDoc();
  StopWorker();
  std::printf("pages %d..%d written to %s.*\n", first, first + count - 1, prefix.c_str());
  return ok ? 0 : 1;
}
