#include "engine/OrientedBitmap.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

bool IsQuarterTurn(WICBitmapTransformOptions options) {
  int rotation = options & 3;
  return rotation == WICBitmapTransformRotate90 || rotation == WICBitmapTransformRotate270;
}

// The COM object behind CreateOrientedSource.
struct OrientedSource final : IWICBitmapSource {
  std::atomic<ULONG> refs{1};
  IWICImagingFactory* factory;
  IWICBitmapSource* source;
  WICBitmapTransformOptions options;
  uint32_t width = 0, height = 0;  // after the transform
  bool decoded = false;
  std::vector<uint32_t> pixels;    // after the transform, filled on the first CopyPixels

  OrientedSource(IWICImagingFactory* f, IWICBitmapSource* s, WICBitmapTransformOptions o)
      : factory(f), source(s), options(o) {
    factory->AddRef();
    source->AddRef();
  }
  ~OrientedSource() {
    source->Release();
    factory->Release();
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
    *x = IsQuarterTurn(options) ? sy : sx;
    *y = IsQuarterTurn(options) ? sx : sy;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override {
    if (!buffer) return E_INVALIDARG;
    WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    const WICRect& r = rect ? *rect : all;
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 || static_cast<uint64_t>(r.X) + r.Width > width ||
        static_cast<uint64_t>(r.Y) + r.Height > height)
      return E_INVALIDARG;
    if (r.Width == 0 || r.Height == 0) return S_OK;
    uint64_t row = static_cast<uint64_t>(r.Width) * 4;
    if (stride < row || static_cast<uint64_t>(stride) * (r.Height - 1) + row > size) return E_INVALIDARG;
    HRESULT hr = Decode();
    if (FAILED(hr)) return hr;
    for (INT y = 0; y < r.Height; ++y)
      std::memcpy(buffer + static_cast<size_t>(y) * stride,
                  &pixels[static_cast<size_t>(r.Y + y) * width + r.X], static_cast<size_t>(row));
    return S_OK;
  }

  HRESULT Decode() {
    if (decoded) return S_OK;
    UINT w = 0, h = 0;
    HRESULT hr = source->GetSize(&w, &h);
    if (FAILED(hr)) return hr;
    IWICFormatConverter* converter = nullptr;
    hr = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
      hr = converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                 WICBitmapPaletteTypeCustom);
    std::vector<uint32_t> plain;
    if (SUCCEEDED(hr)) {
      try {
        plain.resize(static_cast<size_t>(w) * h);
        pixels.reserve(plain.size());
      } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
      }
    }
    if (SUCCEEDED(hr))
      hr = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(plain.size() * 4),
                                 reinterpret_cast<BYTE*>(plain.data()));
    if (converter) converter->Release();
    if (FAILED(hr)) return hr;
    TransformPixels(plain, w, h, options, pixels);
    decoded = true;
    return S_OK;
  }
};

}  // namespace

void TransformedSize(uint32_t width, uint32_t height, WICBitmapTransformOptions options, uint32_t& outWidth,
                     uint32_t& outHeight) {
  outWidth = IsQuarterTurn(options) ? height : width;
  outHeight = IsQuarterTurn(options) ? width : height;
}

void TransformPixels(const std::vector<uint32_t>& source, uint32_t width, uint32_t height,
                     WICBitmapTransformOptions options, std::vector<uint32_t>& out) {
  uint32_t ow = 0, oh = 0;
  TransformedSize(width, height, options, ow, oh);
  out.assign(static_cast<size_t>(ow) * oh, 0);
  int rotation = options & 3;
  bool flipH = (options & WICBitmapTransformFlipHorizontal) != 0;
  bool flipV = (options & WICBitmapTransformFlipVertical) != 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t tx = x, ty = y;
      switch (rotation) {
        case WICBitmapTransformRotate90: tx = height - 1 - y; ty = x; break;
        case WICBitmapTransformRotate180: tx = width - 1 - x; ty = height - 1 - y; break;
        case WICBitmapTransformRotate270: tx = y; ty = width - 1 - x; break;
        default: break;
      }
      if (flipH) tx = ow - 1 - tx;
      if (flipV) ty = oh - 1 - ty;
      out[static_cast<size_t>(ty) * ow + tx] = source[static_cast<size_t>(y) * width + x];
    }
  }
}

IWICBitmapSource* CreateOrientedSource(IWICImagingFactory* factory, IWICBitmapSource* source,
                                       WICBitmapTransformOptions options) {
  if (!factory || !source) return nullptr;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h))) return nullptr;
  auto* oriented = new (std::nothrow) OrientedSource(factory, source, options);
  if (!oriented) return nullptr;
  TransformedSize(w, h, options, oriented->width, oriented->height);
  return oriented;
}
