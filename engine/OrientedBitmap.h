// Turning a decoded image upright by its EXIF orientation, and scaling it down, as its pixels are
// read.
//
// WIC's own flip-rotator is not usable everywhere (some implementations can only flip
// vertically), and its scaler reads the whole source for one request, so the program does both
// itself: each request reads the source in bands of rows, converted to 32-bit premultiplied BGRA,
// and writes every pixel straight to its place in the caller's buffer. Neither the source nor the
// result is ever held whole.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <vector>

// Size of the image after the transform: width and height swap for a quarter turn.
void TransformedSize(uint32_t width, uint32_t height, WICBitmapTransformOptions options, uint32_t& outWidth,
                     uint32_t& outHeight);

// Where pixel (x, y) of a width x height image lands after the transform (rotation first, then
// the flips).
void TransformedPoint(int64_t x, int64_t y, uint32_t width, uint32_t height, WICBitmapTransformOptions options,
                      int64_t& outX, int64_t& outY);

// Applies a WIC transform to width x height pixels.
void TransformPixels(const std::vector<uint32_t>& source, uint32_t width, uint32_t height,
                     WICBitmapTransformOptions options, std::vector<uint32_t>& out);

// A bitmap source that delivers `source` turned by `options`, in 32-bit premultiplied BGRA.
// Returns a new reference, or null.
IWICBitmapSource* CreateOrientedSource(IWICImagingFactory* factory, IWICBitmapSource* source,
                                       WICBitmapTransformOptions options);

// The same, with the source first scaled to width x height (before the turn; each pixel the
// average of the source pixels it covers). A size larger than the source's is not scaled up.
// Once the worker is told to stop, a request ends between two bands with E_ABORT.
IWICBitmapSource* CreateScaledSource(IWICImagingFactory* factory, IWICBitmapSource* source, uint32_t width,
                                     uint32_t height, WICBitmapTransformOptions options);
