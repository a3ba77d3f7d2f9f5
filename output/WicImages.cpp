/*
 * Turns WIC bitmaps into opaque pixels or JPEG data, and plain sample buffers into WIC bitmaps.
 * Flattening takes two routes: FlattenOnWhiteInBands blends straight alpha into three-byte pixels
 * for FlattenOnWhite and EncodeFlatJpeg, while RowsOnWhite adds white to premultiplied four-byte
 * rows for WriteJpegFile. The two in-memory encoders share StartJpeg and FinishJpeg; between them
 * the caller sets the frame's pixel format and then supplies the rows.
 */
#include "output/WicImages.h"

#include <wrl/client.h>

#include <algorithm>
#include <vector>

#include "engine/FileHelpers.h"
#include "engine/guards/Bounds.h"
#include "output/JpegRows.h"

using Microsoft::WRL::ComPtr;

bool FlattenOnWhiteInBands(IWICImagingFactory* wic, IWICBitmapSource* source, const FlatBand& take) {
  if (!wic || !source) return false;
  UINT w = 0, h = 0;
  if (FAILED(source->GetSize(&w, &h)) || w == 0 || h == 0) return false;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(wic->CreateFormatConverter(&converter))) return false;
  // Straight alpha is needed here: the blend below multiplies each colour by alpha itself, so
  // premultiplied input would be darkened twice.
  if (FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom)))
    return false;
  const uint64_t stride = uint64_t(w) * 4;
  // CopyPixels takes the stride as a 32-bit UINT.
  if (stride > 0xFFFFFFFFull) return false;
  // A band of rows at a time: only it is held beside the source.
  const UINT bandRows =
      static_cast<UINT>(std::max<uint64_t>(1, std::min<uint64_t>(h, kSavedPictureBandBytes / stride)));
  // Both buffers are sized for a full band and reused. bandRows is at least 1, so a row larger
  // than the band budget still passes alone and the loop keeps advancing.
  std::string band(static_cast<size_t>(stride * bandRows), '\0');
  std::string flat(static_cast<size_t>(uint64_t(w) * 3 * bandRows), '\0');
  for (UINT y = 0; y < h; y += bandRows) {
    // The last band may be shorter: 10 rows in bands of 4 go out as 4, 4 and 2.
    const UINT rows = std::min(bandRows, h - y);
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(w), static_cast<INT>(rows)};
    if (FAILED(converter->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(band.size()),
                                     reinterpret_cast<BYTE*>(band.data()))))
      return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(band.data());
    unsigned char* px = reinterpret_cast<unsigned char*>(flat.data());
    for (size_t i = 0, count = size_t(w) * rows; i < count; ++i, in += 4, px += 3) {
      const unsigned a = in[3];
      // Weighted mean of colour and white; the 127 rounds to nearest. Colour 100 at alpha 128
      // gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255, and alpha 255 leaves the
      // colour as it was.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>((in[c] * a + 255 * (255 - a) + 127) / 255);
    }
    // The next band overwrites this buffer, so the receiver must use or copy the rows before it
    // returns.
    if (!take(reinterpret_cast<const unsigned char*>(flat.data()), w, rows)) return false;
  }
  return true;
}

