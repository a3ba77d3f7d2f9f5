/*
 * Wraps a WIC bitmap source in a COM object that hands out turned and shrunken pixels on request.
 * Creation clamps the scaled size and boils the transform down to six integer coefficients by
 * sending three points through TransformedPoint. CopyPixels then maps the requested rectangle back
 * into the unturned scaled image, and CopyScaled reads the source rows behind it, averages them
 * and places each result through the same coefficients. A request keeps its buffers local and
 * leaves the object's sizes and coefficients untouched, so requests may come for any rectangle in
 * any order.
 */
#include "engine/OrientedBitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "engine/WorkerStop.h"

namespace {

// The rotation sits in the two low bits and the flips in higher ones, so a quarter turn combined
// with a flip still counts as one.
bool IsQuarterTurn(WICBitmapTransformOptions options) {
  int rotation = options & 3;
  return rotation == WICBitmapTransformRotate90 || rotation == WICBitmapTransformRotate270;
}

// Source bytes read for one band of rows.
constexpr uint64_t kBandBytes = 8u * 1024 * 1024;

// The source pixels one scaled pixel stands for: [begin, end) along one side, never empty.
struct Span {
  uint32_t begin, end;
};

// Works in 64 bits because index times whole can pass 32 bits. One span ends exactly where the
// next begins, so no source pixel is skipped or counted twice: 10 source pixels scaled to 4 give
// [0,2), [2,5), [5,7), [7,10). CopyScaled relies on this to finish one scaled row before it starts
// the next.
Span SpanOf(uint32_t index, uint32_t scaled, uint32_t whole) {
  const uint32_t begin = static_cast<uint32_t>(static_cast<uint64_t>(index) * whole / scaled);
  uint32_t end = static_cast<uint32_t>((static_cast<uint64_t>(index) + 1) * whole / scaled);
  if (end <= begin) end = begin + 1;
  return {begin, std::min(end, whole)};
}

// The COM object behind CreateScaledSource.
struct ScaledSource final : IWICBitmapSource {
  // Starts at one: that reference belongs to whoever receives the new object.
  std::atomic<ULONG> refs{1};
  IWICBitmapSource* source;      // the caller's, for its resolution
  IWICFormatConverter* pbgra;    // the source in 32-bit premultiplied BGRA
  WICBitmapTransformOptions options;
  uint32_t sourceW = 0, sourceH = 0;
  uint32_t scaledW = 0, scaledH = 0;  // before the transform
  uint32_t width = 0, height = 0;     // after it
  // The transform as x' = ax + by + c, y' = dx + ey + f.
  int64_t a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

