// Extraction of embedded pictures: keys, names, pixel conversion and the files written for a
// PDF with JPEG and non-JPEG images, checked against poppler's pdfimages.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <map>
#include <set>
#include <sstream>

#include "engine/ImageExtraction.h"
#include "engine/PdfiumApi.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"

namespace {

TEST(ImageKey, Fnv1aCombinedWithThePixelSize) {
  // FNV-1a 64 of nothing is its offset basis; of "a" the published test vector.
  EXPECT_EQ(ComputeImageKey("", 0, 0, 0), 0xcbf29ce484222325ull);
  EXPECT_EQ(ComputeImageKey("a", 1, 0, 0), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(ComputeImageKey("a", 1, 3, 5), 0xaf63dc4c8601ec8cull ^ (3ull << 20) ^ 5ull);
  // The same data at two sizes gives two keys.
  EXPECT_NE(ComputeImageKey("abc", 3, 100, 50), ComputeImageKey("abc", 3, 50, 100));
}

TEST(ImageKey, FileNamesCountFromOneWithThreeDigits) {
  EXPECT_EQ(MakeExtractedImagePath(L"D:\\o", L"scan", 1, L".png"), L"D:\\o\\scan-001.png");
  EXPECT_EQ(MakeExtractedImagePath(L"D:\\o", L"scan", 10, L".jpg"), L"D:\\o\\scan-010.jpg");
  EXPECT_EQ(MakeExtractedImagePath(L"D:\\o", L"scan", 1000, L".jpg"), L"D:\\o\\scan-1000.jpg");
}

TEST(BitmapToBgra, ConvertsEachFormatRowByRow) {
  // Two pixels a row, two rows, with padding at the end of each row.
  const uint8_t grey[] = {10, 20, 0xEE, 30, 40, 0xEE};
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE};
  const uint8_t bgra[] = {1, 2, 3, 128, 4, 5, 6, 0, 7, 8, 9, 255, 10, 11, 12, 1};
  struct Case {
    const uint8_t* buffer;
    size_t size;
    int stride, format;
    std::vector<uint8_t> expected;
  } cases[] = {
      {grey, sizeof(grey), 3, kPdfBitmapGray, {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}},
      {bgr, sizeof(bgr), 7, kPdfBitmapBGR, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
      {bgra, sizeof(bgra), 8, kPdfBitmapBGRA, {1, 2, 3, 128, 4, 5, 6, 0, 7, 8, 9, 255, 10, 11, 12, 1}},
      {bgra, sizeof(bgra), 8, kPdfBitmapBGRx, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
      {bgra, sizeof(bgra), 8, 0, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(ConvertBitmapToBgra(c.buffer, c.size, c.stride, 2, 2, c.format, out)) << c.format;
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

TEST(BitmapToBgra, RefusesBuffersTooSmallForWidthHeightAndFormat) {
  std::vector<uint8_t> buffer(64, 0x55), out;
  struct Case {
    size_t size;
    int stride, width, height, format;
  } cases[] = {
      {64, 6, 2, 2, kPdfBitmapBGRA},   // stride shorter than a row of 4-byte pixels
      {64, 6, 2, 2, 0},                // unknown formats are read as 4 bytes a pixel
      {64, 2, 1, 1, kPdfBitmapBGR},    // one BGR pixel needs 3 bytes
      {15, 8, 2, 2, kPdfBitmapBGRA},   // the last row runs past the buffer
      {64, 8, 0, 2, kPdfBitmapBGRA},   // empty sizes
      {64, 8, 2, -1, kPdfBitmapBGRA},
      {64, 0, 2, 2, kPdfBitmapGray},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ConvertBitmapToBgra(buffer.data(), c.size, c.stride, c.width, c.height, c.format, out))
        << c.size << " " << c.stride << " " << c.width << "x" << c.height << " format " << c.format;
    EXPECT_TRUE(out.empty());
  }
  // The last row may end without its padding.
  EXPECT_TRUE(ConvertBitmapToBgra(buffer.data(), 14, 8, 1, 2, kPdfBitmapBGRA, out));
  EXPECT_FALSE(ConvertBitmapToBgra(nullptr, 64, 8, 1, 1, kPdfBitmapBGRA, out));
}

// Width and height from a PNG's IHDR chunk; false when the bytes are no PNG.
bool ReadPngSize(const std::string& bytes, uint32_t& width, uint32_t& height) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return false;
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return true;
}

class ImageExtraction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::wstring error;
    ASSERT_TRUE(LoadPdfium(error));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  void SetUp() override {
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&wic_));
    if (FAILED(hr))
      hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic_));
    ASSERT_TRUE(SUCCEEDED(hr));
  }
  void TearDown() override {
    if (wic_) wic_->Release();
  }
  IWICImagingFactory* wic_ = nullptr;
};

