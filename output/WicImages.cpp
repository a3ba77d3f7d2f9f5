#include "output/WicImages.h"

#include <wrl/client.h>

#include <algorithm>

#include "engine/FileHelpers.h"
#include "output/JpegRows.h"

using Microsoft::WRL::ComPtr;

bool FlattenOnWhite(IWICImagingFactory* wic, IWICBitmapSource* source, FlatPixels& out) {
  if (!wic || !source) return false;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h)) || w == 0 || h == 0) return false;
  // Pages come drawn as premultiplied BGRA, which is laid on white as it is; other pixels are
  // converted to straight BGRA first.
  WICPixelFormatGUID format{};
  const bool premultiplied =
      SUCCEEDED(source->GetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat32bppPBGRA);
  IWICBitmapSource* rows = source;
  ComPtr<IWICFormatConverter> converter;
  if (!premultiplied) {
    if (FAILED(wic->CreateFormatConverter(&converter))) return false;
    if (FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)))
      return false;
    rows = converter.Get();
  }
  const uint64_t stride = uint64_t(w) * 4;
  if (stride * h > 0xFFFFFFFFull) return false;
  // Read a band of rows at a time: the picture is held once, as the result.
  const UINT bandRows = static_cast<UINT>(std::max<uint64_t>(1, std::min<uint64_t>(h, (8u << 20) / stride)));
  std::string band(static_cast<size_t>(stride * bandRows), '\0');
  out.bgr.resize(static_cast<size_t>(uint64_t(w) * h * 3));
  unsigned char* px = reinterpret_cast<unsigned char*>(out.bgr.data());
  for (UINT y = 0; y < h; y += bandRows) {
    const UINT count = std::min(bandRows, h - y);
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(w), static_cast<INT>(count)};
    if (FAILED(rows->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(band.size()),
                                reinterpret_cast<BYTE*>(band.data()))))
      return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(band.data());
    if (premultiplied) {
      PremultipliedRowsOnWhite(in, static_cast<uint32_t>(stride), w, count, px);
      px += size_t(w) * count * 3;
      continue;
    }
    for (size_t i = 0, n = size_t(w) * count; i < n; ++i, in += 4, px += 3) {
      const unsigned a = in[3];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>((in[c] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  out.width = w;
  out.height = h;
  return true;
}

namespace {

// A JPEG encoder over the stream with one frame of the given quality and size started.
bool StartJpegFrame(IWICImagingFactory* wic, IStream* stream, float quality, UINT w, UINT h,
                    IWICBitmapEncoder** encoder, IWICBitmapFrameEncode** frame) {
  if (FAILED(wic->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder))) return false;
  if (FAILED((*encoder)->Initialize(stream, WICBitmapEncoderNoCache))) return false;
  ComPtr<IPropertyBag2> options;
  if (FAILED((*encoder)->CreateNewFrame(frame, &options))) return false;
  if (options) {
    PROPBAG2 name{};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = quality;
    options->Write(1, &name, &value);  // an encoder without the option keeps its default
  }
  return SUCCEEDED((*frame)->Initialize(options.Get())) && SUCCEEDED((*frame)->SetSize(w, h));
}

}  // namespace

bool EncodeJpeg(IWICImagingFactory* wic, IWICBitmapSource* source, float quality,
                std::string& jpeg) {
  if (!wic || !source) return false;
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return false;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h))) return false;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  if (!StartJpegFrame(wic, stream.Get(), quality, w, h, &encoder, &frame)) return false;
  WICPixelFormatGUID format{};
  if (FAILED(source->GetPixelFormat(&format))) return false;
  WICPixelFormatGUID wanted = format;
  if (FAILED(frame->SetPixelFormat(&wanted))) return false;
  ComPtr<IWICBitmapSource> input = source;
  if (!IsEqualGUID(wanted, format)) {
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(wic->CreateFormatConverter(&converter))) return false;
    if (FAILED(converter->Initialize(source, wanted, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
      return false;
    input = converter;
  }
  if (FAILED(frame->WriteSource(input.Get(), nullptr))) return false;
  if (FAILED(frame->Commit())) return false;
  if (FAILED(encoder->Commit())) return false;
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  if (stat.cbSize.QuadPart > 0x7FFFFFFFull) return false;
  LARGE_INTEGER start{};
  if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return false;
  jpeg.resize(static_cast<size_t>(stat.cbSize.QuadPart));
  ULONG read = 0;
  if (!jpeg.empty() &&
      (FAILED(stream->Read(jpeg.data(), static_cast<ULONG>(jpeg.size()), &read)) ||
       read != jpeg.size()))
    return false;
  return !jpeg.empty();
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
  JpegRowWriter jpeg;
  if (BeginJpegRows(path, flat.width, flat.height, jpeg) &&
      WriteJpegRows(jpeg, reinterpret_cast<const uint8_t*>(flat.bgr.data()), flat.height) && FinishJpegRows(jpeg))
    return true;
  CloseJpegRows(jpeg);
  DeleteFileW(path.c_str());
  return false;
}

void PremultipliedRowsOnWhite(const uint8_t* pixels, uint32_t stride, uint32_t width, uint32_t rows,
                              uint8_t* bgr) {
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* in = pixels + size_t(y) * stride;
    for (uint32_t x = 0; x < width; ++x, in += 4, bgr += 3) {
      const unsigned through = 255u - in[3];
      if (through == 0) {  // opaque, as drawn pages are
        bgr[0] = in[0];
        bgr[1] = in[1];
        bgr[2] = in[2];
        continue;
      }
      for (int c = 0; c < 3; ++c) bgr[c] = static_cast<uint8_t>(std::min(255u, in[c] + through));
    }
  }
}
