// Redaction by rasterising: the page is rendered, the boxes are painted black into its pixels and
// the page becomes that one JPEG picture, so nothing that lay under a box stays in the file.
#include "output/Redaction.h"

#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/OnWorker.h"
#include "output/PageFrame.h"
#include "output/WicImages.h"

using Microsoft::WRL::ComPtr;

namespace {

// The first message stands for a page that could not be rendered or read back, the second for a
// painted picture that could not be built or encoded.
constexpr const wchar_t* kRenderFailed = L"涂黑的那一页画不出来，没有存储。";
constexpr const wchar_t* kPictureFailed = L"涂黑的那一页没能生成，没有存储。";

// lo and hi (fractions) as the pixel range [first, last) grown by one pixel each way, within
// 0..size.
void PixelSpan(float a, float b, uint32_t size, uint32_t& first, uint32_t& last) {
  // With size 1000, 0.5 and 0.25 give 250 - 1 = 249 and 500 + 1 = 501, in whichever order the
  // edges come.
  double lo = std::floor(static_cast<double>(size) * std::min(a, b)) - 1;
  double hi = std::ceil(static_cast<double>(size) * std::max(a, b)) + 1;
  if (!(lo >= 0)) lo = 0;  // also NaN
  if (!(hi >= 0)) hi = 0;
  // Limited before the cast, because converting a double outside the range of uint32_t is
  // undefined. A box wholly past the edge ends with first == last == size, an empty range.
  first = static_cast<uint32_t>(std::min(lo, static_cast<double>(size)));
  last = static_cast<uint32_t>(std::min(hi, static_cast<double>(size)));
}

// The bitmap's pixels as 3 bytes each (blue, green, red); false when they cannot be read.
bool ReadBgr(IWICBitmap* bitmap, uint32_t& width, uint32_t& height, std::string& bgr) {
  UINT w = 0, h = 0;
  if (FAILED(bitmap->GetSize(&w, &h)) || w == 0 || h == 0) return false;
  WICPixelFormatGUID format{};
  // These three formats all store blue, green, red and a fourth byte; another layout would be
  // misread by the copy below, which drops the fourth byte.
  if (FAILED(bitmap->GetPixelFormat(&format)) ||
      (format != GUID_WICPixelFormat32bppPBGRA && format != GUID_WICPixelFormat32bppBGRA &&
       format != GUID_WICPixelFormat32bppBGR))
    return false;
  WICRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
  ComPtr<IWICBitmapLock> lock;
  UINT stride = 0, size = 0;
  BYTE* data = nullptr;
  // The last row need not carry its padding: 10 x 3 pixels with a stride of 48 need 48 * 2 + 40 =
  // 136 bytes. The data pointer holds only while the lock does, so the lock lives until the
  // return.
  if (FAILED(bitmap->Lock(&all, WICBitmapLockRead, &lock)) || FAILED(lock->GetStride(&stride)) ||
      FAILED(lock->GetDataPointer(&size, &data)) || !data || stride < w * 4 ||
      static_cast<uint64_t>(stride) * (h - 1) + static_cast<uint64_t>(w) * 4 > size)
    return false;
  bgr.resize(static_cast<size_t>(w) * h * 3);
  for (UINT y = 0; y < h; ++y) {
    // Source rows are stride bytes apart, while the copy is packed without gaps, as
    // PaintRedactionBoxes expects.
    const BYTE* from = data + static_cast<size_t>(y) * stride;
    char* to = &bgr[static_cast<size_t>(y) * w * 3];
    for (UINT x = 0; x < w; ++x) {
      to[x * 3] = static_cast<char>(from[x * 4]);
      to[x * 3 + 1] = static_cast<char>(from[x * 4 + 1]);
      to[x * 3 + 2] = static_cast<char>(from[x * 4 + 2]);
    }
  }
  width = w;
  height = h;
  return true;
}

}  // namespace