  // Takes over the caller's reference to the converter but adds its own to the source; the
  // destructor gives back both.
  ScaledSource(IWICBitmapSource* s, IWICFormatConverter* converter, WICBitmapTransformOptions o)
      : source(s), pbgra(converter), options(o) {
    source->AddRef();
  }
  ~ScaledSource() {
    pbgra->Release();
    source->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapSource) {
      *out = static_cast<IWICBitmapSource*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetSize(UINT* w, UINT* h) override {
    if (!w || !h) return E_INVALIDARG;
    *w = width;
    *h = height;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override {
    if (!format) return E_INVALIDARG;
    *format = GUID_WICPixelFormat32bppPBGRA;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResolution(double* x, double* y) override {
    if (!x || !y) return E_INVALIDARG;
    double sx = 96, sy = 96;
    source->GetResolution(&sx, &sy);
    // The resolution shrinks with the pixels, so the physical size stays the same: 3000 pixels at
    // 300 dpi scaled to 1000 report 100 dpi. This is worked out along the unturned sides, and a
    // quarter turn then swaps the two values.
    sx = sx * scaledW / sourceW;
    sy = sy * scaledH / sourceH;
    *x = IsQuarterTurn(options) ? sy : sx;
    *y = IsQuarterTurn(options) ? sx : sy;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override {
    if (!buffer) return E_INVALIDARG;
    WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    const WICRect& r = rect ? *rect : all;
    // The sums are made in 64 bits, so a large offset plus a large size cannot wrap round and pass
    // the check.
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 || static_cast<uint64_t>(r.X) + r.Width > width ||
        static_cast<uint64_t>(r.Y) + r.Height > height)
      return E_INVALIDARG;
    if (r.Width == 0 || r.Height == 0) return S_OK;
    const uint64_t row = static_cast<uint64_t>(r.Width) * 4;
    // The last row needs only its pixels, not a full stride: 3 rows of 10 pixels at stride 64 need
    // 64 * 2 + 40 = 168 bytes.
    if (stride < row || static_cast<uint64_t>(stride) * (r.Height - 1) + row > size) return E_INVALIDARG;
    // The requested rectangle in the scaled image before the turn: the transform's inverse is
    // its transpose.
    auto back = [&](int64_t ox, int64_t oy, int64_t& x, int64_t& y) {
      x = a * (ox - c) + d * (oy - f);
      y = b * (ox - c) + e * (oy - f);
    };
    int64_t x0, y0, x1, y1;
    back(r.X, r.Y, x0, y0);
    back(static_cast<int64_t>(r.X) + r.Width - 1, static_cast<int64_t>(r.Y) + r.Height - 1, x1, y1);
    // A turn or flip can bring the two corners back in reverse order. They are inclusive pixels,
    // so one is added below to make the ends exclusive.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return CopyScaled(static_cast<uint32_t>(x0), static_cast<uint32_t>(x1) + 1, static_cast<uint32_t>(y0),
                      static_cast<uint32_t>(y1) + 1, r, stride, buffer);
  }

  // Scaled columns [x0, x1) of scaled rows [y0, y1), each pixel written to its turned place.
  HRESULT CopyScaled(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, const WICRect& r, UINT stride, BYTE* buffer) {
    const bool whole = scaledW == sourceW && scaledH == sourceH;
    std::vector<Span> columns;
    std::vector<uint32_t> band;
    std::vector<uint64_t> sums;
    const uint32_t left = SpanOf(x0, scaledW, sourceW).begin, right = SpanOf(x1 - 1, scaledW, sourceW).end;
    const uint32_t top = SpanOf(y0, scaledH, sourceH).begin, bottom = SpanOf(y1 - 1, scaledH, sourceH).end;
    const uint32_t bandW = right - left;
    // At least one row, so that a very wide request still moves forward. A band 4000 pixels wide
    // takes 16000 bytes a row, which gives 524 rows.
    const uint32_t bandRows =
        static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(bottom - top, kBandBytes / (bandW * 4ull))));
    // The allocations are all made here, so that running out of memory becomes an HRESULT and no
    // exception leaves through the COM call.
    try {
      columns.reserve(x1 - x0);
      for (uint32_t x = x0; x < x1; ++x) columns.push_back(SpanOf(x, scaledW, sourceW));
      band.resize(static_cast<size_t>(bandW) * bandRows);
      if (!whole) sums.assign(static_cast<size_t>(x1 - x0) * 4, 0);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    // Subtracting r.X and r.Y makes the place relative to the rectangle, since the buffer starts
    // at its top left corner.
    auto put = [&](uint32_t x, uint32_t y, uint32_t pixel) {
      const int64_t ox = a * x + b * y + c - r.X, oy = d * x + e * y + f - r.Y;
      std::memcpy(buffer + static_cast<size_t>(oy) * stride + static_cast<size_t>(ox) * 4, &pixel, 4);
    };
    // The scaled row, its span and the sums live outside the band loop, because the source rows of
    // one scaled row may be split between two bands.
    uint32_t y = y0;
    Span rows = SpanOf(y, scaledH, sourceH);
    for (uint32_t at = top; at < bottom;) {
      if (WorkerStopping()) return E_ABORT;  // the program is ending: the picture is not wanted
      const uint32_t count = std::min(bandRows, bottom - at);
      WICRect part{static_cast<INT>(left), static_cast<INT>(at), static_cast<INT>(bandW), static_cast<INT>(count)};
      HRESULT hr =
          pbgra->CopyPixels(&part, bandW * 4, static_cast<UINT>(band.size() * 4), reinterpret_cast<BYTE*>(band.data()));
      if (FAILED(hr)) return hr;
      for (uint32_t i = 0; i < count; ++i, ++at) {
        const uint32_t* line = band.data() + static_cast<size_t>(i) * bandW;
        // At full size a source row is its own scaled row, so pixels are copied without sums.
        if (whole) {
          for (uint32_t x = x0; x < x1; ++x) put(x, at, line[x - left]);
          continue;
        }
        for (uint32_t k = 0; k < x1 - x0; ++k) {
          uint64_t* sum = &sums[static_cast<size_t>(k) * 4];
          for (uint32_t sx = columns[k].begin; sx < columns[k].end; ++sx) {
            const uint32_t p = line[sx - left];
            // The channels are summed as premultiplied values, so transparent pixels add no colour
            // of their own: opaque red averaged with a fully transparent pixel gives red 128 and
            // alpha 128, which is half-transparent red.
            sum[0] += p & 0xFF;
            sum[1] += p >> 8 & 0xFF;
            sum[2] += p >> 16 & 0xFF;
            sum[3] += p >> 24;
          }
        }
        if (at + 1 < rows.end) continue;
        // The last source row of scaled row y: its pixels are the averages.
        for (uint32_t k = 0; k < x1 - x0; ++k) {
          uint64_t* sum = &sums[static_cast<size_t>(k) * 4];
          const uint64_t n = static_cast<uint64_t>(columns[k].end - columns[k].begin) * (rows.end - rows.begin);
          uint32_t pixel = 0;
          for (int channel = 0; channel < 4; ++channel) {
            // Adding n / 2 rounds to the nearest value: a sum of 7 over 2 pixels gives 4. The
            // average cannot exceed 255, so it stays within its byte. The sum is cleared for the
            // next scaled row.
            pixel |= static_cast<uint32_t>((sum[channel] + n / 2) / n) << (8 * channel);
            sum[channel] = 0;
          }
          put(x0 + k, y, pixel);
        }
        if (++y < y1) rows = SpanOf(y, scaledH, sourceH);
      }
    }
    return S_OK;
  }
};

}  // namespace

void TransformedSize(uint32_t width, uint32_t height, WICBitmapTransformOptions options, uint32_t& outWidth,
                     uint32_t& outHeight) {
  outWidth = IsQuarterTurn(options) ? height : width;
  outHeight = IsQuarterTurn(options) ? width : height;
}

void TransformedPoint(int64_t x, int64_t y, uint32_t width, uint32_t height, WICBitmapTransformOptions options,
                      int64_t& outX, int64_t& outY) {
  uint32_t ow = 0, oh = 0;
  TransformedSize(width, height, options, ow, oh);
  int64_t tx = x, ty = y;
  // Each case counts from the last pixel of the source side that gets reversed. For a 4 x 3 image
  // turned by 90 degrees, (0, 0) lands at (2, 0).
  switch (options & 3) {
    case WICBitmapTransformRotate90:
      tx = int64_t{height} - 1 - y;
      ty = x;
      break;
    case WICBitmapTransformRotate180:
      tx = int64_t{width} - 1 - x;
      ty = int64_t{height} - 1 - y;
      break;
    case WICBitmapTransformRotate270:
      tx = y;
      ty = int64_t{width} - 1 - x;
      break;
    default: break;
  }
  // The flips act on the turned image, so they mirror within the outgoing size, not the source's.
  if (options & WICBitmapTransformFlipHorizontal) tx = int64_t{ow} - 1 - tx;
  if (options & WICBitmapTransformFlipVertical) ty = int64_t{oh} - 1 - ty;
  outX = tx;
  outY = ty;
}

void TransformPixels(const std::vector<uint32_t>& source, uint32_t width, uint32_t height,
                     WICBitmapTransformOptions options, std::vector<uint32_t>& out) {
  uint32_t ow = 0, oh = 0;
  TransformedSize(width, height, options, ow, oh);
  // `out` must not be the same vector as `source`, whose pixels are read only after this.
  out.assign(static_cast<size_t>(ow) * oh, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      int64_t tx = 0, ty = 0;
      TransformedPoint(x, y, width, height, options, tx, ty);
      out[static_cast<size_t>(ty) * ow + static_cast<size_t>(tx)] = source[static_cast<size_t>(y) * width + x];
    }
  }
}

