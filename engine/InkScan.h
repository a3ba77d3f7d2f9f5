// The ink rules over a rendered page: which pixels count as ink, the box around them, and when a
// page counts as blank. Plain functions over a pixel buffer of 4 bytes a pixel (BGRA or RGBA: only
// the first three bytes, the colour channels, are read), so any thread can use them.
#pragma once

#include <wincodec.h>

#include <cstddef>
#include <cstdint>

#include "engine/FloatRect.h"

// A pixel is ink when any of its colour channels is below this value.
constexpr uint8_t kInkThreshold = 235;
// The ink box is widened by this fraction of the page on every side.
constexpr float kInkMargin = 0.012f;

struct InkScan {
  uint32_t width = 0, height = 0;
  int64_t count = 0;                   // ink pixels
  int64_t minCol = -1, maxCol = -1;    // columns holding ink, -1 without ink
  int64_t minRow = -1, maxRow = -1;    // rows holding ink, -1 without ink
};

// Scans every pixel once; rows are `stride` bytes apart.
InkScan ScanInk(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride);

// The ink's box in page fractions, widened by kInkMargin on each side and clamped to 0..1; false
// (box unchanged) when there is no ink.
bool InkBox(const InkScan& scan, FloatRect& box);

// The blank-page rule: no ink is blank; 25 ink pixels or more are not; a few ink pixels are
// blank only when their widened box stays under 0.0004 of the page, which happens only where
// the page's edge cuts the widening off (specks on the border of a scan).
bool IsBlankByInk(const InkScan& scan);

// Scans a bitmap of 32-bit pixels (locked for reading); false when its pixels cannot be read.
bool ScanBitmapInk(IWICBitmap* bitmap, InkScan& scan);
