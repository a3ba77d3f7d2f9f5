#include "output/ImageToPdfPage.h"

#include <wrl/client.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <cstdio>
#include <exception>
#include <utility>

#include "engine/ImageDecode.h"
#include "engine/guards/ImageHeader.h"
#include "output/OutputFiles.h"
#include "output/WicImages.h"

using Microsoft::WRL::ComPtr;

ImagePageGeometry ComputeImagePageGeometry(uint32_t imageWidth, uint32_t imageHeight) {
  ImagePageGeometry size;
  size.width = imageWidth < imageHeight ? 595.0 : 842.0;
  size.height = double(imageHeight) * size.width / double(imageWidth);
  return size;
}

namespace {

// The picture flattened over white as RGB samples deflated a band at a time: only a band and the
// compressed samples are held beside the decoder.
bool DeflateFlatSamples(IWICImagingFactory* wic, IWICBitmapSource* source, std::string& data) {
  data.clear();
  try {
    Pl_String sink("image samples", nullptr, data);
    Pl_Flate deflate("image deflate", &sink, Pl_Flate::a_deflate);
    std::string rgb;
    const bool read = FlattenOnWhiteInBands(wic, source, [&](const unsigned char* bgr, uint32_t width, uint32_t rows) {
      rgb.assign(reinterpret_cast<const char*>(bgr), size_t(width) * 3 * rows);
      for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
      deflate.write(reinterpret_cast<const unsigned char*>(rgb.data()), rgb.size());
      return true;
    });
    if (!read) return false;
    deflate.finish();
  } catch (const std::exception&) {
    data.clear();
    return false;
  }
  return !data.empty();
}

}  // namespace

bool AddImagePage(QPDF& out, IWICImagingFactory* wic, const std::wstring& path,
                  const SharedBytes& bytes, std::wstring& error) {
  uint32_t width = 0, height = 0;
  bool plainJpeg = false;
  GUID container{};
  ComPtr<IWICBitmapSource> bitmap;
  if (wic)
    *bitmap.ReleaseAndGetAddressOf() =
        DecodeImage(wic, path, width, height, plainJpeg, bytes.get(), 0, nullptr, &container);
  if (!bitmap || width == 0 || height == 0) {
    error = L"有一张图片打不开了，可能已经被移走或删除。";
    return false;
  }

  std::string data;
  std::string filter;
  int components = 3;
  if (plainJpeg) {
    // The file goes in as it is, at its own size (a photo larger than a page is shown scaled
    // down, but is stored whole): grey or RGB samples only.
    bool have = false;
    if (bytes) {
      data.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      have = true;
    } else {
      have = ReadWholeFile(path, data);
    }
    const auto* head = reinterpret_cast<const unsigned char*>(data.data());
    uint32_t jpegW = 0, jpegH = 0;
    const uint32_t samples = have ? DeclaredBytesPerPixel(head, data.size()) : 0;
    if (have && (samples == 1 || samples == 3) &&
        ReadDeclaredImageSize(head, data.size(), true, jpegW, jpegH) == DeclaredSize::Read) {
      filter = "/DCTDecode";
      components = static_cast<int>(samples);
      width = jpegW;
      height = jpegH;
    } else {
      data.clear();
    }
  }
  if (filter.empty()) {
    // Re-encoded or deflated a band at a time as the decoder gives its rows: the picture is never
    // held flat beside the decoder, which holds it whole at its own depth (a 16-bit PNG of 10900 x
    // 10900 or a CMYK JPEG of 15800 x 15800, each about 950 MB there, took a save to 2.3 and 4 GB
    // while their flat copies were made).
    UINT w = 0, h = 0;
    if (FAILED(bitmap->GetSize(&w, &h))) w = h = 0;
    width = w;
    height = h;
    components = 3;
    const bool asJpeg = IsEqualGUID(container, GUID_ContainerFormatJpeg) ||
                        IsEqualGUID(container, GUID_ContainerFormatHeif) ||
                        IsEqualGUID(container, GUID_ContainerFormatWebp);
    const bool made =
        asJpeg ? EncodeFlatJpeg(wic, bitmap.Get(), 0.92f, data) : DeflateFlatSamples(wic, bitmap.Get(), data);
    if (!made || width == 0 || height == 0) {
      error = L"有一张图片读不出来。";
      return false;
    }
    filter = asJpeg ? "/DCTDecode" : "/FlateDecode";
  }
  bitmap.Reset();  // the decoder lets go of the picture before the page is made

  QPDFObjectHandle image = QPDFObjectHandle::newStream(&out, data);
  QPDFObjectHandle dict = image.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  dict.replaceKey("/ColorSpace",
                  QPDFObjectHandle::newName(components == 1 ? "/DeviceGray" : "/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  if (!filter.empty()) dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));

  ImagePageGeometry size = ComputeImagePageGeometry(width, height);
  char content[128];
  snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q", size.width, size.height);
  QPDFObjectHandle contents = QPDFObjectHandle::newStream(&out, content);

  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                   0, 0, size.width, size.height)));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", contents);
  QPDFPageDocumentHelper(out).addPage(QPDFPageObjectHelper(out.makeIndirectObject(page)), false);
  return true;
}