IWICBitmapSource* CreateScaledSource(IWICImagingFactory* factory, IWICBitmapSource* source, uint32_t width,
                                     uint32_t height, WICBitmapTransformOptions options) {
  if (!factory || !source) return nullptr;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h)) || w == 0 || h == 0) return nullptr;
  IWICFormatConverter* converter = nullptr;
  if (FAILED(factory->CreateFormatConverter(&converter))) return nullptr;
  if (FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    converter->Release();
    return nullptr;
  }
  auto* scaled = new (std::nothrow) ScaledSource(source, converter, options);
  if (!scaled) {
    // No object exists yet to own the converter, so it is released here.
    converter->Release();
    return nullptr;
  }
  scaled->sourceW = w;
  scaled->sourceH = h;
  // Each side is clamped by itself to between 1 and the source's, so a requested 0 becomes 1.
  // SpanOf's gapless spans depend on the scaled side not exceeding the source's.
  scaled->scaledW = std::max<uint32_t>(1, std::min<uint32_t>(width, w));
  scaled->scaledH = std::max<uint32_t>(1, std::min<uint32_t>(height, h));
  TransformedSize(scaled->scaledW, scaled->scaledH, options, scaled->width, scaled->height);
  int64_t x = 0, y = 0;
  // The origin's image gives c and f, and one step along each axis gives the rest. A 4 x 3 image
  // turned by 90 degrees yields c = 2, d = 1, b = -1 and zeros elsewhere: x' = 2 - y, y' = x. The
  // points (1, 0) and (0, 1) serve even when a side is one pixel long, as the formulas are linear.
  TransformedPoint(0, 0, scaled->scaledW, scaled->scaledH, options, scaled->c, scaled->f);
  TransformedPoint(1, 0, scaled->scaledW, scaled->scaledH, options, x, y);
  scaled->a = x - scaled->c;
  scaled->d = y - scaled->f;
  TransformedPoint(0, 1, scaled->scaledW, scaled->scaledH, options, x, y);
  scaled->b = x - scaled->c;
  scaled->e = y - scaled->f;
  return scaled;
}

IWICBitmapSource* CreateOrientedSource(IWICImagingFactory* factory, IWICBitmapSource* source,
                                       WICBitmapTransformOptions options) {
  UINT w = 0, h = 0;
  if (!source || FAILED(source->GetSize(&w, &h))) return nullptr;
  // Asking for the source's own size makes CopyScaled take its plain copy path; a null factory or
  // an empty image is turned down by the call.
  return CreateScaledSource(factory, source, w, h, options);
}
