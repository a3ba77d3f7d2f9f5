#include "output/ImageToPdfPage.h"

#include <shlwapi.h>
#include <wrl/client.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>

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

// The container format of the image, from a second decoder over the same data.
bool ReadContainerFormat(IWICImagingFactory* wic, const std::wstring& path,
                         const SharedBytes& bytes, GUID& format) {
  ComPtr<IWICBitmapDecoder> decoder;
  if (bytes && !bytes->empty()) {
    ComPtr<IStream> stream;
    *stream.ReleaseAndGetAddressOf() = SHCreateMemStream(bytes->data(), static_cast<UINT>(bytes->size()));
    if (!stream) return false;
    if (FAILED(wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                            &decoder)))
      return false;
  } else if (FAILED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder))) {
    return false;
  }
  return SUCCEEDED(decoder->GetContainerFormat(&format));
}

}  // namespace

bool AddImagePage(QPDF& out, IWICImagingFactory* wic, const std::wstring& path,
                  const SharedBytes& bytes, std::wstring& error) {
  uint32_t width = 0, height = 0;
  bool plainJpeg = false;
  ComPtr<IWICBitmapSource> bitmap;
  if (wic) *bitmap.ReleaseAndGetAddressOf() = DecodeImage(wic, path, width, height, plainJpeg, bytes.get());
  if (!bitmap || width == 0 || height == 0) {
    error = L"有一张图片打不开了，可能已经被移走或删除。";
    return false;
  }

  std::string data;
  std::string filter;  // empty = raw samples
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
    FlatPixels flat;
    if (!FlattenOnWhite(wic, bitmap.Get(), flat)) {
      error = L"有一张图片读不出来。";
      return false;
    }
    width = flat.width;
    height = flat.height;
    components = 3;
    GUID container{};
    if (ReadContainerFormat(wic, path, bytes, container) &&
        (IsEqualGUID(container, GUID_ContainerFormatJpeg) ||
         IsEqualGUID(container, GUID_ContainerFormatHeif) ||
         IsEqualGUID(container, GUID_ContainerFormatWebp))) {
      ComPtr<IWICBitmap> flatBitmap;
      *flatBitmap.ReleaseAndGetAddressOf() = MakeWicBitmap(wic, flat.width, flat.height, 3, flat.bgr);
      if (flatBitmap && EncodeJpeg(wic, flatBitmap.Get(), 0.92f, data)) filter = "/DCTDecode";
    }
    if (filter.empty()) {
      // Raw samples in red, green, blue order; the writer compresses them.
      data.swap(flat.bgr);
      for (size_t i = 0; i + 2 < data.size(); i += 3) std::swap(data[i], data[i + 2]);
    }
  }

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
