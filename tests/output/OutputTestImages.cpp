/*
 * Builds synthetic pictures in memory and encodes them through WIC. The raw samples come from one
 * generator with a fixed seed, so equal arguments give equal pixels on each run. Both the JPEG and
 * the PNG maker start from those samples and reorder red and blue before encoding. The orientation
 * and padding helpers work on finished JPEG bytes instead, splicing segments in behind the
 * two-byte start marker and leaving the compressed picture data as it was.
 */
#include "OutputTestImages.h"

#include <wrl/client.h>

#include <cmath>

#include "output/WicImages.h"

using Microsoft::WRL::ComPtr;

WicScope::WicScope() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                   IID_PPV_ARGS(&wic));
}

// The factory must be released while COM is still initialized, so this comes before
// CoUninitialize.
WicScope::~WicScope() {
  if (wic) wic->Release();
  CoUninitialize();
}

std::string MakePhotoSamples(uint32_t width, uint32_t height, int components, int grain) {
  std::string out(size_t(width) * height * components, '\0');
  uint32_t state = 12345u;
  size_t i = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        state = state * 1664525u + 1013904223u;
        // The top byte of the state is folded into -grain..grain; a grain of 20 takes it modulo 41
        // and subtracts 20.
        int noise = grain ? int((state >> 24) % (2 * grain + 1)) - grain : 0;
        double wave = 90 * std::sin(x / (23.0 + 7 * c)) * std::cos(y / (31.0 + 5 * c));
        int v = 128 + int(wave) + noise;
        // The wave stays within 90 of 128, so a grain of 20 gives 18 to 238; the clamp matters
        // only for much larger grains.
        out[i++] = char(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return out;
}

std::string MakePhotoJpeg(IWICImagingFactory* wic, uint32_t width, uint32_t height, float quality,
                          int components, int grain) {
  std::string samples = MakePhotoSamples(width, height, components, grain);
  if (components == 3)
    for (size_t i = 0; i + 2 < samples.size(); i += 3) std::swap(samples[i], samples[i + 2]);
  ComPtr<IWICBitmap> bitmap;
  // Attach takes over the returned reference without adding one. A null bitmap leads to an empty
  // string.
  bitmap.Attach(MakeWicBitmap(wic, width, height, components, samples));
  std::string jpeg;
  if (bitmap) EncodeJpeg(wic, bitmap.Get(), quality, jpeg);
  return jpeg;
}

namespace {

std::string ReadStream(IStream* stream) {
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  // Writing moved the stream position, so it goes back to the start before the read.
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  bytes.resize(read);
  return bytes;
}

}  // namespace

std::string MakePhotoPng(IWICImagingFactory* wic, uint32_t width, uint32_t height, bool alpha) {
  std::string rgb = MakePhotoSamples(width, height, 3);
  std::string bgra(size_t(width) * height * 4, '\0');
  for (size_t p = 0, n = size_t(width) * height; p < n; ++p) {
    bgra[p * 4 + 0] = rgb[p * 3 + 2];
    bgra[p * 4 + 1] = rgb[p * 3 + 1];
    bgra[p * 4 + 2] = rgb[p * 3 + 0];
    // p % width is the column: at width 5, columns 0 and 1 are clear. Their colour samples stay in
    // place.
    bool clear = alpha && (p % width) < width / 2;
    bgra[p * 4 + 3] = char(clear ? 0 : 255);
  }
  ComPtr<IWICBitmap> bitmap;
  if (FAILED(wic->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppBGRA, width * 4,
                                         UINT(bgra.size()), reinterpret_cast<BYTE*>(bgra.data()),
                                         &bitmap)))
    return {};
  ComPtr<IStream> stream;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  ComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder))) return {};
  encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  encoder->CreateNewFrame(&frame, &options);
  frame->Initialize(options.Get());
  frame->SetSize(width, height);
  WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  frame->SetPixelFormat(&format);
  if (alpha) {
    frame->WriteSource(bitmap.Get(), nullptr);
  } else {
    // Converting to 24 bits drops the alpha channel, so an opaque picture is stored without one.
    ComPtr<IWICFormatConverter> converter;
    wic->CreateFormatConverter(&converter);
    converter->Initialize(bitmap.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                          nullptr, 0, WICBitmapPaletteTypeCustom);
    frame->WriteSource(converter.Get(), nullptr);
  }
  // The frame has to be committed before its encoder, and both before the stream is read back.
  frame->Commit();
  encoder->Commit();
  return ReadStream(stream.Get());
}

std::string MakeJpegWithOrientation(IWICImagingFactory* wic, uint32_t width, uint32_t height,
                                    uint16_t orientation) {
  std::string jpeg = MakePhotoJpeg(wic, width, height, 0.9f);
  if (jpeg.size() < 4) return jpeg;
  // An APP1 Exif segment with one IFD entry (tag 274, SHORT, count 1), big-endian TIFF.
  std::string tiff = std::string("MM\0\x2a\0\0\0\x08", 8);
  tiff += std::string("\0\x01", 2);                       // one entry
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);     // tag 274, type SHORT, count 1
  tiff += char(orientation >> 8);
  tiff += char(orientation & 0xff);
  tiff += std::string("\0\0", 2);                         // value padding
  tiff += std::string("\0\0\0\0", 4);                     // no next IFD
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
  size_t length = payload.size() + 2;
  std::string segment = "\xff\xe1";
  segment += char(length >> 8);
  segment += char(length & 0xff);
  segment += payload;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string PadJpeg(const std::string& jpeg, size_t extra) {
  if (jpeg.size() < 2) return jpeg;
  std::string segments;
  while (extra > 0) {
    // A segment length has 16 bits, so long padding is split: 130000 gives chunks of 60000, 60000
    // and 10000, plus four header bytes for each.
    size_t chunk = extra > 60000 ? 60000 : extra;
    size_t length = chunk + 2;
    segments += "\xff\xfe";
    segments += char(length >> 8);
    segments += char(length & 0xff);
    segments += std::string(chunk, 'c');
    extra -= chunk;
  }
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}
