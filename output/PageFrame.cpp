/*
 * Describes a page's visible area and converts positions on the displayed page into PDF
 * coordinates. GetPageFrame reads the boxes and rotation and lets MakePageFrame normalise them;
 * the resulting frame feeds MapPagePoint, RectSizePt and PlaceImageOp. Fractions run from the
 * top-left of the displayed page downwards, while PDF coordinates run upwards in the unrotated
 * page.
 */
#include "output/PageFrame.h"

#include <algorithm>
#include <cstdio>

namespace {

// On false, out may already hold some of the numbers, so only the return value tells whether it is
// usable.
bool ReadBox(QPDFObjectHandle box, double out[4]) {
  if (!box.isArray() || box.getArrayNItems() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle n = box.getArrayItem(i);
    if (!n.isNumber()) return false;
    out[i] = n.getNumericValue();
  }
  return true;
}

}  // namespace

PageFrame MakePageFrame(double x0, double y0, double x1, double y1, long long rotateDegrees) {
  PageFrame f;
  f.x0 = std::min(x0, x1);
  f.x1 = std::max(x0, x1);
  f.y0 = std::min(y0, y1);
  f.y1 = std::max(y0, y1);
  // The second modulo brings negative angles into range: -90 becomes 270 and then 3, and 450
  // becomes 1. The corners stay unrotated; only width and height follow the display.
  f.rotation = static_cast<int32_t>(((rotateDegrees % 360 + 360) % 360) / 90);
  bool odd = (f.rotation & 1) != 0;
  f.width = odd ? f.y1 - f.y0 : f.x1 - f.x0;
  f.height = odd ? f.x1 - f.x0 : f.y1 - f.y0;
  return f;
}

PageFrame GetPageFrame(QPDFPageObjectHelper page) {
  long long rotate = 0;
  QPDFObjectHandle r = page.getAttribute("/Rotate", false);
  if (r.isInteger()) rotate = r.getIntValue();

  double media[4] = {0, 0, 0, 0};
  bool hasMedia = ReadBox(page.getAttribute("/MediaBox", false), media);
  double box[4] = {0, 0, 0, 0};
  QPDFObjectHandle crop = page.getAttribute("/CropBox", false);
  if (!ReadBox(crop.isNull() ? page.getAttribute("/MediaBox", false) : crop, box)) {
    // Replaces whatever a malformed crop box left behind with the media box.
    std::copy(media, media + 4, box);
  }
  PageFrame f = MakePageFrame(box[0], box[1], box[2], box[3], rotate);
  if (hasMedia) {
    PageFrame m = MakePageFrame(media[0], media[1], media[2], media[3], 0);
    double ix0 = std::max(f.x0, m.x0), iy0 = std::max(f.y0, m.y0);
    double ix1 = std::min(f.x1, m.x1), iy1 = std::min(f.y1, m.y1);
    // The crop box counts only where it lies on the media box: -10 -10 300 400 on 0 0 612 792
    // becomes 0 0 300 400. Without any overlap the crop box is kept unchanged.
    if (ix1 > ix0 && iy1 > iy0) f = MakePageFrame(ix0, iy0, ix1, iy1, rotate);
  }
  return f;
}

void MapPagePoint(const PageFrame& f, double fx, double fy, double& x, double& y) {
  const double w = f.x1 - f.x0, h = f.y1 - f.y0;
  switch (f.rotation & 3) {
    case 0: x = f.x0 + w * fx; y = f.y1 - h * fy; break;
    // After a clockwise quarter turn, moving right on the display means moving up in the page. On
    // 0 0 612 792 the point (0.25, 0.5) lands at x 306, y 198.
    case 1: x = f.x0 + w * fy; y = f.y0 + h * fx; break;
    case 2: x = f.x1 - w * fx; y = f.y0 + h * fy; break;
    default: x = f.x1 - w * fy; y = f.y1 - h * fx; break;
  }
}

void MapPagePoint(const PageFrame& frame, const std::pair<float, float>& point, double& x, double& y) {
  MapPagePoint(frame, point.first, point.second, x, y);
}

void RectSizePt(const PageFrame& frame, const FloatRect& rect, int32_t turns, double& w, double& h) {
  w = (static_cast<double>(rect.x1) - rect.x0) * frame.width;
  h = (static_cast<double>(rect.y1) - rect.y0) * frame.height;
  if (turns & 1) std::swap(w, h);
}

std::string PlaceImageOp(const PageFrame& frame, const FloatRect& rect, int32_t turns, const std::string& name) {
  // Where the image's bottom-left, top-left and top-right corners go, in display fractions.
  const double x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
  double corners[3][2];
  // The turns are clockwise: with one turn the image's bottom-left goes to the rectangle's
  // top-left and its top-left to the top-right.
  switch (turns & 3) {
    case 0: corners[0][0] = x0; corners[0][1] = y1; corners[1][0] = x0; corners[1][1] = y0; corners[2][0] = x1; corners[2][1] = y0; break;
    case 1: corners[0][0] = x0; corners[0][1] = y0; corners[1][0] = x1; corners[1][1] = y0; corners[2][0] = x1; corners[2][1] = y1; break;
    case 2: corners[0][0] = x1; corners[0][1] = y0; corners[1][0] = x1; corners[1][1] = y1; corners[2][0] = x0; corners[2][1] = y1; break;
    default: corners[0][0] = x1; corners[0][1] = y1; corners[1][0] = x0; corners[1][1] = y1; corners[2][0] = x0; corners[2][1] = y0; break;
  }
  double bl[2], tl[2], tr[2];
  MapPagePoint(frame, corners[0][0], corners[0][1], bl[0], bl[1]);
  MapPagePoint(frame, corners[1][0], corners[1][1], tl[0], tl[1]);
  MapPagePoint(frame, corners[2][0], corners[2][1], tr[0], tr[1]);
  char text[256];
  // An image fills the unit square, so the matrix holds its bottom edge, its left edge and its
  // bottom-left corner. A full unrotated 612 x 792 page gives 612 0 0 792 0 0. The name is written
  // as given and must bring its leading slash.
  snprintf(text, sizeof text, "q %.4f %.4f %.4f %.4f %.4f %.4f cm ", tr[0] - tl[0], tr[1] - tl[1], tl[0] - bl[0],
           tl[1] - bl[1], bl[0], bl[1]);
  return text + name + " Do Q\n";
}
