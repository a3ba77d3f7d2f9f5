// Turning a decoded image upright by its EXIF orientation.
//
// WIC's own flip-rotator is not usable everywhere (some implementations can only flip
// vertically), so the program turns the pixels itself: the source is decoded in full on the first
// pixel request, converted to 32-bit premultiplied BGRA and transformed in memory.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <vector>

// Size of the image after the transform: width and height swap for a quarter turn.
void TransformedSize(uint32_t width, uint32_t height, WICBitmapTransformOptions options, uint32_t& outWidth,
                     uint32_t& outHeight);

// Applies a WIC transform (rotation first, then the flips) to width x height pixels.
void TransformPixels(const std::vector<uint32_t>& source, uint32_t width, uint32_t height,
                     WICBitmapTransformOptions options, std::vector<uint32_t>& out);

// A bitmap source that delivers `source` turned by `options`, in 32-bit premultiplied BGRA.
// Returns a new reference, or null.
IWICBitmapSource* CreateOrientedSource(IWICImagingFactory* factory, IWICBitmapSource* source,
                                       WICBitmapTransformOptions options);
