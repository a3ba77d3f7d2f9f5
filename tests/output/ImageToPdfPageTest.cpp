// Image files as PDF pages: which pictures are embedded byte for byte, which are re-encoded or
// flattened, and the size of the page.
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDF.hh>

#include "OutputTestImages.h"
#include "output/ImageToPdfPage.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

namespace {

// Adds pictures to an in-memory QPDF document through AddImagePage and reads back the page that
// results: its media box, its content stream and its image object /Im0. Comparing the image's raw
// stream with the input bytes tells an embedded JPEG from a re-encoded one, and decoding the
// stream gives the samples of a PNG. The fixture tests work on a document that starts empty. The
// page size rule is also checked alone, on plain numbers, through ComputeImagePageGeometry.
SharedBytes Share(const std::string& bytes) {
  return std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
}

struct AddedPage {
  bool ok = false;
  std::wstring error;
  double width = 0, height = 0;
  QPDFObjectHandle image;
};

// Returns before touching the page list when AddImagePage fails, because back() on an empty list
// is undefined. On success the new page is taken to be the last one. The box's upper right corner
// stands for the page size, which holds as long as its lower left corner is at 0, 0.
AddedPage Add(QPDF& out, IWICImagingFactory* wic, const std::wstring& path, const SharedBytes& bytes) {
  AddedPage added;
  added.ok = AddImagePage(out, wic, path, bytes, added.error);
  if (!added.ok) return added;
  QPDFObjectHandle page = out.getAllPages().back();
  auto box = page.getKey("/MediaBox").getArrayAsRectangle();
  added.width = box.urx;
  added.height = box.ury;
  added.image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
  return added;
}

// Undoes the stream's filters, so the operators can be compared as text whether or not they were
// stored compressed.
std::string PageContentOf(QPDFObjectHandle page) {
  auto data = page.getKey("/Contents").getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Leaves the filters in place. For a /DCTDecode image the stored bytes are a whole JPEG file, so
// they can be compared directly with the input.
std::string Raw(QPDFObjectHandle stream) {
  auto data = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

class ImageToPdfPage : public ::testing::Test {
 protected:
  // A QPDF object needs a document before pages can be added to it. GoogleTest builds a new
  // fixture for each test, so no pages carry over.
  void SetUp() override { out.emptyPDF(); }
  WicScope com;
  QPDF out;
};

TEST_F(ImageToPdfPage, UprightJpegIsEmbeddedByteForByte) {
  std::string jpeg = MakePhotoJpeg(com.wic, 3000, 2000, 0.9f);
  AddedPage page = Add(out, com.wic, L"C:\\photo.jpg", Share(jpeg));
  ASSERT_TRUE(page.ok);
  EXPECT_DOUBLE_EQ(page.width, 842);
  // A landscape picture gets a width of 842 points and the height follows its proportions: 842 *
  // 2000 / 3000 = 561.3333.
  EXPECT_NEAR(page.height, 561.3333, 0.0001);
  EXPECT_EQ(Raw(page.image), jpeg);
  QPDFObjectHandle dict = page.image.getDict();
  EXPECT_TRUE(dict.getKey("/Filter").isNameAndEquals("/DCTDecode"));
  EXPECT_TRUE(dict.getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
  EXPECT_EQ(dict.getKey("/Width").getIntValue(), 3000);
  EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
  // An image is drawn in a unit square, so the matrix scales it to the full page with no offset.
  EXPECT_EQ(PageContentOf(out.getAllPages().back()), "q 842.0000 0 0 561.3333 0 0 cm /Im0 Do Q");
}

TEST_F(ImageToPdfPage, GreyJpegKeepsItsOneComponent) {
  std::string jpeg = MakePhotoJpeg(com.wic, 800, 600, 0.9f, 1);
  AddedPage page = Add(out, com.wic, L"C:\\grey.jpg", Share(jpeg));
  ASSERT_TRUE(page.ok);
  EXPECT_EQ(Raw(page.image), jpeg);
  EXPECT_TRUE(page.image.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
}

// A photo larger than a page, shown scaled down, is still stored whole as it is.
TEST_F(ImageToPdfPage, JpegLargerThanAPageIsEmbeddedWholeByteForByte) {
  const std::string jpeg = MakeSolidJpeg(12000, 11000, true);
  AddedPage page = Add(out, com.wic, L"C:\\large.jpg", Share(jpeg));
  ASSERT_TRUE(page.ok);
  EXPECT_EQ(Raw(page.image), jpeg);
  QPDFObjectHandle dict = page.image.getDict();
  EXPECT_TRUE(dict.getKey("/Filter").isNameAndEquals("/DCTDecode"));
  EXPECT_TRUE(dict.getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
  EXPECT_EQ(dict.getKey("/Width").getIntValue(), 12000);
  EXPECT_EQ(dict.getKey("/Height").getIntValue(), 11000);
}

TEST_F(ImageToPdfPage, TurnedJpegIsDecodedUprightAndReencoded) {
  // Orientation 6 means the stored 3000 x 2000 picture must be turned a quarter clockwise to stand
  // upright, which makes it 2000 x 3000.
  std::string jpeg = MakeJpegWithOrientation(com.wic, 3000, 2000, 6);
  AddedPage page = Add(out, com.wic, L"C:\\turned.jpg", Share(jpeg));
  ASSERT_TRUE(page.ok);
  EXPECT_DOUBLE_EQ(page.width, 595);
  // Portrait pages are 595 wide: 595 * 3000 / 2000 = 892.5, more than the 842 of an A4 sheet, so
  // the height is not capped there.
  EXPECT_DOUBLE_EQ(page.height, 892.5);
  EXPECT_FALSE(Raw(page.image) == jpeg);
  EXPECT_TRUE(page.image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
  EXPECT_EQ(page.image.getDict().getKey("/Width").getIntValue(), 2000);
  EXPECT_EQ(page.image.getDict().getKey("/Height").getIntValue(), 3000);
}

// Undoes general filters such as Flate but not lossy ones such as DCT, so it suits the PNG's
// samples and not a JPEG stream.
std::string Decoded(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST_F(ImageToPdfPage, PngBecomesDeflatedRgbSamplesOverWhite) {
  std::string png = MakePhotoPng(com.wic, 300, 300, true);
  std::wstring path = MakeTestFolder(L"imagepages") + L"\\square.png";
  ASSERT_TRUE(WriteTestFile(path, png));
  AddedPage page = Add(out, com.wic, path, nullptr);  // read from the file
  ASSERT_TRUE(page.ok);
  EXPECT_DOUBLE_EQ(page.width, 842);
  EXPECT_DOUBLE_EQ(page.height, 842);
  QPDFObjectHandle dict = page.image.getDict();
  EXPECT_TRUE(dict.getKey("/Filter").isNameAndEquals("/FlateDecode"));
  EXPECT_TRUE(dict.getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
  std::string samples = Decoded(page.image);
  // Three bytes a pixel with no alpha and no row padding, 270000 in all; the offset computed below
  // relies on this.
  ASSERT_EQ(samples.size(), 300u * 300u * 3u);
  EXPECT_EQ(samples.substr(0, 3), "\xff\xff\xff");  // transparent: white
  // An opaque pixel of the right half keeps its colour, in red, green, blue order.
  std::string rgb = MakePhotoSamples(300, 300, 3);
  // Row 10, column 250: (3000 + 250) * 3 = byte 9750. Flate loses nothing, so the colour must
  // match exactly.
  size_t at = (10 * 300 + 250) * 3;
  EXPECT_EQ(samples.substr(at, 3), rgb.substr(at, 3));
}

TEST_F(ImageToPdfPage, UnreadableImagesFailWithTheirMessages) {
  std::wstring error;
  EXPECT_FALSE(AddImagePage(out, com.wic, L"C:\\no\\such\\photo.jpg", nullptr, error));
  EXPECT_EQ(error, L"有一张图片打不开了，可能已经被移走或删除。");
  // Cleared so that the next check proves the second call set the message itself.
  error.clear();
  EXPECT_FALSE(AddImagePage(out, com.wic, L"C:\\x.jpg", Share("not an image"), error));
  EXPECT_EQ(error, L"有一张图片打不开了，可能已经被移走或删除。");
  // Neither failure may leave a blank or half-built page in the document.
  EXPECT_TRUE(out.getAllPages().empty());
}

TEST(ImagePageGeometry, A4WideInTheImagesOrientation) {
  // A square counts as landscape and gets 842. The 1 x 10000 strip gives 595 * 10000 = 5950000, so
  // the height has no upper limit here.
  struct Case {
    uint32_t w, h;
    double width, height;
  } cases[] = {{3000, 2000, 842, 561.33333333}, {2000, 3000, 595, 892.5}, {500, 500, 842, 842},
               {1, 10000, 595, 5950000}};
  for (const Case& c : cases) {
    ImagePageGeometry g = ComputeImagePageGeometry(c.w, c.h);
    EXPECT_DOUBLE_EQ(g.width, c.width);
    EXPECT_NEAR(g.height, c.height, 1e-6);
  }
}

}  // namespace
