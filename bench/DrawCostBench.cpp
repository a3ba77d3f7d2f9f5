// Benchmark: what PDFium alone takes, in memory and time, to draw pages that hold much: many
// square annotations on one page, a form of many filled fields (with and without a form
// environment), and page content of many megabytes of line segments. The figures the program's
// bounds are worked out from. Files are made by one run and drawn by another, so that each drawing
// run's peak memory is its own:
//
//   scripts/wine-run.sh build/bin/bench_draw_cost.exe squares <count> <file>
//   scripts/wine-run.sh build/bin/bench_draw_cost.exe form <pages> <fields per page> <file>
//   scripts/wine-run.sh build/bin/bench_draw_cost.exe grouped-form <pages> <fields per page> <file>
//   scripts/wine-run.sh build/bin/bench_draw_cost.exe lines <megabytes> <file>
//   scripts/wine-run.sh build/bin/bench_draw_cost.exe ops <do|sh|quote|tj|re|ref|l|clip|q|bi|bmc|longtext|kerned>
//       <count> <file>
//   scripts/wine-run.sh build/bin/bench_draw_cost.exe draw <file> [annots|plain|form] [pages]
//   scripts/wine-run.sh build/bin/bench_draw_cost.exe guard <file>
//
// `draw` loads the file from memory, makes a form environment with `form` (timed), and draws the
// first pages (1 unless given) at 1024 pixels on the long side with the annotation layer (`annots`,
// the default, and `form`) or without it (`plain`), each page twice, printing the time of each and
// the process's private memory before and at its peak, and how many pixels of the first page are
// not white, red (squares) or light blue (form fields).
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/PdfiumApi.h"
#include "engine/OpenThreads.h"
#include "engine/guards/StreamLimits.h"
#include "support/FormPdf.h"
#include "support/HostileFiles.h"
#include "support/OperatorPdfs.h"
#include "support/TestPdfs.h"

namespace {

struct Memory {
  double nowMb = 0, peakMb = 0;
};

// As the program's own tests count its peak: the larger of the private bytes and the working set.
Memory ProcessMemory() {
  return {MemoryNowOf(GetCurrentProcess()) / 1048576.0, PeakMemoryOf(GetCurrentProcess()) / 1048576.0};
}

// A Letter page whose content is `megabytes` MB of short line segments (as a dense map draws
// them), deflated.
std::string MakeLinesPdf(int megabytes) {
  std::string content;
  content.reserve(static_cast<size_t>(megabytes) << 20);
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  content += "0.2 0.3 0.6 RG 0.3 w\n";
  while (content.size() < (static_cast<size_t>(megabytes) << 20)) {
    const int x = 20 + next(560), y = 20 + next(740);
    content += std::to_string(x) + "." + std::to_string(next(10)) + " " + std::to_string(y) + " m " +
               std::to_string(x + next(12)) + " " + std::to_string(y + next(12)) + " l S\n";
  }
  TestPdfOptions options;
  options.pages = {TestPage{}};
  const std::string plain = MakeTestPdf(options);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  content.clear();
  content.shrink_to_fit();
  QPDFWriter writer(pdf);
  writer.setCompressStreams(true);
  return WritePdfBytes(writer);
}

// The same form with each page's fields made the kids of one field of their own ("p<page>"), as
// forms made by a designer group theirs.
std::string GroupedByPage(const std::string& form) {
  QPDF pdf;
  pdf.processMemoryFile("form", form.data(), form.size());
  QPDFObjectHandle grouped = QPDFObjectHandle::newArray();
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  for (size_t p = 0; p < pages.size(); ++p) {
    QPDFObjectHandle parent = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /T (p" + std::to_string(p) + ") /FT /Tx /Kids [] >>"));
    for (QPDFObjectHandle widget : pages[p].getKey("/Annots").aitems()) {
      widget.replaceKey("/Parent", parent);
      widget.removeKey("/FT");
      parent.getKey("/Kids").appendItem(widget);
    }
    grouped.appendItem(parent);
  }
  pdf.getRoot().getKey("/AcroForm").replaceKey("/Fields", grouped);
  QPDFWriter writer(pdf);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  return WritePdfBytes(writer);
}

struct Pixels {
  long long notWhite = 0, red = 0, blue = 0;
};

Pixels CountPixels(FPDF_BITMAP bitmap) {
  Pixels p;
  const int w = gPdf.FPDFBitmap_GetWidth(bitmap), h = gPdf.FPDFBitmap_GetHeight(bitmap);
  const int stride = gPdf.FPDFBitmap_GetStride(bitmap);
  const unsigned char* data = static_cast<const unsigned char*>(gPdf.FPDFBitmap_GetBuffer(bitmap));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* px = data + static_cast<size_t>(y) * stride + x * 4;  // B G R x
      if (px[0] < 250 || px[1] < 250 || px[2] < 250) ++p.notWhite;
      if (px[2] > 200 && px[1] < 80 && px[0] < 80) ++p.red;
      if (px[0] > 240 && px[1] > 190 && px[1] < 215 && px[2] > 140 && px[2] < 165) ++p.blue;
    }
  return p;
}

