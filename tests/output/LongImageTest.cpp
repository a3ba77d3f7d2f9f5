// The long image: its names, where parts are cut, and one part written from rendered pages.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <set>

#include "output/LongImage.h"
#include "support/TestPdfs.h"

namespace {

TEST(LongImageNames, StemDoesNotAssumeAJpgEnding) {
  struct Case {
    const wchar_t* output;
    const wchar_t* stem;
  } cases[] = {
      {L"D:\\out\\长图.jpg", L"D:\\out\\长图"},
      {L"D:\\out\\Report.JPG", L"D:\\out\\Report"},
      {L"D:\\out\\Report.jpeg", L"D:\\out\\Report"},
      {L"D:\\out\\Report", L"D:\\out\\Report"},        // no ending: nothing is cut off
      {L"D:\\out\\Report.png", L"D:\\out\\Report.png"},
      {L"D:\\out\\a.jp", L"D:\\out\\a.jp"},
      {L".jpg", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(LongImageStem(c.output), c.stem) << c.output;
  EXPECT_EQ(LongImagePartTempName(L"D:\\out\\Report", 1), L"D:\\out\\Report.tessaro-part1.tmp");
}

TEST(LongImageNames, FirstAttemptWhoseNamesAreAllFree) {
  std::set<std::wstring> taken;
  auto isTaken = [&](const std::wstring& p) { return taken.count(p) > 0; };
  EXPECT_EQ(PickLongImageNames(L"D:\\o\\R", 2, isTaken),
            (std::vector<std::wstring>{L"D:\\o\\R-1.jpg", L"D:\\o\\R-2.jpg"}));
  taken = {L"D:\\o\\R-2.jpg"};
  EXPECT_EQ(PickLongImageNames(L"D:\\o\\R", 2, isTaken),
            (std::vector<std::wstring>{L"D:\\o\\R 2-1.jpg", L"D:\\o\\R 2-2.jpg"}));
  taken = {L"D:\\o\\R-2.jpg", L"D:\\o\\R 2-1.jpg"};
  EXPECT_EQ(PickLongImageNames(L"D:\\o\\R", 3, isTaken),
            (std::vector<std::wstring>{L"D:\\o\\R 3-1.jpg", L"D:\\o\\R 3-2.jpg", L"D:\\o\\R 3-3.jpg"}));
  EXPECT_TRUE(PickLongImageNames(L"D:\\o\\R", 2, [](const std::wstring&) { return true; }).empty());
}

// Pages of the given heights joined into parts by the rule of the long image.
std::vector<std::vector<uint64_t>> CutIntoParts(const std::vector<uint64_t>& heights) {
  std::vector<std::vector<uint64_t>> parts(1);
  uint64_t height = 0;
  for (uint64_t h : heights) {
    if (LongImageNeedsNewPart(height, !parts.back().empty(), h)) {
      parts.emplace_back();
      height = 0;
    }
    height += LongImageGrowth(!parts.back().empty(), h);
    parts.back().push_back(h);
  }
  return parts;
}

TEST(LongImageParts, APartEndsBeforeAPageWouldPassThirtyThousandRows) {
  EXPECT_EQ(CutIntoParts({1000, 1500}).size(), 1u);
  // Exactly 30000 stays in one part; one row more starts a new one.
  EXPECT_EQ(CutIntoParts({14988, 14988}).size(), 1u);
  EXPECT_EQ(CutIntoParts({14988, 14989}).size(), 2u);
  // A single page taller than the limit is a part of its own.
  auto tall = CutIntoParts({500, 40000, 500});
  ASSERT_EQ(tall.size(), 3u);
  EXPECT_EQ(tall.at(1), std::vector<uint64_t>{40000});
  EXPECT_EQ(CutIntoParts({40000}).size(), 1u);
  // Twenty pages of 1700 rows: seventeen fit, the eighteenth starts part two.
  auto twenty = CutIntoParts(std::vector<uint64_t>(20, 1700));
  ASSERT_EQ(twenty.size(), 2u);
  EXPECT_EQ(twenty.at(0).size(), 17u);
  EXPECT_EQ(twenty.at(1).size(), 3u);
}

class LongImagePart : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_PPV_ARGS(&wic_))));
  }
  void TearDown() override {
    if (wic_) wic_->Release();
  }
  // A 1242-wide opaque bitmap of one colour, as the renderer gives pages.
  IWICBitmap* Page(UINT height, BYTE b, BYTE g, BYTE r) {
    std::vector<BYTE> pixels(static_cast<size_t>(kLongImageWidth) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = b;
      pixels[i + 1] = g;
      pixels[i + 2] = r;
      pixels[i + 3] = 255;
    }
    IWICBitmap* bitmap = nullptr;
    wic_->CreateBitmapFromMemory(kLongImageWidth, height, GUID_WICPixelFormat32bppPBGRA, kLongImageWidth * 4,
                                 static_cast<UINT>(pixels.size()), pixels.data(), &bitmap);
    return bitmap;
  }
  // Decodes a JPEG to 32-bit BGRA.
  bool Decode(const std::wstring& path, UINT& w, UINT& h, std::vector<BYTE>& pixels) {
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* bgra = nullptr;
    bool ok = SUCCEEDED(wic_->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                        WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) &&
              SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &bgra)) &&
              SUCCEEDED(bgra->GetSize(&w, &h));
    if (ok) {
      pixels.resize(static_cast<size_t>(w) * h * 4);
      ok = SUCCEEDED(bgra->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()));
    }
    if (bgra) bgra->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    return ok;
  }
  IWICImagingFactory* wic_ = nullptr;
};

