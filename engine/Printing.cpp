/*
 * Prints a PDF through a set of device callbacks, which keeps the page loop apart from GDI.
 * PrintFileSync moves the job to the PDFium worker, wraps the HDC with MakeGdiPrintDevice and
 * calls PrintPdfOnDevice. That function starts the document, flattens the pages, then follows the
 * order from BuildPrintSequence and places each page with FitPageOnPaper. Once startDoc has
 * succeeded, the job ends in exactly one endDoc or abortDoc.
 */
#include "engine/Printing.h"

#include <algorithm>
#include <cmath>

#include "engine/OnWorker.h"
#include "engine/WorkerDoc.h"

namespace {

const wchar_t kCannotOpen[] = L"准备打印的文件打不开。";
const wchar_t kNoResponse[] = L"打印机没有响应。";
const wchar_t kFailedMidway[] = L"打印中途出了问题。";
const wchar_t kNothingPrinted[] = L"没有一页能打印出来。";

const int kPrintRenderFlags = kPdfRenderAnnot | kPdfRenderForPrinting;  // 0x801

}  // namespace

int32_t ClampPrintCopies(int32_t copies) { return std::clamp<int32_t>(copies, 1, 99); }

std::vector<int> BuildPrintSequence(int pageCount, int copies, bool collate) {
  std::vector<int> sequence;
  if (pageCount <= 0 || copies <= 0) return sequence;
  sequence.reserve(static_cast<size_t>(pageCount) * static_cast<size_t>(copies));
  for (int c = 0; c < copies; ++c) {
    for (int k = 0; k < pageCount; ++k) {
      if (collate)
        sequence.push_back(k);
      else
        sequence.push_back(static_cast<int>(sequence.size() / static_cast<size_t>(copies)));
    }
  }
  return sequence;
}

PrintPlacement FitPageOnPaper(int paperWidth, int paperHeight, double pageWidth, double pageHeight) {
  PrintPlacement placement;
  bool landscape = paperWidth > paperHeight;
  double w = pageWidth, h = pageHeight;
  // Turns the page when its orientation differs from the paper's, unless its sides are within 1
  // point of each other.
  if ((w > h) != landscape && std::fabs(w - h) > 1.0) {
    placement.rotate = 1;
    std::swap(w, h);
  }
  if (w <= 0 || h <= 0) return placement;
  // The smaller ratio keeps the whole page on the paper. An 800 by 500 page on 1000 by 1800 paper
  // is turned to 500 by 800; the ratios are 2.25 and 2, so it prints at 1000 by 1600 with x 0 and
  // y 100.
  double scale = std::min(static_cast<double>(paperHeight) / h, static_cast<double>(paperWidth) / w);
  placement.width = static_cast<int>(w * scale);
  placement.height = static_cast<int>(h * scale);
  placement.x = (paperWidth - placement.width) / 2;
  placement.y = (paperHeight - placement.height) / 2;
  return placement;
}

PrintDevice MakeGdiPrintDevice(HDC dc) {
  PrintDevice device;
  if (dc) {
    device.width = GetDeviceCaps(dc, HORZRES);
    device.height = GetDeviceCaps(dc, VERTRES);
  }
  // The callbacks hold the HDC by value and do not own it, so it must outlive the device. Without
  // one this returns 0, which PrintPdfOnDevice takes as a refusal, and the other callbacks are not
  // reached.
  device.startDoc = [dc](const std::wstring& documentName, const std::wstring& outputName) {
    if (!dc) return 0;
    DOCINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = documentName.c_str();
    info.lpszOutput = outputName.empty() ? nullptr : outputName.c_str();
    return StartDocW(dc, &info);
  };
  device.startPage = [dc] { return StartPage(dc); };
  device.endPage = [dc] { return EndPage(dc); };
  device.endDoc = [dc] { return EndDoc(dc); };
  device.abortDoc = [dc] { return AbortDoc(dc); };
  device.renderPage = [dc](FPDF_PAGE page, const PrintPlacement& at) {
    gPdf.FPDF_RenderPage(dc, page, at.x, at.y, at.width, at.height, at.rotate, kPrintRenderFlags);
  };
  return device;
}

bool PrintPdfOnDevice(FPDF_DOCUMENT doc, PrintDevice& device, const std::wstring& documentName,
                      const std::wstring& outputName, int32_t& copies, bool collate,
                      std::wstring& error) {
  if (!doc) {
    error = kCannotOpen;
    return false;
  }
  if (device.startDoc(documentName, outputName) <= 0) {
    error = kNoResponse;
    return false;
  }
  const int pageCount = gPdf.FPDF_GetPageCount(doc);
  copies = ClampPrintCopies(copies);

  // Annotations and form fields become page content, so they print as they are shown.
  for (int i = 0; i < pageCount; ++i) {
    // Flattening changes the document in memory. It is done in a pass of its own, so the loop
    // below loads pages that already contain the result.
    FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, i);
    if (!page) continue;
    gPdf.FPDFPage_Flatten(page, kFlattenForPrint);
    gPdf.FPDF_ClosePage(page);
  }

  bool failed = false;
  int printed = 0;
  for (int index : BuildPrintSequence(pageCount, copies, collate)) {
    FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, index);
    // A page that does not load is skipped before startPage, so it costs no blank sheet and does
    // not fail the job.
    if (!page) continue;
    PrintPlacement at = FitPageOnPaper(device.width, device.height, gPdf.FPDF_GetPageWidthF(page),
                                       gPdf.FPDF_GetPageHeightF(page));
    if (device.startPage() <= 0) {
      gPdf.FPDF_ClosePage(page);
      failed = true;
      break;
    }
    device.renderPage(page, at);
    bool ended = device.endPage() > 0;
    gPdf.FPDF_ClosePage(page);
    if (!ended) {
      failed = true;
      break;
    }
    ++printed;
  }
  if (failed) {
    device.abortDoc();
    error = kFailedMidway;
    return false;
  }
  // Not one page could be loaded: nothing came out of the printer, so this is no success.
  if (printed == 0) {
    device.abortDoc();
    error = kNothingPrinted;
    return false;
  }
  device.endDoc();
  return true;
}

bool PrintFileSync(const std::wstring& path, HDC dc, const std::wstring& documentName,
                   std::wstring& error, const std::wstring& outputName, int32_t& copies,
                   bool collate) {
  // Clamped before the worker is involved, so the caller gets the corrected count even if the job
  // never runs.
  copies = ClampPrintCopies(copies);
  std::wstring message;
  int32_t clamped = copies;
  int32_t printed = OnWorker<int32_t>([&]() -> int32_t {
    PrintDevice device = MakeGdiPrintDevice(dc);
    return PrintPdfOnDevice(GetFileDoc(path), device, documentName, outputName, clamped, collate, message) ? 1 : 0;
  });
  if (printed) return true;
  // A worker that is stopping runs nothing; the file was then not opened for printing.
  error = message.empty() ? kCannotOpen : message;
  return false;
}
