/*
 * Writes and reads small pictures through WIC, so tests can make image input and check image
 * output. EncodeTestImage encodes a two-colour bitmap into a memory stream and returns the bytes,
 * and AddExifOrientation splices a hand-built block into such bytes when they are a JPEG.
 * ReadTestPicture and CountPixelsNear go the other way, from a file or a bitmap to BGRA pixels.
 * The functions that create a WIC factory need COM initialised on the calling thread, and they
 * release what they made whether or not a step failed.
 */
#include "support/TestImages.h"

#include <cstdlib>

#include <objbase.h>
#include <shlwapi.h>

#include <vector>

std::string EncodeTestImage(const GUID& container, uint32_t width, uint32_t height) {
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
    return std::string();
  // Rows are packed without padding, which matches the stride of width * 3 given to
  // CreateBitmapFromMemory below.
  std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      BYTE* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      // Integer division gives the odd column to blue: a width of 5 has 2 red columns and 3 blue
      // ones.
      bool left = x < width / 2;
      p[0] = left ? 0 : 255;    // blue
      p[1] = 0;                 // green
      p[2] = left ? 255 : 0;    // red
    }
  std::string out;
  IStream* stream = SHCreateMemStream(nullptr, 0);
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  IWICBitmap* bitmap = nullptr;
  // The chain stops at the first failure, and the pointers not yet reached stay null, which the
  // releases at the end check for.
  bool ok = stream && SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->SetSize(width, height)) &&
            SUCCEEDED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat24bppBGR, width * 3,
                                                      static_cast<UINT>(pixels.size()), pixels.data(), &bitmap));
  if (ok) {
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // The encoder may put a different format into this variable, the nearest one it supports, so
    // it has to be a writable copy.
    frame->SetPixelFormat(&format);
    // The frame must be committed before the encoder; the container is complete only after both.
    ok = SUCCEEDED(frame->WriteSource(bitmap, nullptr)) && SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  }
  if (ok) {
    STATSTG stat{};
    LARGE_INTEGER zero{};
    // Encoding leaves the stream position behind the written data, so it is set back to the start
    // before reading. STATFLAG_NONAME spares a name string that would have to be freed.
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
      out.resize(static_cast<size_t>(stat.cbSize.QuadPart));
      ULONG read = 0;
      // A short read gives an empty string, never a truncated image.
      if (FAILED(stream->Read(out.data(), static_cast<ULONG>(out.size()), &read)) || read != out.size()) out.clear();
    }
  }
  if (bitmap) bitmap->Release();
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  factory->Release();
  return out;
}

std::string AddExifOrientation(const std::string& jpeg, uint16_t orientation) {
  if (jpeg.size() < 4) return jpeg;
  // The lengths are passed explicitly because the literals hold zero bytes, which would otherwise
  // end the string early. "II" makes the numbers little-endian, and the directory starts at offset
  // 8.
  std::string tiff = std::string("II\x2A\x00\x08\x00\x00\x00", 8);
  tiff += std::string("\x01\x00", 2);                      // one entry
  tiff += std::string("\x12\x01\x03\x00\x01\x00\x00\x00", 8);  // orientation, SHORT, count 1
  // The value sits in the first two bytes of a four-byte field; the two zero bytes after it fill
  // the rest.
  tiff += static_cast<char>(orientation & 0xFF);
  tiff += static_cast<char>(orientation >> 8);
  tiff += std::string("\x00\x00", 2);
  tiff += std::string("\x00\x00\x00\x00", 4);              // no next IFD
  std::string body = std::string("Exif\x00\x00", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of body give 34,
  // stored high byte first as 00 22.
  size_t length = body.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  segment += body;
  size_t at = 2;  // after SOI
  if (static_cast<unsigned char>(jpeg[2]) == 0xFF && static_cast<unsigned char>(jpeg[3]) == 0xE0 && jpeg.size() > 6) {
    size_t app0 = (static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]);
    // The APP0 length also counts itself and starts at byte 4, so a usual JFIF length of 16 puts
    // the new segment at byte 20.
    at = 4 + app0;
  }
  return jpeg.substr(0, at) + segment + jpeg.substr(at);
}

bool ReadTestPicture(const std::wstring& path, TestPicture* out) {
  IWICImagingFactory* wic = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))))
    return false;
  bool ok = false;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  if (SUCCEEDED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                               &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&out->width, &out->height)) &&
      SUCCEEDED(wic->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom))) {
    // The converter delivers four bytes per pixel whatever the file's own format, so this size
    // holds for every source. The width and height may already be set when the function returns
    // false.
    out->bgra.resize(static_cast<size_t>(out->width) * out->height * 4);
    ok = SUCCEEDED(converter->CopyPixels(nullptr, out->width * 4, static_cast<UINT>(out->bgra.size()),
                                         out->bgra.data()));
  }
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  wic->Release();
  return ok;
}

size_t CountPixelsNear(IWICBitmapSource* bitmap, unsigned rgb, int tolerance) {
  UINT width = 0, height = 0;
  if (!bitmap || FAILED(bitmap->GetSize(&width, &height)) || width == 0 || height == 0) return 0;
  std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
  // Nothing is converted here, so the bitmap must already have 32 bits per pixel.
  if (FAILED(bitmap->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data()))) return 0;
  const int want[3] = {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                       static_cast<int>((rgb >> 16) & 0xFF)};  // B, G, R
  size_t count = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    bool within = true;
    // The bytes widen to int before the subtraction, so the difference may be negative. The
    // tolerance is inclusive, and alpha is not compared.
    for (int c = 0; c < 3 && within; ++c) within = std::abs(pixels[i + c] - want[c]) <= tolerance;
    count += within;
  }
  return count;
}
