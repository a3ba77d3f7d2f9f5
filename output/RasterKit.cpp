/*
 * Turns drawings and image files into separate colour and alpha planes and wraps these as PDF
 * image objects. DrawRaster and LoadRasterImage both end in CopyOut, which reads the bitmap as
 * premultiplied BGRA and has UnpremultiplyBgra split it. The Place functions pass the planes to
 * MakeImageXObject, keep the object under a resource name and append the operator that draws it.
 * They only gather: the images reach a resource dictionary through MergeResources, and the content
 * has to be added by the caller. The factories live in the caller's Raster and are reused from
 * call to call.
 */
#include "output/RasterKit.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "engine/ImageDecode.h"

using Microsoft::WRL::ComPtr;

// A factory already held is kept, so a call after a partial failure tries only what is still
// missing.
bool EnsureRaster(Raster& raster) {
  if (raster.d2d && raster.dwrite && raster.wic) return true;
  if (!raster.d2d) {
    D2D1_FACTORY_OPTIONS options{};
    options.debugLevel = D2D1_DEBUG_LEVEL_NONE;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), &options,
                                 reinterpret_cast<void**>(raster.d2d.ReleaseAndGetAddressOf())))) {
      raster.d2d.Reset();
      return false;
    }
  }
  if (!raster.dwrite)
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(raster.dwrite.ReleaseAndGetAddressOf()));
  // Needs COM on the calling thread. The results of this call and of DirectWrite's are not looked
  // at: a failure leaves the pointer null, which the return below reports.
  if (!raster.wic)
    CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raster.wic));
  return raster.d2d && raster.dwrite && raster.wic;
}

void UnpremultiplyBgra(const uint8_t* pixels, uint32_t width, uint32_t height, RasterImage& out) {
  const size_t count = static_cast<size_t>(width) * height;
  out.width = width;
  out.height = height;
  // Zeroed first, so that the pixels skipped below come out black.
  out.rgb.assign(count * 3, '\0');
  out.alpha.assign(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = pixels + i * 4;
    const unsigned a = p[3];
    out.alpha[i] = static_cast<char>(a);
    // A fully transparent pixel has no colour to recover, and the division below would be by zero.
    if (a == 0) continue;
    const unsigned bgr[3] = {p[2], p[1], p[0]};  // R, G, B in that order
    for (int c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
      // colour above its alpha, such as 101 at alpha 100, would give 258 and is held at 255.
      unsigned v = (bgr[c] * 255 + a / 2) / a;
      out.rgb[i * 3 + c] = static_cast<char>(v > 255 ? 255 : v);
    }
  }
}

namespace {

bool CopyOut(IWICBitmapSource* source, uint32_t width, uint32_t height, RasterImage& out) {
  // In 64 bits: a row of a picture 2^30 pixels wide does not fit 32.
  const uint64_t stride = static_cast<uint64_t>(width) * 4;
  const uint64_t size = stride * height;
  // WICRect takes signed sides and CopyPixels a 32-bit size. 32768 x 32768 needs 4294967296 bytes,
  // one more than fits, and is refused before anything is allocated.
  if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || size > 0xFFFFFFFFull) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(size));
  WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  if (FAILED(source->CopyPixels(&all, static_cast<UINT>(stride), static_cast<UINT>(size), pixels.data()))) return false;
  UnpremultiplyBgra(pixels.data(), width, height, out);
  return true;
}

}  // namespace

bool DrawRaster(Raster& raster, uint32_t width, uint32_t height, const RasterDraw& draw, RasterImage& out) {
  if (width == 0 || height == 0) return false;
  if (!EnsureRaster(raster)) return false;
  ComPtr<IWICBitmap> bitmap;
  if (FAILED(raster.wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)))
    return false;
  // Direct2D's unit is 1/96 inch, so 96 DPI makes one unit one pixel whatever the screen's
  // setting.
  D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
      96.0f, 96.0f);
  ComPtr<ID2D1RenderTarget> target;
  if (FAILED(raster.d2d->CreateWicBitmapRenderTarget(bitmap.Get(), props, &target))) return false;
  target->BeginDraw();
  target->Clear(D2D1::ColorF(0, 0, 0, 0));
  // ClearType needs an opaque background; grayscale smoothing gives the single coverage per pixel
  // that the alpha plane can hold.
  target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  draw(target.Get(), raster.dwrite.Get());
  // Direct2D keeps drawing errors until EndDraw, so this is where a failure inside the callback's
  // drawing calls shows.
  if (FAILED(target->EndDraw())) return false;
  target.Reset();
  return CopyOut(bitmap.Get(), width, height, out);
}

