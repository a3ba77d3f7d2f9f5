// Markup, watermark and page numbers drawn onto the pages of a saved PDF.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <string>

#include "engine/FloatRect.h"
#include "output/Job.h"
#include "output/RasterKit.h"

// Draws the job's markup of this page, the watermark and the page number onto the output page,
// before the user's turns of the page are added to its /Rotate. False, with `error` naming the
// page, when a picture file of the page cannot be read or a raster cannot be drawn: such content
// is never left out silently.
bool ApplyOverlays(QPDF& out, QPDFPageObjectHelper page, const Job& job, const PageItem& item, int32_t number,
                   Raster& raster, OverlayCache& cache, std::wstring& error);

// Placement, in fractions of the page as its frame displays it (its own rotation only), of what
// must read upright once the user's quarter turns are added:
// the point (u, v) of the page as finally displayed;
void TurnBackPoint(int32_t userTurns, double u, double v, double& x, double& y);
// the page-number box: 80 x 22 points centred, its lower edge 14 points above the bottom;
FloatRect PageNumberBox(const PageFrame& frame, int32_t userTurns);
// the watermark raster's size: the finally displayed page at 1.5 pixels per point (1..4000 each).
void WatermarkRasterSize(const PageFrame& frame, int32_t userTurns, uint32_t& width, uint32_t& height);
