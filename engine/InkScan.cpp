/*
 * Finds the pixels of a bitmap that are darker than near-white and judges from them whether a page
 * is blank. ScanInk gathers the count and the outermost rows and columns, ScanBitmapInk feeds it
 * from a locked WIC bitmap, and InkBox and IsBlankByInk work from that result without touching
 * pixels again.
 */
#include "engine/InkScan.h"

#include <algorithm>

InkScan ScanInk(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride) {
  InkScan s;
  s.width = width;
  s.height = height;
  if (!pixels) return s;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * 4;
      // One channel below the threshold is enough, so strong colours count as ink too; the fourth
      // byte is ignored.
      if (p[0] >= kInkThreshold && p[1] >= kInkThreshold && p[2] >= kInkThreshold) continue;
      if (s.count == 0) {
        s.minCol = s.maxCol = x;
        s.minRow = s.maxRow = y;
      } else {
        s.minCol = std::min<int64_t>(s.minCol, x);
        s.maxCol = std::max<int64_t>(s.maxCol, x);
        s.maxRow = y;  // rows are scanned in order
      }
      ++s.count;
    }
  }
  return s;
}

bool InkBox(const InkScan& s, FloatRect& box) {
  if (s.count == 0 || s.width == 0 || s.height == 0) return false;
  const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
  box.x0 = std::max(static_cast<float>(s.minCol) / w - kInkMargin, 0.0f);
  box.y0 = std::max(static_cast<float>(s.minRow) / h - kInkMargin, 0.0f);
  // The + 1 takes in the far edge of the last pixel: columns 10 to 19 of 100 span 0.10 to 0.20
  // before the margin.
  box.x1 = std::min(static_cast<float>(s.maxCol + 1) / w + kInkMargin, 1.0f);
  box.y1 = std::min(static_cast<float>(s.maxRow + 1) / h + kInkMargin, 1.0f);
  return true;
}

// Fewer than 25 ink pixels still count as content when spread out: a box of 0.01 x 0.03 (0.0003)
// is blank, one of 0.03 x 0.03 (0.0009) is not. The box includes its margins.
bool IsBlankByInk(const InkScan& s) {
  if (s.count == 0) return true;
  if (s.count >= 25) return false;
  FloatRect box;
  if (!InkBox(s, box)) return true;
  return (box.x1 - box.x0) * (box.y1 - box.y0) < 0.0004f;
}

// The bitmap must have 4 bytes a pixel, the step ScanInk uses. On failure `scan` is left
// unchanged.
bool ScanBitmapInk(IWICBitmap* bitmap, InkScan& scan) {
  if (!bitmap) return false;
  UINT w = 0, h = 0;
  if (FAILED(bitmap->GetSize(&w, &h))) return false;
  WICRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
  IWICBitmapLock* lock = nullptr;
  UINT stride = 0, size = 0;
  BYTE* data = nullptr;
  if (FAILED(bitmap->Lock(&all, WICBitmapLockRead, &lock)) || FAILED(lock->GetStride(&stride)) ||
      FAILED(lock->GetDataPointer(&size, &data)) || (!data && h != 0)) {
    if (lock) lock->Release();
    return false;
  }
  // The data pointer is valid only while the lock is held, so the scan comes before the release.
  scan = ScanInk(data, w, h, stride);
  lock->Release();
  return true;
}
