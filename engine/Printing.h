// Printing a PDF file page by page through GDI with PDFium, on the worker thread. The print job
// writes the pages with every edit burnt in to a temporary PDF and hands its path here together
// with the printer device context from the print dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/PdfiumApi.h"

// Where one page lands on the printable area, in device pixels.
struct PrintPlacement {
  int rotate = 0;  // quarter turns clockwise: 0 or 1
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Copies are printed 1 to 99 times.
int32_t ClampPrintCopies(int32_t copies);

// The page indices in the order they are sent: collated, the whole document once per copy;
// otherwise each page `copies` times in a row.
std::vector<int> BuildPrintSequence(int pageCount, int copies, bool collate);

// Fits a page of pageWidth x pageHeight points into a printable area of paperWidth x
// paperHeight pixels: turned a quarter clockwise when its orientation differs from the paper's
// (and it is not square within one point), scaled to fit whole and centred.
PrintPlacement FitPageOnPaper(int paperWidth, int paperHeight, double pageWidth, double pageHeight);

// The printer as the print loop sees it: GDI's document and page calls on one device context,
// its printable size in pixels, and the page render.
struct PrintDevice {
  int width = 0;   // printable width in pixels (HORZRES)
  int height = 0;  // printable height in pixels (VERTRES)
  std::function<int(const std::wstring& documentName, const std::wstring& outputName)> startDoc;
  std::function<int()> startPage;
  std::function<int()> endPage;
  std::function<int()> endDoc;
  std::function<int()> abortDoc;
  std::function<void(FPDF_PAGE page, const PrintPlacement& placement)> renderPage;
};

// The device for a printer device context (which stays the caller's).
PrintDevice MakeGdiPrintDevice(HDC dc);

// Prints every page of an open document on the device; runs on the worker thread. copies is
// clamped in place. False with `error` set when the printer refuses the document, a page cannot
// be sent, or not one page could be printed.
bool PrintPdfOnDevice(FPDF_DOCUMENT doc, PrintDevice& device, const std::wstring& documentName,
                      const std::wstring& outputName, int32_t& copies, bool collate,
                      std::wstring& error);

// Prints the PDF file at `path` on the worker: opens it as the worker's file document (which
// stays open, flattened for print, until ReleaseFileDoc), then PrintPdfOnDevice. Blocks the caller.
// The device context stays the caller's.
bool PrintFileSync(const std::wstring& path, HDC dc, const std::wstring& documentName,
                   std::wstring& error, const std::wstring& outputName, int32_t& copies,
                   bool collate);
