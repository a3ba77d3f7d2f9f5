// The raster kit of a save: Direct2D and DirectWrite drawing into off-screen bitmaps, image files
// decoded into the same form, and the pictures placed on pages and in annotation appearances as
// image XObjects with soft masks. Job thread only.
#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/FloatRect.h"
#include "output/PageFrame.h"

// The drawing factories of one save, shared by every overlay of its pages; created on first use.
// Members are declared so that they go in the order WIC, DirectWrite, Direct2D.
struct Raster {
  Microsoft::WRL::ComPtr<ID2D1Factory> d2d;
  Microsoft::WRL::ComPtr<IDWriteFactory> dwrite;
  Microsoft::WRL::ComPtr<IWICImagingFactory> wic;
};

// One drawn or loaded picture, not premultiplied: RGB and coverage planes, rows top to bottom.
struct RasterImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string rgb;    // width * height * 3 bytes
  std::string alpha;  // width * height bytes
};

using RasterDraw = std::function<void(ID2D1RenderTarget* target, IDWriteFactory* dwrite)>;
using ObjectMap = std::map<std::string, QPDFObjectHandle>;  // resource name -> object
// Image objects made once per save and shared by its pages: image stamps by their file path, the
// watermark by U+0001 "wm:" width "x" height.
using OverlayCache = std::map<std::wstring, QPDFObjectHandle>;

// What the overlays of one page gather before they go into the page.
struct PageOverlay {
  PageFrame frame;
  std::set<std::string> existingNames;  // names in the page's /Resources /XObject
  int32_t nameCounter = 0;
  ObjectMap images;
  std::string content;
};

// What one annotation's appearance gathers.
struct AppearanceParts {
  std::string content;
  ObjectMap images;
  ObjectMap states;  // graphics states
};

// Creates the missing factories; true when all three exist.
bool EnsureRaster(Raster& raster);

// Draws into a transparent width x height bitmap (one unit per pixel) and returns it
// un-premultiplied. False (without calling draw) for a zero size or when the factories cannot be
// made, and when drawing fails.
bool DrawRaster(Raster& raster, uint32_t width, uint32_t height, const RasterDraw& draw, RasterImage& out);

// Decodes frame 0 of an image file, as stored (no orientation applied, not scaled).
bool LoadRasterImage(Raster& raster, const std::wstring& path, RasterImage& out);

// Premultiplied BGRA pixels (stride width * 4) to the planes of `out`.
void UnpremultiplyBgra(const uint8_t* pixels, uint32_t width, uint32_t height, RasterImage& out);

// The image stream of the picture with its soft mask, made in `pdf`.
QPDFObjectHandle MakeImageXObject(QPDF& pdf, const RasterImage& image);

// Standard base64 with "=" padding and no line breaks.
std::string Base64Encode(const std::string& bytes);

// The next "/TsIm<n>" not among the page's existing names; the counter only grows.
std::string NextImageName(PageOverlay& page);
void PlaceRasterOnPage(QPDF& pdf, PageOverlay& page, const RasterImage& image, const FloatRect& rect, int32_t turns);
void PlaceRasterInAnnotation(QPDF& pdf, const PageFrame& frame, AppearanceParts& parts, const RasterImage& image,
                             const FloatRect& rect, int32_t turns);

// Sets every name of the map in resources[key] (a shared indirect dictionary is copied first;
// anything but a dictionary is replaced). Nothing happens for an empty map.
void MergeResources(QPDFObjectHandle resources, const std::string& key, const ObjectMap& map);
