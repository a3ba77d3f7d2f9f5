// Redaction: a page with redaction boxes is replaced by a picture of itself with the boxes black.
#pragma once

#include <wincodec.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// Replaces the content of the output page by a rendered image of the source page with the
// rectangles (page fractions) burnt in black. False with `error` set when it cannot be done; the
// save must then fail, since the page would keep what the user blacked out.
bool RasterizeRedactedPage(QPDF& out, const Source& source, int32_t pageIndex,
                           QPDFPageObjectHelper page, const std::vector<FloatRect>& rects,
                           IWICImagingFactory* wic, std::wstring& error);

// The long side in pixels of the picture a redacted page becomes: 220 pixels per inch of the
// displayed page's long side (in points), kept within 900 to 4200.
uint32_t RedactionRenderSide(double widthPt, double heightPt);

// Blacks out the boxes (fractions of the picture) in width x height pixels of 3 bytes each, rows
// top to bottom; each box is painted one pixel wider on every side, clipped to the picture.
void PaintRedactionBoxes(uint8_t* pixels, uint32_t width, uint32_t height,
                         const std::vector<FloatRect>& boxes);
