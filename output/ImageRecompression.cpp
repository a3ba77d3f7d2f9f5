/*
 * Replaces the data of grey and RGB image streams in a PDF with smaller JPEGs, in place.
 * CompressImages gathers the soft masks first, then puts the remaining streams through the
 * dictionary checks of IsCandidate and hands those that pass to RecompressImage, which decodes,
 * shrinks if needed, encodes and compares sizes. The stream and its dictionary are changed only
 * once the new JPEG has proved small enough, so an earlier exit leaves the image as it was.
 */
#include "output/ImageRecompression.h"

#include <wrl/client.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <cmath>
#include <set>

#include "engine/guards/Bounds.h"
#include "engine/OrientedBitmap.h"
#include "output/WicImages.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr long long kMinSide = 64;
constexpr long long kMaxSide = 20000;
constexpr long long kTargetLongSide = 2000;
constexpr float kJpegQuality = 0.72f;

// The type is tested before the value is taken, so a missing or non-integer entry counts as out of
// range; both limits are themselves allowed.
bool IsIntegerIn(QPDFObjectHandle value, long long low, long long high) {
  if (!value.isInteger()) return false;
  long long v = value.getIntValue();
  return v >= low && v <= high;
}

// The streams that other streams name as their soft mask.
std::set<QPDFObjGen> CollectSoftMasks(QPDF& pdf) {
  std::set<QPDFObjGen> masks;
  for (auto& object : pdf.getAllObjects()) {
    if (!object.isStream()) continue;
    QPDFObjectHandle mask = object.getDict().getKey("/SMask");
    // Kept by object id: a mask is itself a grey image that could pass IsCandidate, and lossy
    // samples would alter the transparency of the image using it.
    if (mask.isStream()) masks.insert(mask.getObjGen());
  }
  return masks;
}

// Whether the image's dictionary describes plain 8-bit samples that a JPEG can stand for.
bool IsCandidate(QPDFObjectHandle dict, int& components, long long& w, long long& h) {
  if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) return false;
  QPDFObjectHandle imageMask = dict.getKey("/ImageMask");
  if (imageMask.isBool() && imageMask.getBoolValue()) return false;
  // /Decode remaps sample values and /Mask may name exact ones, which lossy coding would shift.
  if (dict.hasKey("/Decode") || dict.hasKey("/Mask") || dict.hasKey("/SMask")) return false;
  QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
  if (!bits.isInteger() || bits.getIntValue() != 8) return false;
  components = ColorComponents(dict.getKey("/ColorSpace"));
  if (components == 0) return false;
  // Bounding both sides first keeps the product below positive and far from overflow: at most
  // 20000 x 20000 x 3.
  if (!IsIntegerIn(dict.getKey("/Width"), kMinSide, kMaxSide) ||
      !IsIntegerIn(dict.getKey("/Height"), kMinSide, kMaxSide))
    return false;
  // Its samples are held decoded, and once more as a bitmap, while it is re-encoded.
  if (uint64_t(dict.getKey("/Width").getIntValue()) * uint64_t(dict.getKey("/Height").getIntValue()) *
          uint64_t(components) >
      kMaxRecompressedSampleBytes)
    return false;
  if (HasUnsupportedFilter(dict.getKey("/Filter"))) return false;
  w = dict.getKey("/Width").getIntValue();
  h = dict.getKey("/Height").getIntValue();
  return true;
}

