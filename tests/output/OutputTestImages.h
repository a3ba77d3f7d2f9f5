// Pictures made by the output tests: photo-like samples, JPEG and PNG files, and a COM + WIC
// scope for the test thread.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>

// COM (multithreaded) and a WIC factory for the lifetime of a test.
struct WicScope {
  WicScope();
  ~WicScope();
  IWICImagingFactory* wic = nullptr;
};

// Photo-like samples (smooth gradients with grain) in red, green, blue order, or grey.
// grain is the amplitude of the noise: 0 gives a smooth picture that compresses well.
std::string MakePhotoSamples(uint32_t width, uint32_t height, int components, int grain = 20);

// The same picture as a JPEG file's bytes at the given quality.
std::string MakePhotoJpeg(IWICImagingFactory* wic, uint32_t width, uint32_t height, float quality,
                          int components = 3, int grain = 20);

// A PNG file's bytes: a photo-like picture; with alpha, its left half is fully transparent.
std::string MakePhotoPng(IWICImagingFactory* wic, uint32_t width, uint32_t height, bool alpha);

// A JPEG whose EXIF orientation tag holds the given value (1..8).
std::string MakeJpegWithOrientation(IWICImagingFactory* wic, uint32_t width, uint32_t height,
                                    uint16_t orientation);

// The JPEG with comment segments of about `extra` bytes after its start marker: a loosely stored
// JPEG (as with big embedded metadata) that still decodes to the same picture. Wine's JPEG
// encoder ignores the quality option, so the tests cannot make a loose JPEG by quality alone.
std::string PadJpeg(const std::string& jpeg, size_t extra);