TEST_F(ImageExtraction, JpegsByteForBytePngsForTheRestEachImageOnce) {
  std::string jpegA;
  std::string pdfBytes = MakeImageExtractionPdf(jpegA);
  std::wstring folder = MakeTestFolder(L"extract");
  std::wstring pdfPath = folder + L"\\images.pdf";
  ASSERT_TRUE(WriteTestFile(pdfPath, pdfBytes));

  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(pdfBytes.data(), pdfBytes.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  std::wstring out = folder + L"\\out";
  ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
  std::set<uint64_t> seen;
  int32_t counter = 0;
  // The icon is too small and every later use of JPEG A is the same image.
  EXPECT_EQ(ExtractPageImages(doc, 0, wic_, out, L"scan", seen, counter), 2);
  EXPECT_EQ(ExtractPageImages(doc, 1, wic_, out, L"scan", seen, counter), 2);
  EXPECT_EQ(ExtractPageImages(doc, 2, wic_, out, L"scan", seen, counter), 0);
  EXPECT_EQ(ExtractPageImages(doc, 7, wic_, out, L"scan", seen, counter), 0);  // no such page
  EXPECT_EQ(counter, 4);
  gPdf.FPDF_CloseDocument(doc);

  std::string bytes;
  ASSERT_TRUE(ReadTestFile(out + L"\\scan-001.jpg", bytes));
  EXPECT_EQ(bytes, jpegA);
  struct Png {
    const wchar_t* name;
    uint32_t width, height;
  } pngs[] = {{L"scan-002.png", 60, 50}, {L"scan-003.png", 50, 50}, {L"scan-004.png", 48, 48}};
  for (const Png& p : pngs) {
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadTestFile(out + L"\\" + p.name, bytes)) << p.name;
    ASSERT_TRUE(ReadPngSize(bytes, w, h)) << p.name;
    EXPECT_EQ(w, p.width) << p.name;
    EXPECT_EQ(h, p.height) << p.name;
  }

  // poppler's view of the same file: distinct images of at least 48 x 48, JPEG or not.
  std::string listing;
  int code = -1;
  std::string host = HostPathOf(pdfPath);
  if (host.empty() || !RunHostCommand("pdfimages -list '" + host + "'", listing, code) || code != 0)
    GTEST_SKIP() << "pdfimages is not available on the host";
  std::istringstream lines(listing);
  std::string line;
  std::map<std::string, std::string> encodingByObject;  // "object generation" -> enc
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object, generation;
    if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >>
          generation))
      continue;
    if (type != "image" || std::atoi(width.c_str()) < 48 || std::atoi(height.c_str()) < 48) continue;
    encodingByObject[object + " " + generation] = enc;
  }
  int jpegs = 0, others = 0;
  for (const auto& [object, enc] : encodingByObject) (enc == "jpeg" ? jpegs : others)++;
  // Four distinct pictures; poppler calls E a JPEG too, though it sits under two filters and is
  // therefore written from its pixels as PNG.
  EXPECT_EQ(jpegs + others, 4) << listing;
  EXPECT_EQ(jpegs, 1 + 1) << listing;
  EXPECT_EQ(others, 3 - 1) << listing;

  // poppler's own copy of the first JPEG's stream is the file written here.
  std::string hostPrefix = HostPathOf(folder) + "/poppler";
  ASSERT_TRUE(RunHostCommand("pdfimages -j -f 1 -l 1 '" + host + "' '" + hostPrefix + "'", listing, code));
  ASSERT_EQ(code, 0) << listing;
  std::string poppler;
  ASSERT_TRUE(ReadTestFile(folder + L"\\poppler-000.jpg", poppler));
  EXPECT_EQ(poppler, jpegA);
}

}  // namespace

namespace {

uint64_t PeakMemory() { return PeakMemoryOf(GetCurrentProcess()); }

// A picture whose decoded pixels the PDF engine would hold whole, several times over, is left out
// and counted; the one beside it is written, a band of rows at a time.
TEST_F(ImageExtraction, PicturesTooLargeToDecodeAreLeftOutAndCounted) {
  const std::string pdfBytes = MakeLargeImagePdf(16384, 16384);
  ASSERT_LT(pdfBytes.size(), 2000000u);
  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(pdfBytes.data(), pdfBytes.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  const std::wstring out = MakeTestFolder(L"extract-large");
  std::set<uint64_t> seen;
  int32_t counter = 0;
  ExtractTally tally;
  const uint64_t before = PeakMemory();
  EXPECT_EQ(ExtractPageImages(doc, 0, wic_, out, L"big", seen, counter, &tally), 1);
  EXPECT_EQ(tally.tooLarge, 1);
  EXPECT_EQ(tally.notWritten, 0);
  EXPECT_LT(PeakMemory(), before + 200ull * 1024 * 1024);
  gPdf.FPDF_CloseDocument(doc);
  std::string png;
  ASSERT_TRUE(ReadTestFile(MakeExtractedImagePath(out, L"big", 1, L".png"), png));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(ReadPngSize(png, w, h));
  EXPECT_TRUE(w == 300 && h == 200) << w << " x " << h;
}

}  // namespace
