// The JPEG row writer behind page images and the long image: what it writes decodes to the picture
// it was fed, whatever the width and however the rows come, and libjpeg-turbo's SIMD code does the
// work.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "output/JpegRows.h"
#include "output/OutputTestImages.h"
#include "support/TestPdfs.h"

// libjpeg-turbo's own tests of what its SIMD code can do on this processor; a build without the
// SIMD code answers 0 to each.
extern "C" int jsimd_can_rgb_ycc(void);
extern "C" int jsimd_can_h2v2_downsample(void);
extern "C" int jsimd_can_fdct_islow(void);
extern "C" int jsimd_can_quantize(void);
extern "C" int jsimd_can_huff_encode_one_block(void);

namespace {

// Flat 16 x 16 tiles of colours that differ tile by tile, so that a JPEG of quality 92 keeps each
// tile's colour within a few levels away from its edges. The fourth byte of every pixel is noise:
// the writer must not read it.
std::vector<uint8_t> TilePicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = &pixels[(size_t(y) * width + x) * 4];
      const uint32_t tx = x / 16, ty = y / 16;
      px[0] = static_cast<uint8_t>(40 + (tx * 37 + ty * 11) % 180);   // blue
      px[1] = static_cast<uint8_t>(40 + (tx * 13 + ty * 53) % 180);   // green
      px[2] = static_cast<uint8_t>(40 + (tx * 71 + ty * 29) % 180);   // red
      px[3] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    }
  return pixels;
}

bool DecodeBgra(IWICImagingFactory* wic, const std::wstring& path, UINT& w, UINT& h, std::vector<BYTE>& pixels) {
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICBitmapSource* bgra = nullptr;
  bool ok = SUCCEEDED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) &&
            SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &bgra)) &&
            SUCCEEDED(bgra->GetSize(&w, &h));
  if (ok) {
    pixels.resize(size_t(w) * h * 4);
    ok = SUCCEEDED(bgra->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()));
  }
  if (bgra) bgra->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  return ok;
}

TEST(JpegRows, TheEncoderRunsOnSimdCode) {
  EXPECT_NE(jsimd_can_rgb_ycc(), 0) << "colour conversion";
  EXPECT_NE(jsimd_can_h2v2_downsample(), 0) << "colour at half size";
  EXPECT_NE(jsimd_can_fdct_islow(), 0) << "forward DCT";
  EXPECT_NE(jsimd_can_quantize(), 0) << "quantisation";
  EXPECT_NE(jsimd_can_huff_encode_one_block(), 0) << "Huffman coding";
}

// Widths below, at and past the SIMD code's 8, 16 and 32-pixel steps (the long image's 1242 and an
// A4 page image's 1653 among them), heights with a last row of blocks cut short, and rows given one
// at a time, in odd bands and all at once: every tile keeps its colour, the last column and row
// included.
TEST(JpegRows, WhatIsWrittenDecodesToThePictureFed) {
  struct Case {
    uint32_t width, height, band;
  } cases[] = {
      {1, 1, 1},     {7, 9, 1},      {16, 16, 16},  {33, 17, 5},     {250, 70, 70},
      {1242, 45, 7}, {1653, 40, 13}, {1654, 33, 1}, {2339, 20, 20},
  };
  WicScope scope;
  ASSERT_NE(scope.wic, nullptr);
  const std::wstring folder = MakeTestFolder(L"jpegrows");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in bands of " << c.band);
    const std::vector<uint8_t> picture = TilePicture(c.width, c.height);
    const std::wstring path = folder + L"\\" + std::to_wstring(c.width) + L"x" + std::to_wstring(c.height) + L".jpg";
    JpegRowWriter writer;
    ASSERT_TRUE(BeginJpegRows(path, c.width, c.height, writer));
    for (uint32_t y = 0; y < c.height; y += c.band) {
      const uint32_t rows = std::min(c.band, c.height - y);
      ASSERT_TRUE(WriteJpegRows(writer, picture.data() + size_t(y) * c.width * 4, c.width * 4, rows));
    }
    ASSERT_TRUE(FinishJpegRows(writer));
    CloseJpegRows(writer);

    UINT w = 0, h = 0;
    std::vector<BYTE> decoded;
    ASSERT_TRUE(DecodeBgra(scope.wic, path, w, h, decoded));
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    // Each tile's middle, and the picture's last column and row (where the tile is at least
    // 3 pixels across, so that colour at half size does not blend in the next tile).
    auto check = [&](uint32_t x, uint32_t y) {
      const uint8_t* want = &picture[(size_t(y) * c.width + x) * 4];
      const BYTE* got = &decoded[(size_t(y) * c.width + x) * 4];
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_LE(std::abs(int(got[ch]) - int(want[ch])), 12) << "pixel " << x << "," << y << " channel " << ch;
    };
    for (uint32_t ty = 0; ty * 16 < c.height; ++ty)
      for (uint32_t tx = 0; tx * 16 < c.width; ++tx)
        check(std::min(c.width - 1, tx * 16 + 8), std::min(c.height - 1, ty * 16 + 8));
    if (c.width % 16 == 0 || c.width % 16 >= 3)
      for (uint32_t ty = 0; ty * 16 < c.height; ++ty) check(c.width - 1, std::min(c.height - 1, ty * 16 + 8));
    if (c.height % 16 == 0 || c.height % 16 >= 3)
      for (uint32_t tx = 0; tx * 16 < c.width; ++tx) check(std::min(c.width - 1, tx * 16 + 8), c.height - 1);
  }
}

}  // namespace
