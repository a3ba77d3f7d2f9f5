// Small images encoded with WIC for the tests.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

// An image of width x height pixels, the left half red and the right half blue, encoded in the
// container (GUID_ContainerFormatPng, ...Jpeg, ...Bmp, ...Gif, ...Tiff). Empty on failure.
std::string EncodeTestImage(const GUID& container, uint32_t width, uint32_t height);

// The JPEG with an EXIF block (APP1) holding only the given orientation, placed after SOI and
// any JFIF block.
std::string AddExifOrientation(const std::string& jpeg, uint16_t orientation);

// A picture read back from a file (PNG, ...): straight BGRA rows of width * 4 bytes.
struct TestPicture {
  UINT width = 0, height = 0;
  std::vector<BYTE> bgra;
};
// Needs COM on the calling thread. False when the file cannot be decoded.
bool ReadTestPicture(const std::wstring& path, TestPicture* out);

// How many pixels of the bitmap (read as 32-bit BGRA) are within `tolerance` of the colour
// 0xRRGGBB in each of red, green and blue; 0 when its pixels cannot be read.
size_t CountPixelsNear(IWICBitmapSource* bitmap, unsigned rgb, int tolerance);
