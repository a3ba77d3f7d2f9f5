// Redaction: a page with redaction boxes is replaced by a picture of itself with the boxes black.
#pragma once

#include <wincodec.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// Replaces the content of the output page by a rendered image of the source page with the
// rectangles (page fractions) burnt in black. False with `error` set when it cannot be done; the
// save must then fail, since the page would keep what the user blacked out.
bool RasterizeRedactedPage(QPDF& out, const Source& source, int32_t pageIndex,
                           QPDFPageObjectHelper page, const std::vector<FloatRect>& rects,
                           IWICImagingFactory* wic, std::wstring& error);
