#include "engine/ImageDecode.h"

#include "engine/FileHelpers.h"
#include "engine/ImageHeader.h"
#include "engine/JpegSegments.h"
#include "engine/OrientedBitmap.h"
#include "engine/PngChunks.h"

#include <propvarutil.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The EXIF orientation from the frame's metadata: the first name that can be read decides; 1
// when its value is not an unsigned integer. False when no name can be read at all.
bool ReadOrientation(IWICBitmapFrameDecode* frame, uint32_t& orientation) {
  orientation = 1;
  IWICMetadataQueryReader* reader = nullptr;
  if (FAILED(frame->GetMetadataQueryReader(&reader)) || !reader) return false;
  bool found = false;
  const wchar_t* const names[] = {L"/app1/ifd/{ushort=274}", L"/ifd/{ushort=274}", L"System.Photo.Orientation"};
  for (const wchar_t* name : names) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(reader->GetMetadataByName(name, &value))) {
      if (value.vt == VT_UI2) orientation = value.uiVal;
      else if (value.vt == VT_UI4) orientation = value.ulVal;
      PropVariantClear(&value);
      found = true;
      break;
    }
    PropVariantClear(&value);
  }
  reader->Release();
  return found;
}

uint32_t ReadUint(const unsigned char* p, size_t bytes, bool little) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes; ++i) {
    uint32_t b = p[little ? bytes - 1 - i : i];
    value = (value << 8) | b;
  }
  return value;
}

}  // namespace

uint32_t ReadJpegExifOrientation(const unsigned char* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  size_t pos = 2;
  JpegSegment segment;
  while (NextJpegSegment(data, size, &pos, &segment) == JpegStep::Segment) {
    const size_t length = segment.length;
    if (segment.start + 2 + length > size) return 0;
    const unsigned char* body = data + segment.start + 4;
    size_t bodySize = length - 2;
    if (segment.marker == 0xE1 && bodySize >= 14 && std::memcmp(body, "Exif\0\0", 6) == 0) {
      const unsigned char* tiff = body + 6;
      size_t tiffSize = bodySize - 6;
      bool little = tiff[0] == 'I' && tiff[1] == 'I';
      if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
      if (ReadUint(tiff + 2, 2, little) != 42) return 0;
      size_t ifd = ReadUint(tiff + 4, 4, little);
      if (ifd + 2 > tiffSize) return 0;
      size_t count = ReadUint(tiff + ifd, 2, little);
      for (size_t i = 0; i < count; ++i) {
        size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiffSize) return 0;
        if (ReadUint(tiff + entry, 2, little) != 0x0112) continue;
        uint32_t type = ReadUint(tiff + entry + 2, 2, little);
        if (type == 3) return ReadUint(tiff + entry + 8, 2, little);
        if (type == 4) return ReadUint(tiff + entry + 8, 4, little);
        return 0;
      }
      return 0;
    }
  }
  return 0;
}

WICBitmapTransformOptions OrientationTransform(uint32_t orientation) {
  switch (orientation) {
    case 2: return WICBitmapTransformFlipHorizontal;
    case 3: return WICBitmapTransformRotate180;
    case 4: return WICBitmapTransformFlipVertical;
    case 5: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal);
    case 6: return WICBitmapTransformRotate90;
    case 7: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate270 | WICBitmapTransformFlipHorizontal);
    case 8: return WICBitmapTransformRotate270;
    default: return WICBitmapTransformRotate0;
  }
}

void ImagePageSize(uint32_t width, uint32_t height, float& widthPt, float& heightPt) {
  widthPt = width < height ? 595.0f : 842.0f;
  heightPt = width ? static_cast<float>(height) * widthPt / static_cast<float>(width) : 0.0f;
}

void FitImageSize(uint32_t width, uint32_t height, uint32_t maxSide, uint32_t& fitWidth, uint32_t& fitHeight) {
  // First within the page's limit, in proportion.
  double scale = 1.0;
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  if (pixels > kPageImageLimit.maxPixels)
    scale = std::sqrt(static_cast<double>(kPageImageLimit.maxPixels) / static_cast<double>(pixels));
  const uint32_t longest = std::max(width, height);
  if (longest > 0 && static_cast<double>(longest) * scale > kPageImageLimit.maxSide)
    scale = static_cast<double>(kPageImageLimit.maxSide) / longest;
  fitWidth = scale >= 1.0 ? width : std::max<uint32_t>(1, static_cast<uint32_t>(width * scale));
  fitHeight = scale >= 1.0 ? height : std::max<uint32_t>(1, static_cast<uint32_t>(height * scale));
  // Then to the size asked for, as a page picture is drawn: in single precision, truncated.
  const uint32_t longer = std::max(fitWidth, fitHeight);
  if (maxSide == 0 || longer <= maxSide) return;
  const float f = static_cast<float>(maxSide) / static_cast<float>(longer);
  fitWidth = std::max<uint32_t>(1, static_cast<uint32_t>(static_cast<float>(fitWidth) * f));
  fitHeight = std::max<uint32_t>(1, static_cast<uint32_t>(static_cast<float>(fitHeight) * f));
}