bool FlattenOnWhite(IWICImagingFactory* wic, IWICBitmapSource* source, FlatPixels& out) {
  UINT w = 0, h = 0;
  // A zero width or height passes this test and is refused by the banded call below.
  if (!source || FAILED(source->GetSize(&w, &h)) || uint64_t(w) * 4 * h > 0xFFFFFFFFull) return false;
  out.bgr.clear();
  out.bgr.reserve(static_cast<size_t>(uint64_t(w) * h * 3));
  if (!FlattenOnWhiteInBands(wic, source, [&](const unsigned char* bgr, uint32_t width, uint32_t rows) {
        out.bgr.append(reinterpret_cast<const char*>(bgr), size_t(width) * 3 * rows);
        return true;
      }))
    return false;
  // The size is set only after the last band. On failure out may hold some rows beside its former
  // size, so it is meaningful only when true is returned.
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
  // TRUE makes the stream free its memory when its last reference goes.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out.stream))) return false;
  if (FAILED(wic->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &out.encoder))) return false;
  if (FAILED(out.encoder->Initialize(out.stream.Get(), WICBitmapEncoderNoCache))) return false;
  ComPtr<IPropertyBag2> options;
  if (FAILED(out.encoder->CreateNewFrame(&out.frame, &options))) return false;
  // The quality has to be in the property bag before the frame's Initialize, which takes its
  // options from there.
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
  // WIC requires the frame to be committed before its encoder; the stream holds a complete file
  // only after both.
  if (FAILED(writer.frame->Commit())) return false;
  if (FAILED(writer.encoder->Commit())) return false;
  STATSTG stat{};
  if (FAILED(writer.stream->Stat(&stat, STATFLAG_NONAME))) return false;
  if (stat.cbSize.QuadPart > 0x7FFFFFFFull) return false;
  LARGE_INTEGER start{};
  // Encoding moved the stream's position, so reading starts with a rewind.
  if (FAILED(writer.stream->Seek(start, STREAM_SEEK_SET, nullptr))) return false;
  jpeg.resize(static_cast<size_t>(stat.cbSize.QuadPart));
  ULONG read = 0;
  // A short read counts as failure, as does an empty stream at the return below.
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
  // SetPixelFormat replaces its argument with the closest format the encoder accepts. When that
  // differs from the source's own, the source is converted first; nothing is laid over white on
  // this path.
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
  // The bands always come as 24-bit BGR, so an encoder answering with another format would misread
  // them.
  if (FAILED(writer.frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
    return false;
  // The encoder is handed each band as it is flattened and writes its rows at once.
  if (!FlattenOnWhiteInBands(wic, source, [&](const unsigned char* bgr, uint32_t width, uint32_t rows) {
        const UINT stride = width * 3;
        // WritePixels appends below the rows already written, which is why the bands must arrive
        // top to bottom. The cast only satisfies its non-const parameter.
        return SUCCEEDED(writer.frame->WritePixels(rows, stride, stride * rows, const_cast<BYTE*>(bgr)));
      }))
    return false;
  return FinishJpeg(writer, jpeg);
}

// The returned bitmap carries a reference that the caller must release.
IWICBitmap* MakeWicBitmap(IWICImagingFactory* wic, uint32_t width, uint32_t height,
                          int components, const std::string& samples) {
  if (!wic || width == 0 || height == 0) return nullptr;
  uint64_t stride = uint64_t(width) * components;
  // Rows are packed without padding: 10 x 4 pixels of 3 components must be exactly 120 bytes.
  if (stride * height != samples.size() || samples.size() > 0xFFFFFFFFull) return nullptr;
  IWICBitmap* bitmap = nullptr;
  // Any count other than 1 is read as BGR.
  REFWICPixelFormatGUID format =
      components == 1 ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR;
  if (FAILED(wic->CreateBitmapFromMemory(
          width, height, format, static_cast<UINT>(stride), static_cast<UINT>(samples.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(samples.data())), &bitmap)))
    return nullptr;
  return bitmap;
}

bool WriteJpegFile(IWICImagingFactory* wic, IWICBitmapSource* source, const std::wstring& path) {
  UINT w = 0, h = 0;
  if (!source || FAILED(source->GetSize(&w, &h)) || w == 0 || h == 0) return false;
  // A band of rows at a time, so the picture is held once, as the bitmap it is.
  const uint32_t stride = w * 4;
  // Bands of about 4 MiB, at least one row: a width of 1000 has a stride of 4000 bytes and gets
  // 1048 rows.
  const uint32_t bandRows = static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(h, (4u << 20) / stride)));
  std::vector<uint8_t> band(size_t(stride) * bandRows);
  JpegRowWriter jpeg;
  bool ok = BeginJpegRows(path, w, h, jpeg);
  for (uint32_t y = 0; ok && y < h; y += bandRows) {
    const uint32_t rows = std::min(bandRows, h - y);
    ok = RowsOnWhite(wic, source, y, rows, band.data(), stride) && WriteJpegRows(jpeg, band.data(), stride, rows);
  }
  if (ok && FinishJpegRows(jpeg)) return true;
  // Reached when any step failed, finishing included. Closing comes first because Windows does not
  // remove a file while a handle to it remains open.
  CloseJpegRows(jpeg);
  DeleteFileW(path.c_str());
  return false;
}

bool RowsOnWhite(IWICImagingFactory* wic, IWICBitmapSource* source, uint32_t y, uint32_t rows,
                 uint8_t* pixels, uint32_t stride) {
  UINT w = 0, h = 0;
  WICPixelFormatGUID format{};
  // The sum and products are taken in 64 bits so that they cannot wrap before the comparison.
  if (!source || FAILED(source->GetSize(&w, &h)) || FAILED(source->GetPixelFormat(&format)) ||
      uint64_t(y) + rows > h || uint64_t(stride) * rows > 0xFFFFFFFFull || stride < uint64_t(w) * 4)
    return false;
  ComPtr<IWICBitmapSource> premultiplied = source;
  // The factory matters only when a conversion is needed; a source already premultiplied is read
  // directly.
  if (!IsEqualGUID(format, GUID_WICPixelFormat32bppPBGRA) &&
      (!wic || FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, source, &premultiplied))))
    return false;
  const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(w), static_cast<INT>(rows)};
  if (FAILED(premultiplied->CopyPixels(&rect, stride, stride * rows, pixels))) return false;
  for (uint32_t r = 0; r < rows; ++r) {
    // Stepping by the stride leaves any bytes beyond the bitmap's width alone.
    uint8_t* px = pixels + size_t(r) * stride;
    for (uint32_t x = 0; x < w; ++x, px += 4) {
      const unsigned through = 255u - px[3];
      if (through == 0) continue;  // opaque, as drawn pages are
      // Premultiplied colour already contains its alpha, so white only adds the remainder: colour
      // 100 at alpha 128 is stored as 50, and 50 + 127 = 177. The cap covers a colour byte larger
      // than its alpha, which would otherwise wrap.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::min(255u, px[c] + through));
      px[3] = 255;
    }
  }
  return true;
}
