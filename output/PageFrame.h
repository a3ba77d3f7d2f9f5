// The frame of a PDF page: its visible box in user space, its own /Rotate and its size as
// displayed, and the mapping of page fractions (origin top-left of the displayed page, y down)
// to user space.
#pragma once

#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/FloatRect.h"

struct PageFrame {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // visible box, x0 <= x1 and y0 <= y1
  int32_t rotation = 0;                   // the page's own /Rotate in clockwise quarter turns
  double width = 0, height = 0;           // as displayed: the box's size, exchanged for odd turns
};

// The frame of a page: /Rotate inherited (a non-integer counts as 0), the crop box (inherited,
// else the media box; the media box when it is not four numbers) intersected with the media box
// when that leaves a box of positive size.
PageFrame GetPageFrame(QPDFPageObjectHelper page);

// The frame of a box and a /Rotate value in degrees, without a PDF (the rule GetPageFrame applies).
PageFrame MakePageFrame(double x0, double y0, double x1, double y1, long long rotateDegrees);

// Page fractions of the displayed page to user space.
void MapPagePoint(const PageFrame& frame, double fx, double fy, double& x, double& y);
void MapPagePoint(const PageFrame& frame, const std::pair<float, float>& point, double& x, double& y);

// The size in points a picture needs to fill the rect when turned by the quarter turns: the
// rect's displayed width and height, exchanged for odd turns.
void RectSizePt(const PageFrame& frame, const FloatRect& rect, int32_t turns, double& w, double& h);

// Content-stream text that draws the XObject `name` (with its leading slash) so that it fills
// the rect, turned clockwise by the quarter turns as displayed: the image's top edge runs along
// the rect's turned top edge.
std::string PlaceImageOp(const PageFrame& frame, const FloatRect& rect, int32_t turns, const std::string& name);