int Draw(const std::wstring& path, const std::string& how, int pages) {
  std::string bytes;
  if (!ReadTestFile(path, bytes)) {
    std::printf("cannot read the file\n");
    return 1;
  }
  std::wstring error;
  if (!LoadPdfium(error)) {
    std::printf("cannot load pdfium.dll\n");
    return 1;
  }
  Memory m0 = ProcessMemory();
  double t = NowMs();
  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) {
    std::printf("PDFium cannot open the file\n");
    return 1;
  }
  Memory m1 = ProcessMemory();
  std::printf("file %.1f MB, loaded in %.0f ms, private memory %.0f -> %.0f MB\n", bytes.size() / 1048576.0,
              NowMs() - t, m0.nowMb, m1.nowMb);
  FPDF_FORMHANDLE form = nullptr;
  auto info = std::make_unique<FPDF_FORMFILLINFO>();
  if (how == "form") {
    std::memset(info.get(), 0, sizeof(FPDF_FORMFILLINFO));
    info->version = 1;
    t = NowMs();
    form = gPdf.FPDFDOC_InitFormFillEnvironment(doc, info.get());
    Memory m = ProcessMemory();
    std::printf("form environment %s in %.0f ms, private memory %.0f MB (peak %.0f MB)\n", form ? "made" : "NOT made",
                NowMs() - t, m.nowMb, m.peakMb);
  }
  const int flags = how == "plain" ? 0 : kPdfRenderAnnot;
  const int count = std::min(pages, gPdf.FPDF_GetPageCount(doc));
  double total = 0;
  for (int i = 0; i < count; ++i) {
    for (int round = 0; round < 2; ++round) {
      Memory before = ProcessMemory();
      t = NowMs();
      FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, i);
      if (!page) {
        std::printf("page %d does not load\n", i + 1);
        return 1;
      }
      if (form) gPdf.FORM_OnAfterLoadPage(page, form);
      const double w = gPdf.FPDF_GetPageWidthF(page), h = gPdf.FPDF_GetPageHeightF(page);
      const double scale = 1024.0 / std::max(std::max(w, h), 1.0);
      const int bw = std::max(1, static_cast<int>(w * scale + 0.5));
      const int bh = std::max(1, static_cast<int>(h * scale + 0.5));
      FPDF_BITMAP bitmap = gPdf.FPDFBitmap_CreateEx(bw, bh, kPdfBitmapBGRx, nullptr, 0);
      gPdf.FPDFBitmap_FillRect(bitmap, 0, 0, bw, bh, 0xFFFFFFFF);
      gPdf.FPDF_RenderPageBitmap(bitmap, page, 0, 0, bw, bh, 0, flags);
      if (form) gPdf.FPDF_FFLDraw(form, bitmap, page, 0, 0, bw, bh, 0, flags);
      const double ms = NowMs() - t;
      total += ms;
      Memory after = ProcessMemory();
      if (i < 3 || i == count - 1) {
        std::printf("page %d draw %d: %.0f ms, private memory %.0f -> %.0f MB, peak %.0f MB", i + 1, round + 1, ms,
                    before.nowMb, after.nowMb, after.peakMb);
        if (i == 0) {
          Pixels p = CountPixels(bitmap);
          std::printf(", pixels not white %lld, red %lld, light blue %lld", p.notWhite, p.red, p.blue);
        }
        std::printf("\n");
      }
      gPdf.FPDFBitmap_Destroy(bitmap);
      if (form) gPdf.FORM_OnBeforeClosePage(page, form);
      gPdf.FPDF_ClosePage(page);
    }
  }
  std::printf("%d page(s) drawn twice in %.0f ms in all; peak private memory %.0f MB\n", count, total,
              ProcessMemory().peakMb);
  if (form) gPdf.FPDFDOC_ExitFormFillEnvironment(form);
  gPdf.FPDF_CloseDocument(doc);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring mode = argc >= 2 ? argv[1] : L"";
  auto arg = [&](int i) { return argc > i ? std::wstring(argv[i]) : std::wstring(); };
  auto write = [](const std::wstring& path, const std::string& bytes) {
    std::printf("%.2f MB written\n", bytes.size() / 1048576.0);
    return WriteTestFile(path, bytes) ? 0 : 1;
  };
  if (mode == L"squares" && argc >= 4) return write(arg(3), MakeManyAnnotsPdf(ManyAnnots::Squares, _wtoi(argv[2])));
  if (mode == L"form" && argc >= 5) return write(arg(4), MakeFilledFormPdf(_wtoi(argv[2]), _wtoi(argv[3])));
  if (mode == L"grouped-form" && argc >= 5)
    return write(arg(4), GroupedByPage(MakeFilledFormPdf(_wtoi(argv[2]), _wtoi(argv[3]))));
  if (mode == L"unlisted-form" && argc >= 5) {
    QPDF pdf;
    const std::string form = MakeFilledFormPdf(_wtoi(argv[2]), _wtoi(argv[3]));
    pdf.processMemoryFile("form", form.data(), form.size());
    pdf.getRoot().getKey("/AcroForm").replaceKey("/Fields", QPDFObjectHandle::newArray());
    QPDFWriter writer(pdf);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setCompressStreams(true);
    return write(arg(4), WritePdfBytes(writer));
  }
  if (mode == L"lines" && argc >= 4) return write(arg(3), MakeLinesPdf(_wtoi(argv[2])));
  if (mode == L"ops" && argc >= 5) {
    static const std::pair<const wchar_t*, CheapOperator> kKinds[] = {
        {L"do", CheapOperator::PictureDraw},         {L"sh", CheapOperator::Shading},
        {L"quote", CheapOperator::NextLineText},     {L"tj", CheapOperator::ShownText},
        {L"re", CheapOperator::Rectangles},          {L"ref", CheapOperator::FilledRectangles},
        {L"l", CheapOperator::LineSegments},         {L"clip", CheapOperator::Clips},
        {L"q", CheapOperator::Saves},                {L"bi", CheapOperator::InlinePictures},
        {L"bmc", CheapOperator::MarkedContent},      {L"longtext", CheapOperator::LongText},
        {L"kerned", CheapOperator::KernedText}};
    for (const auto& [name, kind] : kKinds)
      if (arg(2) == name) return write(arg(4), MakeCheapOperatorPdf(kind, static_cast<size_t>(_wtoi(argv[3]))));
  }
  if (mode == L"guard" && argc >= 3) {
    // What the look before opening leaves out of the file, and how long it takes.
    std::string bytes;
    if (!ReadTestFile(arg(2), bytes)) return 1;
    auto shared = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
    const double t = NowMs();
    const OversizedStreams found = FindOversizedStreams(shared, "");
    std::printf("looked at in %.0f ms: %zu streams left out, %zu pages blank, %zu pages without a part\n", NowMs() - t,
                found.ranges.size(), found.pages.size(), found.partPages.size());
    return 0;
  }
  if (mode == L"draw" && argc >= 3) {
    const std::wstring how = argc >= 4 ? arg(3) : L"annots";
    return Draw(arg(2), std::string(how.begin(), how.end()), argc >= 5 ? std::max(1, _wtoi(argv[4])) : 1);
  }
  std::printf("usage: squares <count> <file> | form <pages> <fields> <file> | lines <MB> <file> | "
              "draw <file> [annots|plain|form] [pages]\n");
  return 2;
}
