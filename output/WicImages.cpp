#include "output/WicImages.h"

#include <wrl/client.h>

#include <algorithm>

#include "engine/FileHelpers.h"
#include "engine/guards/Bounds.h"

using Microsoft::WRL::ComPtr;

bool FlattenOnWhiteInBands(IWICImagingFactory* wic, IWICBitmapSource* source, const FlatBand& take) {
  if (!wic || !source) return false;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h)) || w == 0 || h == 0) return false;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(wic->CreateFormatConverter(&converter))) return false;
  if (FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom)))
    return false;
  const uint64_t stride = uint64_t(w) * 4;
  if (stride > 0xFFFFFFFFull) return false;
  // A band of rows at a time: only it is held beside the source.
  const UINT bandRows =
      static_cast<UINT>(std::max<uint64_t>(1, std::min<uint64_t>(h, kSavedPictureBandBytes / stride)));
  std::string band(static_cast<size_t>(stride * bandRows), '\0');
  std::string flat(static_cast<size_t>(uint64_t(w) * 3 * bandRows), '\0');
  for (UINT y = 0; y < h; y += bandRows) {
    const UINT rows = std::min(bandRows, h - y);
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(w), static_cast<INT>(rows)};
    if (FAILED(converter->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(band.size()),
                                     reinterpret_cast<BYTE*>(band.data()))))
      return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(band.data());
    unsigned char* px = reinterpret_cast<unsigned char*>(flat.data());
    for (size_t i = 0, count = size_t(w) * rows; i < count; ++i, in += 4, px += 3) {
      const unsigned a = in[3];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>((in[c] * a + 255 * (255 - a) + 127) / 255);
    }
    if (!take(reinterpret_cast<const unsigned char*>(flat.data()), w, rows)) return false;
  }
  return true;
}

bool FlattenOnWhite(IWICImagingFactory* wic, IWICBitmapSource* source, FlatPixels& out) {
  UINT w = 0, h = 0;
  if (!source || FAILED(source->GetSize(&w, &h)) || uint64_t(w) * 4 * h > 0xFFFFFFFFull) return false;
  out.bgr.clear();
  out.bgr.reserve(static_cast<size_t>(uint64_t(w) * h * 3));
  if (!FlattenOnWhiteInBands(wic, source, [&](const unsigned char* bgr, uint32_t width, uint32_t rows) {
        out.bgr.append(reinterpret_cast<const char*>(bgr), size_t(width) * 3 * rows);
        return true;
      }))
    return false;
  out.width = w;
  out.height = h;
  return true;
}

namespace {

// A JPEG encoder writing to a stream in memory, its one frame set to the quality and size; the
// frame's pixel format is left to the caller.
struct JpegWriter {
  ComPtr<IStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
};

bool StartJpeg(IWICImagingFactory* wic, float quality, UINT w, UINT h, JpegWriter& out) {
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out.stream))) return false;
  if (FAILED(wic->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &out.encoder))) return false;
  if (FAILED(out.encoder->Initialize(out.stream.Get(), WICBitmapEncoderNoCache))) return false;
  ComPtr<IPropertyBag2> options;
  if (FAILED(out.encoder->CreateNewFrame(&out.frame, &options))) return false;
  if (options) {
    PROPBAG2 name{};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = quality;
    options->Write(1, &name, &value);  // an encoder without the option keeps its default
  }
  if (FAILED(out.frame->Initialize(options.Get()))) return false;
  return SUCCEEDED(out.frame->SetSize(w, h));
}

// Commits the frame and the file and reads the file's bytes out of the stream.
bool FinishJpeg(JpegWriter& writer, std::string& jpeg) {
  if (FAILED(writer.frame->Commit())) return false;
  if (FAILED(writer.encoder->Commit())) return false;
  STATSTG stat{};
  if (FAILED(writer.stream->Stat(&stat, STATFLAG_NONAME))) return false;
  if (stat.cbSize.QuadPart > 0x7FFFFFFFull) return false;
  LARGE_INTEGER start{};
  if (FAILED(writer.stream->Seek(start, STREAM_SEEK_SET, nullptr))) return false;
  jpeg.resize(static_cast<size_t>(stat.cbSize.QuadPart));
  ULONG read = 0;
  if (!jpeg.empty() &&
      (FAILED(writer.stream->Read(jpeg.data(), static_cast<ULONG>(jpeg.size()), &read)) ||
       read != jpeg.size()))
    return false;
  return !jpeg.empty();
}

}  // namespace

bool EncodeJpeg(IWICImagingFactory* wic, IWICBitmapSource* source, float quality,
                std::string& jpeg) {
  if (!wic || !source) return false;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h))) return false;
  JpegWriter writer;
  if (!StartJpeg(wic, quality, w, h, writer)) return false;
  WICPixelFormatGUID format{};
  if (FAILED(source->GetPixelFormat(&format))) return false;
  WICPixelFormatGUID wanted = format;
  if (FAILED(writer.frame->SetPixelFormat(&wanted))) return false;
  ComPtr<IWICBitmapSource> input = source;
  if (!IsEqualGUID(wanted, format)) {
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(wic->CreateFormatConverter(&converter))) return false;
    if (FAILED(converter->Initialize(source, wanted, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
      return false;
    input = converter;
  }
  if (FAILED(writer.frame->WriteSource(input.Get(), nullptr))) return false;
  return FinishJpeg(writer, jpeg);
}

bool EncodeFlatJpeg(IWICImagingFactory* wic, IWICBitmapSource* source, float quality, std::string& jpeg) {
  if (!wic || !source) return false;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h))) return false;
  JpegWriter writer;
  if (!StartJpeg(wic, quality, w, h, writer)) return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(writer.frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
    return false;
  // The encoder is handed each band as it is flattened and writes its rows at once.
  if (!FlattenOnWhiteInBands(wic, source, [&](const unsigned char* bgr, uint32_t width, uint32_t rows) {
        const UINT stride = width * 3;
        return SUCCEEDED(writer.frame->WritePixels(rows, stride, stride * rows, const_cast<BYTE*>(bgr)));
      }))
    return false;
  return FinishJpeg(writer, jpeg);
}

IWICBitmap* MakeWicBitmap(IWICImagingFactory* wic, uint32_t width, uint32_t height,
                          int components, const std::string& samples) {
  if (!wic || width == 0 || height == 0) return nullptr;
  uint64_t stride = uint64_t(width) * components;
  if (stride * height != samples.size() || samples.size() > 0xFFFFFFFFull) return nullptr;
  IWICBitmap* bitmap = nullptr;
  REFWICPixelFormatGUID format =
      components == 1 ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR;
  if (FAILED(wic->CreateBitmapFromMemory(
          width, height, format, static_cast<UINT>(stride), static_cast<UINT>(samples.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(samples.data())), &bitmap)))
    return nullptr;
  return bitmap;
}

bool WriteJpegFile(IWICImagingFactory* wic, IWICBitmapSource* source, const std::wstring& path) {
  FlatPixels flat;
  if (!FlattenOnWhite(wic, source, flat)) return false;
  ComPtr<IWICBitmap> bitmap;
  *bitmap.ReleaseAndGetAddressOf() = MakeWicBitmap(wic, flat.width, flat.height, 3, flat.bgr);
  if (!bitmap) return false;
  std::string jpeg;
  return EncodeJpeg(wic, bitmap.Get(), 0.92f, jpeg) && WriteFileBytes(path, jpeg.data(), jpeg.size());
}
