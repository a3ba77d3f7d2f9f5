// Markup, watermark and page numbers drawn onto the pages of a saved PDF.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <map>
#include <string>

#include "output/Job.h"
#include "output/RasterKit.h"

using OverlayCache = std::map<std::wstring, QPDFObjectHandle>;

// Draws the job's markup of this page, the watermark and the page number onto the output page.
void ApplyOverlays(QPDF& out, QPDFPageObjectHelper page, const Job& job, const PageItem& item,
                   int32_t number, Raster& raster, OverlayCache& cache);
