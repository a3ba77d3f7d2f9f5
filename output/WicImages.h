// WIC helpers shared by the image outputs: flattening over white, JPEG encoding, bitmaps over
// plain sample buffers.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <functional>
#include <string>

// Pixels flattened over white: rows top to bottom, 3 bytes per pixel in blue, green, red order.
struct FlatPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string bgr;
};

// Any bitmap composited over white into 24-bit pixels; false when a WIC step fails.
bool FlattenOnWhite(IWICImagingFactory* wic, IWICBitmapSource* source, FlatPixels& out);

// The same handed out a band of rows at a time (kSavedPictureBandBytes of them), top to bottom, so that no
// more than a band is held beside the source: `take` gets the band's pixels (3 bytes a pixel, blue,
// green, red, rows width x 3 bytes apart), the width and the rows; false from it stops the reading.
using FlatBand = std::function<bool(const unsigned char* bgr, uint32_t width, uint32_t rows)>;
bool FlattenOnWhiteInBands(IWICImagingFactory* wic, IWICBitmapSource* source, const FlatBand& take);

// A bitmap encoded as a complete JPEG file at quality 0..1.
bool EncodeJpeg(IWICImagingFactory* wic, IWICBitmapSource* source, float quality,
                std::string& jpeg);

// Any bitmap composited over white and encoded as a JPEG file at quality 0..1, a band at a time:
// beside the source only a band and the file are held.
bool EncodeFlatJpeg(IWICImagingFactory* wic, IWICBitmapSource* source, float quality, std::string& jpeg);

// The bitmap flattened over white and written as a JPEG file of quality 0.92 (JpegRows); true
// only when every byte reached the file (a file that did not take them all is deleted).
bool WriteJpegFile(IWICImagingFactory* wic, IWICBitmapSource* source, const std::wstring& path);

// Rows y .. y + rows of a bitmap as 32-bit premultiplied BGRA laid over white, into `pixels`
// (`stride` bytes a row, at least the bitmap's width x 4): an opaque pixel, as drawn pages have
// them, is its own; any other gets each colour byte plus what it lets through (255 - alpha).
bool RowsOnWhite(IWICImagingFactory* wic, IWICBitmapSource* source, uint32_t y, uint32_t rows,
                 uint8_t* pixels, uint32_t stride);

// A WIC bitmap over a copy of 24-bit BGR or 8-bit grey samples (stride = width x components).
IWICBitmap* MakeWicBitmap(IWICImagingFactory* wic, uint32_t width, uint32_t height,
                          int components, const std::string& samples);
