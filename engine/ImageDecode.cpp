#include "engine/ImageDecode.h"

#include "engine/FileHelpers.h"
#include "engine/guards/Bounds.h"
#include "engine/guards/ImageHeader.h"
#include "engine/guards/JpegSegments.h"
#include "engine/OrientedBitmap.h"
#include "engine/guards/PngChunks.h"

#include <propvarutil.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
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

// A read-only stream over bytes in memory that reads as zeros over [hideAt, hideAt + hideBytes):
// a TIFF's first directory then ends the chain, so a decoder never walks the pages after it (the
// program shows the first). A GIF is cut after its first frame instead (`size` ends there), and
// its last byte reads as the trailer. `owner`, when set, keeps the bytes alive; otherwise the
// caller does.
struct BytesStream final : IStream {
  std::atomic<ULONG> refs{1};
  const unsigned char* data;
  uint64_t size;
  uint64_t hideAt, hideBytes;
  SharedBytes owner;
  bool trailerAtEnd = false;
  uint64_t at = 0;

  BytesStream(const unsigned char* d, uint64_t n, uint64_t from, uint64_t count, SharedBytes keep)
      : data(d), size(n), hideAt(from), hideBytes(count), owner(std::move(keep)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
    if (!buffer) return STG_E_INVALIDPOINTER;
    const uint64_t n = at < size ? std::min<uint64_t>(count, size - at) : 0;
    std::memcpy(buffer, data + at, static_cast<size_t>(n));
    // The hidden range, where it meets what was read.
    const uint64_t from = std::max(at, hideAt), to = std::min(at + n, hideAt + hideBytes);
    if (from < to) std::memset(static_cast<unsigned char*>(buffer) + (from - at), 0, static_cast<size_t>(to - from));
    if (trailerAtEnd && n > 0 && at + n == size) static_cast<unsigned char*>(buffer)[n - 1] = 0x3B;
    at += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;  // a short read at the end, as memory streams report it
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<int64_t>(at);
    else if (origin == STREAM_SEEK_END) base = static_cast<int64_t>(size);
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    const int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    at = static_cast<uint64_t>(target);
    if (position) position->QuadPart = at;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override {
    if (!to) return STG_E_INVALIDPOINTER;
    unsigned char piece[65536];
    uint64_t left = count.QuadPart, done = 0;
    HRESULT hr = S_OK;
    while (left > 0) {
      ULONG got = 0, put = 0;
      hr = Read(piece, static_cast<ULONG>(std::min<uint64_t>(left, sizeof piece)), &got);
      if (FAILED(hr) || got == 0) break;
      hr = to->Write(piece, got, &put);
      done += put;
      left -= got;
      if (FAILED(hr)) break;
    }
    if (read) read->QuadPart = done;
    if (written) written->QuadPart = done;
    return FAILED(hr) ? hr : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size;
    stat->grfMode = STGM_READ;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    auto* copy = new (std::nothrow) BytesStream(data, size, hideAt, hideBytes, owner);
    if (!copy) return E_OUTOFMEMORY;
    copy->trailerAtEnd = trailerAtEnd;
    copy->at = at;
    *out = copy;
    return S_OK;
  }
};

// A stream a decoder reads the image's bytes from: a TIFF of several directories shows only its
// first (TiffFirstLink), a GIF of several frames its first (GifFirstFrameEnd), any other file its
// bytes as they are. Null when none can be made.
IStream* DecoderStream(const unsigned char* data, size_t size, SharedBytes owner) {
  size_t at = 0, bytes = 0;
  if (!TiffFirstLink(data, size, at, bytes)) at = bytes = 0;
  const size_t gifEnd = GifFirstFrameEnd(data, size);
  auto* stream = new (std::nothrow) BytesStream(data, gifEnd ? gifEnd + 1 : size, at, bytes, std::move(owner));
  if (stream && gifEnd) stream->trailerAtEnd = true;
  return stream;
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
                              bool& isPlainJpeg, const ByteVector* bytes, uint32_t maxSide, bool* tooLarge,
                              GUID* containerOut) {
  isPlainJpeg = false;
  if (containerOut) *containerOut = GUID{};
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
  // private data), which a decoder would read whole, inflated without a bound. That copy is held
  // beside the file while the picture lives.
  uint64_t held = bytes->size();
  uint32_t declaredW = 0, declaredH = 0;
  const bool declared =
      ReadDeclaredImageSize(bytes->data(), bytes->size(), true, declaredW, declaredH) == DeclaredSize::Read;
  const uint32_t bytesPerPixel = DeclaredBytesPerPixel(bytes->data(), bytes->size());
  auto kept = std::make_shared<ByteVector>();
  ComPtr<IStream> stream;
  if (LeaveOutUnneededPngChunks(bytes->data(), bytes->size(), *kept)) {
    held += kept->size();
    if (declared && !DecodedImageFits(declaredW, declaredH, bytesPerPixel, held)) {
      if (tooLarge) *tooLarge = true;
      return nullptr;
    }
    *stream.ReleaseAndGetAddressOf() = DecoderStream(kept->data(), kept->size(), kept);
  } else if (bytes == &own) {
    auto owned = std::make_shared<ByteVector>(std::move(own));
    bytes = owned.get();  // lives on with the stream
    *stream.ReleaseAndGetAddressOf() = DecoderStream(owned->data(), owned->size(), owned);
  } else {
    *stream.ReleaseAndGetAddressOf() = DecoderStream(bytes->data(), bytes->size(), nullptr);
  }
  kept.reset();
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (!stream ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || !frame)
    return nullptr;
  UINT frameW = 0, frameH = 0;
  if (FAILED(frame->GetSize(&frameW, &frameH)) || frameW == 0 || frameH == 0) return nullptr;
  // A format whose header the program does not read is held to the same size before any pixel.
  if (!DecodedImageFits(frameW, frameH, declared ? bytesPerPixel : 4, held)) {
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
  if (containerOut) *containerOut = container;
  return result.Detach();
}

IWICBitmap* DecodeStampPicture(IWICImagingFactory* factory, const unsigned char* data, size_t size,
                               uint64_t maxPixels) {
  if (!factory || !data || size == 0 || size > kMaxStampPictureBytes) return nullptr;
  if (!DeclaredImageFits(data, size, true, kStampImageLimit) || !ImageStructureBounded(data, size)) return nullptr;
  std::vector<unsigned char> kept;
  if (LeaveOutUnneededPngChunks(data, size, kept)) {
    data = kept.data();
    size = kept.size();
  }
  IStream* stream = DecoderStream(data, size, nullptr);
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  IWICBitmapScaler* scaler = nullptr;
  IWICBitmap* bitmap = nullptr;
  UINT w = 0, h = 0;
  if (stream &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
      ImageSizeFits(w, h, kStampImageLimit) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom))) {
    IWICBitmapSource* source = converter;
    const uint64_t pixels = static_cast<uint64_t>(w) * h;
    if (maxPixels > 0 && pixels > maxPixels) {
      const double scale = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels));
      const UINT sw = std::max<UINT>(1, static_cast<UINT>(w * scale)), sh = std::max<UINT>(1, static_cast<UINT>(h * scale));
      if (SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
          SUCCEEDED(scaler->Initialize(converter, sw, sh, WICBitmapInterpolationModeFant)))
        source = scaler;
      else
        source = nullptr;
    }
    if (!source || FAILED(factory->CreateBitmapFromSource(source, WICBitmapCacheOnLoad, &bitmap))) bitmap = nullptr;
  }
  SafeRelease(scaler);
  SafeRelease(converter);
  SafeRelease(frame);
  SafeRelease(decoder);
  SafeRelease(stream);
  return bitmap;
}

IWICBitmap* DecodeStampFile(IWICImagingFactory* factory, const std::wstring& path, uint64_t maxPixels) {
  const int64_t size = GetFileSize64(path);
  if (size <= 0 || static_cast<uint64_t>(size) > kMaxStampPictureBytes) return nullptr;
  ByteVector bytes;
  if (!ReadFileBytes(path, bytes)) return nullptr;
  return DecodeStampPicture(factory, bytes.data(), bytes.size(), maxPixels);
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
