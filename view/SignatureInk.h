// The pixel and point rules of signatures: turning a photo of a signature written on white paper
// into ink on a transparent background, and the size of the picture a signature drawn on the pad
// is rendered into. Plain functions, no window and no WIC.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Luminance 0..255 of a pixel, in integer arithmetic: (299 R + 587 G + 114 B) / 1000.
int PixelLuminance(uint8_t blue, uint8_t green, uint8_t red);

// The size a photo is reduced to before its ink is looked for: at most 1800 pixels on the longer
// side, never enlarged. False when nothing needs scaling (outW, outH are then the input size).
bool ImportScaledSize(uint32_t width, uint32_t height, uint32_t* outW, uint32_t* outH);

// The paper level of a 256-bin luminance histogram: the first bin at which the running sum
// reaches 80 % of the pixel count (255 when it never does).
int PaperLevel(const std::vector<uint64_t>& histogram, uint64_t pixelCount);

// A box of pixels, half-open: left <= x < right, top <= y < bottom.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Rewrites straight BGRA pixels (width * 4 bytes a row) in place: the paper and everything within
// 40 levels below it turn transparent, darker ink turns opaque quickly and its colour is halved.
// Answers the box to keep: the pixels with alpha above 60, widened by 12 pixels on every side and
// clamped to the image. False when no such pixels span at least two columns and two rows.
bool ExtractSignatureInk(std::vector<uint8_t>& pixels, int width, int height, PixelBox* keep);

// The pixels of the box, copied out of an image width pixels wide (4 bytes a pixel).
std::vector<uint8_t> CopyPixelBox(const std::vector<uint8_t>& pixels, int width, const PixelBox& box);

// One stroke of the pad: points in fractions of the writing box, origin top-left.
using PadStroke = std::vector<std::pair<float, float>>;

// Where a drawn signature's picture lies in the writing box and how large it is: the bounding box
// of every point widened by 0.03 left and right and 0.06 above and below (clamped to 0..1), three
// output pixels per pad pixel at 96 dpi, at least 8 x 8 pixels.
struct DrawnSignatureFrame {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // box fractions
  int kx = 0, ky = 0;                    // output pixels per whole box width and height
  int width = 0, height = 0;             // output size in pixels
};
// False when there is no point at all. boxWidth and boxHeight are the writing box in pixels at
// the window scale `scale`.
bool ComputeDrawnSignatureFrame(const std::vector<PadStroke>& strokes, float boxWidth, float boxHeight, float scale,
                                DrawnSignatureFrame* out);
