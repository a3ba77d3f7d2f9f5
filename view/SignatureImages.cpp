/*
 * Builds signature pictures as PNG bytes in memory. Strokes are drawn by Direct2D straight into a
 * WIC bitmap; a photo runs through a chain of WIC sources into a byte buffer, where its ink is
 * extracted and cropped, and is then wrapped in a bitmap again. Both ways end in the same encoding
 * step. Apart from scaling, which may be skipped, a step that fails gives an empty string, so
 * callers need to test only for that.
 */
#include "view/SignatureImages.h"

#include <wrl/client.h>

#include <new>

#include "engine/ImageDecode.h"

using Microsoft::WRL::ComPtr;

std::string EncodePng(IWICImagingFactory* wic, IWICBitmapSource* bitmap, const WICPixelFormatGUID& format) {
  if (!wic || !bitmap) return {};
  UINT width = 0, height = 0;
  if (FAILED(bitmap->GetSize(&width, &height))) return {};
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return {};
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  // SetPixelFormat may replace the format with the nearest one the encoder supports, so it gets a
  // local copy.
  WICPixelFormatGUID pixelFormat = format;
  // WIC demands this order: encoder, then frame, then size and format, then pixels, and the
  // frame's commit before the encoder's. The chain stops at the first failure.
  if (FAILED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(&frame, &options)) || FAILED(frame->Initialize(options.Get())) ||
      FAILED(frame->SetSize(width, height)) || FAILED(frame->SetPixelFormat(&pixelFormat)) ||
      FAILED(frame->WriteSource(bitmap, nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return {};
  STATSTG stat{};
  // The upper limit also keeps the size within the ULONG that Read takes below.
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0 ||
      stat.cbSize.QuadPart > 512u * 1024 * 1024)
    return {};
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER start{};
  ULONG read = 0;
  // Encoding leaves the stream position behind the data, so reading starts with a seek; a short
  // read counts as failure.
  if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
      FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size())
    return {};
  return bytes;
}

std::string RenderDrawnSignaturePng(IWICImagingFactory* wic, ID2D1Factory* d2d, const std::vector<PadStroke>& strokes,
                                    const DrawnSignatureFrame& frame) {
  if (!wic || !d2d || frame.width <= 0 || frame.height <= 0) return {};
  ComPtr<IWICBitmap> bitmap;
  if (FAILED(wic->CreateBitmap(frame.width, frame.height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                               &bitmap)))
    return {};
  ComPtr<ID2D1RenderTarget> target;
  D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  if (FAILED(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), props, &target))) return {};
  ComPtr<ID2D1SolidColorBrush> ink;
  ComPtr<ID2D1StrokeStyle> round;
  if (FAILED(target->CreateSolidColorBrush(D2D1::ColorF(0.08f, 0.10f, 0.25f, 1.0f), &ink)) ||
      FAILED(d2d->CreateStrokeStyle(D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                                                D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND),
                                    nullptr, 0, &round)))
    return {};
  // Maps box fractions to picture pixels: with x0 = 0.2 and kx = 1536, a point at 0.5 lands at 0.3
  // * 1536 = 460.8.
  auto at = [&](const std::pair<float, float>& p) {
    return D2D1::Point2F((p.first - frame.x0) * static_cast<float>(frame.kx),
                         (p.second - frame.y0) * static_cast<float>(frame.ky));
  };
  target->BeginDraw();
  target->Clear(D2D1::ColorF(0, 0, 0, 0));
  // The width 7.8 is three times the pad's 2.6 pixel pen, matching the three output pixels per pad
  // pixel.
  for (const PadStroke& stroke : strokes)
    for (size_t i = 1; i < stroke.size(); ++i)
      target->DrawLine(at(stroke[i - 1]), at(stroke[i]), ink.Get(), 7.8f, round.Get());
  // Direct2D reports errors of the drawing calls only here.
  if (FAILED(target->EndDraw())) return {};
  target.Reset();
  return EncodePng(wic, bitmap.Get(), GUID_WICPixelFormat32bppPBGRA);
}

std::string SignaturePngFromPhoto(IWICImagingFactory* wic, const std::wstring& path) {
  if (!wic) return {};
  uint32_t width = 0, height = 0;
  bool plainJpeg = false;
  ComPtr<IWICBitmapSource> source;
  *source.ReleaseAndGetAddressOf() = DecodeImage(wic, path, width, height, plainJpeg, nullptr);
  if (!source || width == 0 || height == 0) return {};

  uint32_t scaledW = width, scaledH = height;
  if (ImportScaledSize(width, height, &scaledW, &scaledH)) {
    ComPtr<IWICBitmapScaler> scaler;
    if (SUCCEEDED(wic->CreateBitmapScaler(&scaler)) &&
        SUCCEEDED(scaler->Initialize(source.Get(), scaledW, scaledH, WICBitmapInterpolationModeFant))) {
      // The size changes only together with the source, so the two agree even when scaling fails
      // and the full-size photo goes on.
      source = scaler;
      width = scaledW;
      height = scaledH;
    }
  }
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(wic->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(source.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)))
    return {};
  // Only reached unscaled when the scaler could not be made; a picture too large for memory
  // then counts as unreadable.
  if (static_cast<uint64_t>(width) * height > 200000000ull) return {};
  std::vector<uint8_t> pixels, ink;
  PixelBox keep;
  try {
    // With at most 200,000,000 pixels the buffer stays at or below 800,000,000 bytes, which fits
    // the UINT casts.
    pixels.resize(static_cast<size_t>(width) * height * 4);
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data()))) return {};
    // The box is filled in only on success, and then spans at least two pixels each way, so the
    // crop is not empty.
    if (!ExtractSignatureInk(pixels, static_cast<int>(width), static_cast<int>(height), &keep)) return {};
    ink = CopyPixelBox(pixels, static_cast<int>(width), keep);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const UINT keepW = static_cast<UINT>(keep.right - keep.left), keepH = static_cast<UINT>(keep.bottom - keep.top);
  ComPtr<IWICBitmap> cropped;
  // WIC copies the buffer into the new bitmap. The format is straight BGRA because the extraction
  // sets alpha without multiplying the colours by it.
  if (FAILED(wic->CreateBitmapFromMemory(keepW, keepH, GUID_WICPixelFormat32bppBGRA, keepW * 4,
                                         static_cast<UINT>(ink.size()), ink.data(), &cropped)))
    return {};
  return EncodePng(wic, cropped.Get(), GUID_WICPixelFormat32bppBGRA);
}