IWICBitmapSource* DecodeImage(IWICImagingFactory* factory, const std::wstring& path, uint32_t& width, uint32_t& height,
                              bool& isPlainJpeg, const ByteVector* bytes, uint32_t maxSide, bool* tooLarge) {
  isPlainJpeg = false;
  width = height = 0;
  if (tooLarge) *tooLarge = false;
  if (!factory) return nullptr;
  ByteVector own;
  if (!bytes || bytes->empty()) {
    if (!ReadFileBytes(path, own) || own.empty()) return nullptr;
    bytes = &own;
  }
  // The header blocks are looked at before a decoder sees the file: some decoders crash, take
  // gigabytes or take minutes on a header that declares an absurd size, a directory chain that
  // loops or thousands of scans.
  switch (JudgePageImage(bytes->data(), bytes->size())) {
    case ImageVerdict::Fits: break;
    case ImageVerdict::TooLarge:
      if (tooLarge) *tooLarge = true;
      return nullptr;
    case ImageVerdict::Refused: return nullptr;
  }
  // A PNG goes to the decoder without the chunks the picture does not need (text, profiles,
  // private data), which a decoder would read whole, inflated without a bound.
  std::vector<unsigned char> kept;
  ComPtr<IStream> stream;
  if (LeaveOutUnneededPngChunks(bytes->data(), bytes->size(), kept)) {
    *stream.ReleaseAndGetAddressOf() =
        SHCreateMemStream(kept.data(), static_cast<UINT>(kept.size()));  // a copy of its own
    kept = std::vector<unsigned char>();
  } else if (bytes == &own) {
    *stream.ReleaseAndGetAddressOf() = SHCreateMemStream(own.data(), static_cast<UINT>(own.size()));
  } else {
    ComPtr<IWICStream> memory;
    if (SUCCEEDED(factory->CreateStream(&memory)) &&
        SUCCEEDED(memory->InitializeFromMemory(const_cast<BYTE*>(bytes->data()), static_cast<DWORD>(bytes->size()))))
      stream = memory;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (!stream ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || !frame)
    return nullptr;
  UINT frameW = 0, frameH = 0;
  if (FAILED(frame->GetSize(&frameW, &frameH)) || frameW == 0 || frameH == 0) return nullptr;
  // A format whose header the program does not read is held to the same size before any pixel.
  if (!ImageSizeFits(frameW, frameH, kDecodableImageLimit)) {
    if (tooLarge) *tooLarge = true;
    return nullptr;
  }
  GUID container{};
  decoder->GetContainerFormat(&container);
  uint32_t orientation = 1;
  if (!ReadOrientation(frame.Get(), orientation) && container == GUID_ContainerFormatJpeg) {
    // Some WIC implementations give no metadata for JPEG frames; the EXIF block is then read
    // from the file's header blocks directly.
    const uint32_t exif = ReadJpegExifOrientation(bytes->data(), bytes->size());
    if (exif) orientation = exif;
  }
  // Larger than a page: read scaled down to the page's limit (or to the size asked for), each
  // request reading the decoder's pixels a band at a time.
  uint32_t fitW = 0, fitH = 0;
  FitImageSize(frameW, frameH, maxSide, fitW, fitH);
  const WICBitmapTransformOptions transform = OrientationTransform(orientation);
  ComPtr<IWICBitmapSource> result;
  if (transform != WICBitmapTransformRotate0 || fitW != frameW || fitH != frameH) {
    *result.ReleaseAndGetAddressOf() = CreateScaledSource(factory, frame.Get(), fitW, fitH, transform);
    if (!result) return nullptr;
  } else {
    result = frame;
  }
  UINT w = 0, h = 0;
  if (FAILED(result->GetSize(&w, &h))) return nullptr;
  width = w;
  height = h;
  isPlainJpeg = container == GUID_ContainerFormatJpeg && orientation <= 1;
  return result.Detach();
}

IWICBitmap* DecodeStampPicture(IWICImagingFactory* factory, const unsigned char* data, size_t size) {
  if (!factory || !data || size == 0 || size > kMaxStampPictureBytes) return nullptr;
  if (!DeclaredImageFits(data, size, true, kStampImageLimit) || !ImageStructureBounded(data, size)) return nullptr;
  std::vector<unsigned char> kept;
  if (LeaveOutUnneededPngChunks(data, size, kept)) {
    data = kept.data();
    size = kept.size();
  }
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  IWICBitmap* bitmap = nullptr;
  UINT w = 0, h = 0;
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
      ImageSizeFits(w, h, kStampImageLimit) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom)) &&
      FAILED(factory->CreateBitmapFromSource(converter, WICBitmapCacheOnLoad, &bitmap))) {
    bitmap = nullptr;
  }
  SafeRelease(converter);
  SafeRelease(frame);
  SafeRelease(decoder);
  SafeRelease(stream);
  return bitmap;
}

IWICBitmap* DecodeStampFile(IWICImagingFactory* factory, const std::wstring& path) {
  const int64_t size = GetFileSize64(path);
  if (size <= 0 || static_cast<uint64_t>(size) > kMaxStampPictureBytes) return nullptr;
  ByteVector bytes;
  if (!ReadFileBytes(path, bytes)) return nullptr;
  return DecodeStampPicture(factory, bytes.data(), bytes.size());
}

bool StampPictureDecodes(const std::string& bytes, IWICImagingFactory* factory) {
  IWICImagingFactory* own = nullptr;
  if (!factory &&
      SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&own))))
    factory = own;
  IWICBitmap* decoded =
      DecodeStampPicture(factory, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  const bool ok = decoded != nullptr;
  SafeRelease(decoded);
  SafeRelease(own);
  return ok;
}
