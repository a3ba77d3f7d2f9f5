// The pictures of signatures with the real WIC and Direct2D: a drawn signature rendered from
// strokes, and photos (tiny synthetic PNGs written for the test) turned into ink.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"
#include "view/SignatureImages.h"

using Microsoft::WRL::ComPtr;

namespace {

class SignatureImages : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!gWicFactory) CreateUiFactories();
    ASSERT_TRUE(gWicFactory && gD2DFactory);
    folder = MakeTestFolder(L"sig-images");
  }

  // Decodes PNG bytes through a file.
  TestPicture Decode(const std::string& png) {
    TestPicture picture;
    const std::wstring path = folder + L"\\decoded-" + std::to_wstring(++counter) + L".png";
    EXPECT_TRUE(WriteTestFile(path, png));
    EXPECT_TRUE(ReadTestPicture(path, &picture));
    return picture;
  }

  // A photo of straight BGRA pixels written as a PNG file.
  std::wstring WritePhoto(UINT w, UINT h, const std::vector<BYTE>& bgra) {
    ComPtr<IWICBitmap> bitmap;
    EXPECT_TRUE(SUCCEEDED(gWicFactory->CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppBGRA, w * 4,
                                                              static_cast<UINT>(bgra.size()),
                                                              const_cast<BYTE*>(bgra.data()), &bitmap)));
    const std::wstring path = folder + L"\\photo-" + std::to_wstring(++counter) + L".png";
    EXPECT_TRUE(WriteTestFile(path, EncodePng(gWicFactory, bitmap.Get(), GUID_WICPixelFormat32bppBGRA)));
    return path;
  }

  static BYTE Alpha(const TestPicture& p, UINT x, UINT y) {
    return p.bgra[(static_cast<size_t>(y) * p.width + x) * 4 + 3];
  }

  std::wstring folder;
  int counter = 0;
};

TEST_F(SignatureImages, ATapGivesATransparentPictureOf92By72) {
  std::vector<PadStroke> strokes = {{{0.5f, 0.5f}}};
  DrawnSignatureFrame frame;
  ASSERT_TRUE(ComputeDrawnSignatureFrame(strokes, 512, 200, 1, &frame));
  std::string png = RenderDrawnSignaturePng(gWicFactory, gD2DFactory, strokes, frame);
  ASSERT_FALSE(png.empty());
  TestPicture picture = Decode(png);
  ASSERT_EQ(picture.width, 92u);
  ASSERT_EQ(picture.height, 72u);
  for (size_t i = 3; i < picture.bgra.size(); i += 4) ASSERT_EQ(picture.bgra[i], 0) << "a single point draws nothing";
}

TEST_F(SignatureImages, StrokesAreDrawnInInkWhereTheyWereWritten) {
  // A horizontal stroke across the middle and a vertical one at the left.
  std::vector<PadStroke> strokes = {{{0.2f, 0.5f}, {0.6f, 0.5f}}, {{0.2f, 0.3f}, {0.2f, 0.7f}}};
  DrawnSignatureFrame frame;
  ASSERT_TRUE(ComputeDrawnSignatureFrame(strokes, 768, 300, 1.5f, &frame));
  TestPicture picture = Decode(RenderDrawnSignaturePng(gWicFactory, gD2DFactory, strokes, frame));
  ASSERT_EQ(picture.width, static_cast<UINT>(frame.width));
  ASSERT_EQ(picture.height, static_cast<UINT>(frame.height));
  auto at = [&](float fx, float fy) {
    return std::pair<UINT, UINT>{static_cast<UINT>((fx - frame.x0) * frame.kx),
                                 static_cast<UINT>((fy - frame.y0) * frame.ky)};
  };
  auto [mx, my] = at(0.4f, 0.5f);
  EXPECT_EQ(Alpha(picture, mx, my), 255) << "on the first stroke";
  const BYTE* ink = &picture.bgra[(static_cast<size_t>(my) * picture.width + mx) * 4];
  EXPECT_NEAR(ink[0], 64, 2);  // 0.25 blue
  EXPECT_NEAR(ink[1], 26, 2);  // 0.10 green
  EXPECT_NEAR(ink[2], 20, 2);  // 0.08 red
  auto [vx, vy] = at(0.2f, 0.35f);
  EXPECT_EQ(Alpha(picture, vx, vy), 255) << "on the second stroke";
  auto [ex, ey] = at(0.5f, 0.35f);
  EXPECT_EQ(Alpha(picture, ex, ey), 0) << "between the strokes";
  // The line is 7.8 pixels wide: 3 pixels off its middle is ink, 6 pixels off is not.
  EXPECT_GT(Alpha(picture, mx, my + 3), 200);
  EXPECT_EQ(Alpha(picture, mx, my + 6), 0);
}

TEST_F(SignatureImages, PhotoInkIsCutOutOnATransparentBackground) {
  const UINT w = 120, h = 80;
  std::vector<BYTE> bgra(static_cast<size_t>(w) * h * 4, 240);  // light grey paper
  for (UINT y = 30; y < 40; ++y)
    for (UINT x = 40; x < 90; ++x) {
      BYTE* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = 90;  // dark blue ink
      p[1] = 20;
      p[2] = 10;
    }
  std::string png = SignaturePngFromPhoto(gWicFactory, WritePhoto(w, h, bgra));
  ASSERT_FALSE(png.empty());
  TestPicture picture = Decode(png);
  // The ink (50 x 10) widened by 12 on every side.
  ASSERT_EQ(picture.width, 74u);
  ASSERT_EQ(picture.height, 34u);
  EXPECT_EQ(Alpha(picture, 0, 0), 0) << "paper turns transparent";
  EXPECT_EQ(Alpha(picture, 37, 17), 255) << "ink turns opaque";
  const BYTE* ink = &picture.bgra[(17 * 74 + 37) * 4];
  EXPECT_EQ(ink[0], 45);
  EXPECT_EQ(ink[1], 10);
  EXPECT_EQ(ink[2], 5);
}

TEST_F(SignatureImages, PhotosWithoutInkOrUnreadableGiveNothing) {
  std::vector<BYTE> white(64 * 48 * 4, 255);
  EXPECT_TRUE(SignaturePngFromPhoto(gWicFactory, WritePhoto(64, 48, white)).empty()) << "a blank white sheet";
  const std::wstring broken = folder + L"\\broken.png";
  ASSERT_TRUE(WriteTestFile(broken, "\x89PNG\r\n\x1a\n not really"));
  EXPECT_TRUE(SignaturePngFromPhoto(gWicFactory, broken).empty());
  EXPECT_TRUE(SignaturePngFromPhoto(gWicFactory, folder + L"\\missing.jpg").empty());
}

TEST_F(SignatureImages, LargePhotosAreReducedFirst) {
  // 4000 x 3000 with a dark block at 1000..3000 x 1000..2000: reduced by 0.45 to 1800 x 1350,
  // the block becomes 900 x 450, and 24 more pixels each way with the margin.
  const UINT w = 4000, h = 3000;
  std::vector<BYTE> bgra(static_cast<size_t>(w) * h * 4, 255);
  for (UINT y = 1000; y < 2000; ++y)
    for (UINT x = 1000; x < 3000; ++x) {
      BYTE* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = 0;
    }
  TestPicture picture = Decode(SignaturePngFromPhoto(gWicFactory, WritePhoto(w, h, bgra)));
  EXPECT_NEAR(static_cast<double>(picture.width), 924, 3);
  EXPECT_NEAR(static_cast<double>(picture.height), 474, 3);
}

}  // namespace