TEST_F(LongImagePart, PagesStackedWithAGreyGap) {
  LongImageRun run;
  run.wic = wic_;
  run.stem = MakeTestFolder(L"longpart") + L"\\长图";
  EXPECT_TRUE(WriteLongImagePart(run));  // nothing pending
  EXPECT_EQ(run.partCounter, 0);

  run.pending = {Page(1000, 0, 0, 255), Page(1500, 255, 0, 0)};
  run.height = 1000 + 24 + 1500;
  ASSERT_TRUE(WriteLongImagePart(run)) << std::string(run.error.begin(), run.error.end());
  EXPECT_TRUE(run.pending.empty());
  EXPECT_EQ(run.height, 0u);
  ASSERT_EQ(run.tempFiles, std::vector<std::wstring>{run.stem + L".tessaro-part1.tmp"});

  UINT w = 0, h = 0;
  std::vector<BYTE> pixels;
  ASSERT_TRUE(Decode(run.tempFiles.at(0), w, h, pixels));
  EXPECT_EQ(w, 1242u);
  EXPECT_EQ(h, 2524u);
  auto at = [&](UINT x, UINT y) { return &pixels.at((static_cast<size_t>(y) * w + x) * 4); };
  auto within = [](int a, int b) { return std::abs(a - b) <= 12; };
  const BYTE* red = at(600, 500);
  EXPECT_TRUE(within(red[2], 255) && within(red[1], 0) && within(red[0], 0));
  const BYTE* gap = at(600, 1012);
  EXPECT_TRUE(within(gap[0], 238) && within(gap[1], 238) && within(gap[2], 238));
  const BYTE* blue = at(600, 1800);
  EXPECT_TRUE(within(blue[0], 255) && within(blue[1], 0) && within(blue[2], 0));
}

TEST_F(LongImagePart, AFolderThatCannotBeWrittenGivesTheMessage) {
  LongImageRun run;
  run.wic = wic_;
  run.stem = L"C:\\no\\such\\folder\\长图";
  run.pending = {Page(100, 0, 0, 0)};
  run.height = 100;
  EXPECT_FALSE(WriteLongImagePart(run));
  EXPECT_EQ(run.error, L"长图没能存下来。");
  ReleaseLongImagePending(run);
}

}  // namespace