void RecompressImage(QPDFObjectHandle image, int c, long long w, long long h,
                     IWICImagingFactory* wic) {
  QPDFObjectHandle dict = image.getDict();
  size_t stored = 0;
  std::string samples;
  try {
    // The size as stored, before any decoding, is the yardstick of both size tests below.
    stored = image.getRawStreamData()->getSize();
    // Level qpdf_dl_all also undoes lossy filters, so images that are already JPEGs can be shrunk
    // too.
    auto decoded = image.getStreamData(qpdf_dl_all);
    samples.assign(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
  } catch (std::exception&) {
    return;  // damaged or undecodable: leave it alone
  }
  uint64_t expected = uint64_t(c) * uint64_t(w) * uint64_t(h);
  // A truncated stream, or a JPEG whose components disagree with the colour space, fails here
  // before the samples are taken as a w x h bitmap.
  if (samples.size() != expected) return;

  long long longer = w > h ? w : h;
  // For example, 1000 x 800 RGB expects 2,400,000 bytes, so a JPEG stored in under 240,000 is
  // kept.
  if (longer <= kTargetLongSide && dict.getKey("/Filter").isNameAndEquals("/DCTDecode") &&
      stored < expected / 10)
    return;  // already a compact JPEG

  // PDF samples come as RGB, while the 24-bit WIC format used here is BGR.
  if (c == 3)
    for (size_t i = 0; i + 2 < samples.size(); i += 3) std::swap(samples[i], samples[i + 2]);
  ComPtr<IWICBitmap> bitmap;
  *bitmap.ReleaseAndGetAddressOf() = MakeWicBitmap(wic, uint32_t(w), uint32_t(h), c, samples);
  if (!bitmap) return;
  samples.clear();
  samples.shrink_to_fit();

  ComPtr<IWICBitmapSource> source = bitmap;
  long long newW = w, newH = h;
  if (longer > kTargetLongSide) {
    // 6000 x 4000 gives a scale of 1/3 and becomes 2000 x 1333.
    double scale = double(kTargetLongSide) / double(longer);
    long long sw = std::llround(double(w) * scale), sh = std::llround(double(h) * scale);
    sw = sw < 1 ? 1 : sw;
    sh = sh < 1 ? 1 : sh;
    // Scaled a band of rows at a time: the picture is not read whole a second time.
    ComPtr<IWICBitmapSource> scaled;
    *scaled.ReleaseAndGetAddressOf() =
        CreateScaledSource(wic, bitmap.Get(), UINT(sw), UINT(sh), WICBitmapTransformRotate0);
    // Back to the samples' own format, so a grey image stays a grey JPEG.
    ComPtr<IWICBitmapSource> plain;
    if (scaled && SUCCEEDED(WICConvertBitmapSource(c == 1 ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR,
                                                   scaled.Get(), &plain))) {
      // Source and size change together: if scaling or conversion fails, the full-size bitmap is
      // encoded and still matches newW and newH.
      source = plain;
      newW = sw;
      newH = sh;
    }
  }
  std::string jpeg;
  if (!EncodeJpeg(wic, source.Get(), kJpegQuality, jpeg)) return;
  // With 1000 bytes stored, a JPEG of 850 is kept and one of 851 is dropped.
  if (uint64_t(jpeg.size()) > uint64_t(stored) * 85 / 100) return;  // not worth it
  image.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"),
                          QPDFObjectHandle::newNull());
  // The dictionary must follow the new samples, which may be smaller; /ColorSpace can stay because
  // the component count has not changed.
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(newW));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(newH));
  dict.removeKey("/DecodeParms");
}

}  // namespace

int ColorComponents(QPDFObjectHandle colorSpace) {
  if (colorSpace.isName()) {
    std::string name = colorSpace.getName();
    if (name == "/DeviceRGB" || name == "/CalRGB") return 3;
    if (name == "/DeviceGray" || name == "/CalGray") return 1;
    return 0;
  }
  // Other arrays, such as indexed spaces, fall through to 0, which IsCandidate takes as a refusal.
  if (colorSpace.isArray() && colorSpace.getArrayNItems() == 2 &&
      colorSpace.getArrayItem(0).isNameAndEquals("/ICCBased")) {
    QPDFObjectHandle profile = colorSpace.getArrayItem(1);
    if (profile.isStream()) {
      QPDFObjectHandle n = profile.getDict().getKey("/N");
      if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3))
        return static_cast<int>(n.getIntValue());
    }
  }
  return 0;
}

bool IsUnsupportedFilterName(QPDFObjectHandle filter) {
  return filter.isNameAndEquals("/JPXDecode") || filter.isNameAndEquals("/JBIG2Decode") ||
         filter.isNameAndEquals("/CCITTFaxDecode");
}

bool HasUnsupportedFilter(QPDFObjectHandle filter) {
  if (IsUnsupportedFilterName(filter)) return true;
  if (filter.isArray())
    for (auto& entry : filter.aitems())
      if (IsUnsupportedFilterName(entry)) return true;
  return false;
}

void CompressImages(QPDF& pdf, IWICImagingFactory* wic) {
  if (!wic) return;
  // Complete before the loop starts, since a mask may be listed ahead of the image that names it.
  std::set<QPDFObjGen> masks = CollectSoftMasks(pdf);
  for (auto& object : pdf.getAllObjects()) {
    if (!object.isStream() || masks.count(object.getObjGen())) continue;
    if (!object.getFilterOnWrite()) continue;  // to be written as stored: never decoded
    int components = 0;
    long long w = 0, h = 0;
    if (!IsCandidate(object.getDict(), components, w, h)) continue;
    RecompressImage(object, components, w, h, wic);
  }
}