bool LoadRasterImage(Raster& raster, const std::wstring& path, RasterImage& out) {
  if (!EnsureRaster(raster)) return false;
  // Bounded before any pixel: a stamp picture declaring an absurd size is not decoded.
  ComPtr<IWICBitmap> bitmap;
  *bitmap.ReleaseAndGetAddressOf() = DecodeStampFile(raster.wic.Get(), path);
  if (!bitmap) return false;
  UINT width = 0, height = 0;
  if (FAILED(bitmap->GetSize(&width, &height)) || width == 0 || height == 0) return false;
  return CopyOut(bitmap.Get(), width, height, out);
}

QPDFObjectHandle MakeImageXObject(QPDF& pdf, const RasterImage& image) {
  auto imageDict = [&](const char* colorSpace) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return dict;
  };
  // Streams made by newStream are indirect objects, as a soft mask must be. The planes go in
  // unfiltered, so their lengths have to match the width and height in the dictionary.
  QPDFObjectHandle mask = QPDFObjectHandle::newStream(&pdf, image.alpha);
  mask.replaceDict(imageDict("/DeviceGray"));
  QPDFObjectHandle rgb = QPDFObjectHandle::newStream(&pdf, image.rgb);
  QPDFObjectHandle dict = imageDict("/DeviceRGB");
  dict.replaceKey("/SMask", mask);
  rgb.replaceDict(dict);
  return rgb;
}

std::string Base64Encode(const std::string& bytes) {
  // The length is passed as a DWORD. Empty input, oversized input and a failed conversion all
  // return an empty string.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) return {};
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  // The first call only asks for the size, terminating zero included; the second writes the text
  // and sets the length without it. Three bytes give 5, then 4.
  DWORD size = 0;
  if (!CryptBinaryToStringA(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                            nullptr, &size) ||
      size == 0)
    return {};
  std::string text(size, '\0');
  if (!CryptBinaryToStringA(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                            text.data(), &size))
    return {};
  text.resize(size);  // the length without the terminating zero
  while (!text.empty() && (text.back() == '\0' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

std::string NextImageName(PageOverlay& page) {
  for (;;) {
    // With the counter at 0 and "/TsIm1" already on the page, this returns "/TsIm2" and leaves the
    // counter at 2. Names handed out earlier need no check, since the counter never goes back.
    std::string name = "/TsIm" + std::to_string(++page.nameCounter);
    if (!page.existingNames.count(name)) return name;
  }
}

void PlaceRasterOnPage(QPDF& pdf, PageOverlay& page, const RasterImage& image, const FloatRect& rect, int32_t turns) {
  std::string name = NextImageName(page);
  page.images[name] = MakeImageXObject(pdf, image);
  page.content += PlaceImageOp(page.frame, rect, turns, name);
}

void PlaceRasterInAnnotation(QPDF& pdf, const PageFrame& frame, AppearanceParts& parts, const RasterImage& image,
                             const FloatRect& rect, int32_t turns) {
  // The name is fixed, so one AppearanceParts takes one raster: a second would replace this image
  // under the operator already written.
  parts.images["/TsA"] = MakeImageXObject(pdf, image);
  parts.content += PlaceImageOp(frame, rect, turns, "/TsA");
}

void MergeResources(QPDFObjectHandle resources, const std::string& key, const ObjectMap& map) {
  if (map.empty()) return;
  QPDFObjectHandle entry = resources.getKey(key);
  // Other pages may refer to the same indirect dictionary, and adding names in place would change
  // theirs too. A shallow copy is enough, as only top-level keys are set.
  if (entry.isDictionary() && entry.isIndirect()) {
    entry = entry.shallowCopy();
    resources.replaceKey(key, entry);
  } else if (!entry.isDictionary()) {
    // A missing key comes back as null and lands here as well.
    entry = QPDFObjectHandle::newDictionary();
    resources.replaceKey(key, entry);
  }
  for (const auto& [name, object] : map) entry.replaceKey(name, object);
}
