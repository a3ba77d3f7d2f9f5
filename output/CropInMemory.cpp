/*
 * Rejects boxes that would leave an empty page, lets the save pipeline write the pages to an
 * intermediate PDF, then parses that PDF from memory and sets one /CropBox per page. Boxes are
 * fractions of the displayed page, so each is mapped through the frame of the page as written, not
 * of its source.
 */
#include "output/CropInMemory.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>

#include "output/InMemoryPdf.h"

bool CropBoxKeepsSomething(const FloatRect& b) {
  // An infinite edge would otherwise be cut to the page border below and pass as a real one.
  const float v[4] = {b.x0, b.y0, b.x1, b.y1};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  // Corners may come in either order. A box from x 1.2 to 1.4 gives x0 1.2 and x1 1, so it fails.
  float x0 = std::max(std::min(b.x0, b.x1), 0.0f), x1 = std::min(std::max(b.x0, b.x1), 1.0f);
  float y0 = std::max(std::min(b.y0, b.y1), 0.0f), y1 = std::min(std::max(b.y0, b.y1), 1.0f);
  return x1 > x0 && y1 > y0;
}

QPDFObjectHandle::Rectangle CropBoxInUserSpace(const PageFrame& frame, const FloatRect& box) {
  double ax = 0, ay = 0, bx = 0, by = 0;
  MapPagePoint(frame, box.x0, box.y0, ax, ay);
  MapPagePoint(frame, box.x1, box.y1, bx, by);
  // On a turned page the first corner need not map to the smaller coordinates, so they are sorted
  // after mapping.
  return QPDFObjectHandle::Rectangle(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
}

bool CropPagesToMemory(const std::vector<Source>& sources, const std::vector<PageItem>& pages,
                       const std::vector<FloatRect>& boxes, const std::map<std::wstring, std::wstring>& formValues,
                       SharedBytes& bytes, std::wstring& error) {
  // A box that is empty or lies outside its page would make a page with nothing to show.
  for (size_t i = 0; i < boxes.size() && i < pages.size(); ++i) {
    if (!CropBoxKeepsSomething(boxes[i])) {
      error = kCropFailed;
      return false;
    }
  }
  try {
    std::string data;
    switch (WriteIntermediatePdf(sources, pages, {}, formValues, L"\\crop-%lu-%llu.pdf", data, error)) {
      case IntermediateOutcome::SaveFailed: return false;
      case IntermediateOutcome::ReadFailed: error = kCropFailed; return false;
      case IntermediateOutcome::Written: break;
    }
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it, so data must stay alive and unchanged until
    // the write below is done.
    pdf.processMemoryFile("crop", data.data(), data.size(), nullptr);
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
    for (size_t i = 0; i < all.size() && i < boxes.size(); ++i) {
      QPDFObjectHandle::Rectangle r = CropBoxInUserSpace(GetPageFrame(all[i]), boxes[i]);
      all[i].getObjectHandle().replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(r));
    }
    bytes = WriteToSharedBytes(pdf);
    return true;
  } catch (const std::exception&) {
    error = kCropFailed;
    return false;
  }
}