uint32_t RedactionRenderSide(double widthPt, double heightPt) {
  // A long side of 842 points gives 2572 pixels; 200 points would give 611 and is raised to 900,
  // 1400 points would give 4277 and is lowered to 4200.
  double side = std::max(widthPt, heightPt) / 72.0 * 220.0;
  // Written as a negation so that NaN also becomes 900.
  if (!(side >= 900)) side = 900;
  if (side > 4200) side = 4200;
  return static_cast<uint32_t>(side);
}

void PaintRedactionBoxes(uint8_t* pixels, uint32_t width, uint32_t height,
                         const std::vector<FloatRect>& boxes) {
  for (const FloatRect& box : boxes) {
    uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    PixelSpan(box.x0, box.x1, width, x0, x1);
    PixelSpan(box.y0, box.y1, height, y0, y1);
    // Keeps x1 - x0 from being used on an empty range; an empty range of rows simply ends the loop
    // below.
    if (x1 <= x0) continue;
    for (uint32_t y = y0; y < y1; ++y)
      std::memset(pixels + (static_cast<size_t>(y) * width + x0) * 3, 0, static_cast<size_t>(x1 - x0) * 3);
  }
}

bool RasterizeRedactedPage(QPDF& out, const Source& source, int32_t pageIndex,
                           QPDFPageObjectHelper page, const std::vector<FloatRect>& rects,
                           IWICImagingFactory* wic, std::wstring& error) {
  // Read before the page is changed, since the boxes and rotation it is derived from are replaced
  // further down.
  PageFrame frame = GetPageFrame(page);
  uint32_t side = RedactionRenderSide(frame.width, frame.height);

  uint32_t w = 0, h = 0;
  std::string pixels;
  {
    // The inner scope releases the rendered bitmap once its pixels are copied, before the second
    // bitmap is made for encoding.
    ComPtr<IWICBitmap> bitmap;
    *bitmap.ReleaseAndGetAddressOf() = RenderSourceUnmarkedSync(source, pageIndex, side);
    if (!bitmap || !ReadBgr(bitmap.Get(), w, h, pixels)) {
      error = kRenderFailed;
      return false;
    }
  }
  PaintRedactionBoxes(reinterpret_cast<uint8_t*>(pixels.data()), w, h, rects);

  std::string jpeg;
  ComPtr<IWICBitmap> painted;
  if (wic) *painted.ReleaseAndGetAddressOf() = MakeWicBitmap(wic, w, h, 3, pixels);
  // The last way to fail: until here the page has not been touched, so a false return leaves its
  // dictionary as it was. A null factory ends here too.
  if (!painted || !EncodeJpeg(wic, painted.Get(), 0.9f, jpeg)) {
    error = kPictureFailed;
    return false;
  }

  QPDFObjectHandle image = QPDFObjectHandle::newStream(&out, jpeg);
  QPDFObjectHandle dict = image.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  // The stream holds the JPEG bytes as encoded, and this filter tells readers to decode them as
  // such.
  dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));

  QPDFObjectHandle pageDict = page.getObjectHandle();
  pageDict.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                       QPDFObjectHandle::Rectangle(0, 0, frame.width, frame.height)));
  // Removes the old content, resources and annotations from the page's dictionary. getKeys returns
  // a copy, so removing while looping is sound; /Parent stays because it ties the page to its
  // tree.
  for (const std::string& key : pageDict.getKeys())
    if (key != "/Type" && key != "/Parent" && key != "/MediaBox") pageDict.removeKey(key);
  // Set to 0 rather than just removed, because a page without /Rotate inherits its parent's.
  pageDict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  pageDict.replaceKey("/Resources", resources);
  char content[96];
  // An image fills the unit square, so the matrix stretches it to the page's width and height from
  // the origin, matching the new /MediaBox.
  std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q", frame.width, frame.height);
  pageDict.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, std::string(content)));
  return true;
}
