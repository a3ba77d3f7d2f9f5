// Decoding image files with WIC, turned upright by their EXIF orientation. Any thread, with that
// thread's own WIC factory.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>

#include "engine/EngineRecords.h"

// The first frame of the image from bytes (when given and not empty) or from the file, turned
// upright; width and height are those of the upright image. isPlainJpeg: a JPEG that needs no
// turning. Returns a source with one reference, or null.
IWICBitmapSource* DecodeImage(IWICImagingFactory* factory, const std::wstring& path, uint32_t& width,
                              uint32_t& height, bool& isPlainJpeg, const ByteVector* bytes);

// DecodeImage from the file with the UI thread's factory.
IWICBitmapSource* DecodeImageOnUi(const std::wstring& path, uint32_t& width, uint32_t& height, bool& isPlainJpeg);

// The orientation value of the EXIF block of JPEG bytes; 0 when there is none or the bytes are
// not a well-formed JPEG header.
uint32_t ReadJpegExifOrientation(const unsigned char* data, size_t size);

// The WIC transform for an EXIF orientation value (1 to 8); WICBitmapTransformRotate0 for none.
WICBitmapTransformOptions OrientationTransform(uint32_t orientation);

// The page size in points given to an image of width x height pixels: 595 across when portrait,
// 842 otherwise, the height in proportion.
void ImagePageSize(uint32_t width, uint32_t height, float& widthPt, float& heightPt);
