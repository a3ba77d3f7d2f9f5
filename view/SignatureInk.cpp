/*
 * Holds the arithmetic behind both kinds of signature, without any state of its own. For a photo,
 * a luminance histogram gives the brightness of the paper, each pixel's alpha follows from how far
 * it lies below that, and the bounds of the clearly visible ink become the crop box. For a
 * drawing, the bounds of the points decide which part of the writing box is rendered and at what
 * size.
 */
#include "view/SignatureInk.h"

#include <algorithm>
#include <cmath>

// The weights add up to 1000, so white gives exactly 255 and the result can index a 256-bin
// histogram.
int PixelLuminance(uint8_t blue, uint8_t green, uint8_t red) { return (299 * red + 587 * green + 114 * blue) / 1000; }

bool ImportScaledSize(uint32_t width, uint32_t height, uint32_t* outW, uint32_t* outH) {
  *outW = width;
  *outH = height;
  const uint32_t longer = std::max(width, height);
  if (longer <= 1800) return false;
  // For 4000 x 3000 the factor is 0.45 and the result 1800 x 1350. The lower limit of 1 keeps a
  // very thin photo from losing a side to truncation.
  const double d = 1800.0 / longer;
  *outW = std::max<uint32_t>(1, static_cast<uint32_t>(width * d));
  *outH = std::max<uint32_t>(1, static_cast<uint32_t>(height * d));
  return true;
}

// Ink covers little of a page, so the 80 % mark falls among the paper's levels. With 100 pixels, 5
// at level 30, 15 at 180 and 80 at 230, the sum passes 80 at 230.
int PaperLevel(const std::vector<uint64_t>& histogram, uint64_t pixelCount) {
  const uint64_t target = static_cast<uint64_t>(0.8 * static_cast<double>(pixelCount));
  uint64_t sum = 0;
  for (size_t level = 0; level < histogram.size() && level < 256; ++level) {
    sum += histogram[level];
    if (sum >= target) return static_cast<int>(level);
  }
  return 255;
}

bool ExtractSignatureInk(std::vector<uint8_t>& pixels, int width, int height, PixelBox* keep) {
  if (width <= 0 || height <= 0) return false;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels.size() < count * 4) return false;

  std::vector<uint64_t> histogram(256, 0);
  for (size_t i = 0; i < count; ++i)
    ++histogram[PixelLuminance(pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2])];
  // The paper level must be known before the second pass, which overwrites the colours it is
  // measured from.
  const int paper = PaperLevel(histogram, count);

  int left = width, right = -1, top = height, bottom = -1;  // inclusive bounds of the ink
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      const int luminance = PixelLuminance(p[0], p[1], p[2]);
      // With paper at 230, luminance 190 gives alpha 0, 180 gives 60, and 147 gives 258, clamped
      // to 255.
      const int alpha = std::clamp(6 * ((paper - 40) - luminance), 0, 255);
      p[0] = static_cast<uint8_t>(p[0] / 2);
      p[1] = static_cast<uint8_t>(p[1] / 2);
      p[2] = static_cast<uint8_t>(p[2] / 2);
      p[3] = static_cast<uint8_t>(alpha);
      if (alpha > 60) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // The bounds start inverted, so a picture without ink fails here too. The pixels have been
  // rewritten by then even though the answer is false.
  if (right <= left || bottom <= top) return false;
  keep->left = std::max(left - 12, 0);
  keep->top = std::max(top - 12, 0);
  // The extra 1 turns the inclusive bound into the box's exclusive one.
  keep->right = std::min(right + 12 + 1, width);
  keep->bottom = std::min(bottom + 12 + 1, height);
  return true;
}

// The box must lie inside the image; it is not checked here.
std::vector<uint8_t> CopyPixelBox(const std::vector<uint8_t>& pixels, int width, const PixelBox& box) {
  const size_t rowBytes = static_cast<size_t>(box.right - box.left) * 4;
  std::vector<uint8_t> out;
  out.reserve(rowBytes * static_cast<size_t>(box.bottom - box.top));
  for (int y = box.top; y < box.bottom; ++y) {
    auto from = pixels.begin() + (static_cast<ptrdiff_t>(y) * width + box.left) * 4;
    out.insert(out.end(), from, from + static_cast<ptrdiff_t>(rowBytes));
  }
  return out;
}

bool ComputeDrawnSignatureFrame(const std::vector<PadStroke>& strokes, float boxWidth, float boxHeight, float scale,
                                DrawnSignatureFrame* out) {
  // Starting values outside 0..1 on the wrong side let the first point replace them; without
  // points maxX stays below minX.
  float minX = 2, minY = 2, maxX = -1, maxY = -1;
  for (const PadStroke& stroke : strokes) {
    for (const auto& [x, y] : stroke) {
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
  }
  if (maxX < minX) return false;
  DrawnSignatureFrame f;
  f.x0 = std::clamp(minX - 0.03f, 0.0f, 1.0f);
  f.x1 = std::clamp(maxX + 0.03f, 0.0f, 1.0f);
  f.y0 = std::clamp(minY - 0.06f, 0.0f, 1.0f);
  f.y1 = std::clamp(maxY + 0.06f, 0.0f, 1.0f);
  // Dividing by the scale makes the picture independent of it: a box 512 wide at scale 1 and one
  // 1024 wide at scale 2 both give kx = 1536.
  const double s = scale > 0 ? scale : 1.0;
  // A small allowance so that 3 x 512 s / s is not cut to 1535 by rounding.
  f.kx = static_cast<int>(3.0 * boxWidth / s + 1e-3);
  f.ky = static_cast<int>(3.0 * boxHeight / s + 1e-3);
  f.width = std::max(static_cast<int>((static_cast<double>(f.x1) - f.x0) * f.kx + 1e-3), 8);
  f.height = std::max(static_cast<int>((static_cast<double>(f.y1) - f.y0) * f.ky + 1e-3), 8);
  *out = f;
  return true;
}
