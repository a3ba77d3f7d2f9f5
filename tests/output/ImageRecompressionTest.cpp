// Which images a compressing save re-encodes, and what they become.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "OutputTestImages.h"
#include "output/ImageRecompression.h"
#include "support/HostileFiles.h"

namespace {

// Aggregate-initialised in the tests, so trailing members can be left off: {1500, 1000, flate,
// "/FlateDecode"} means 8-bit /DeviceRGB. Nothing checks that data holds the bytes the other
// members imply, which lets a test describe a damaged image.
struct ImageSpec {
  long long width = 0;
  long long height = 0;
  std::string data;              // stored bytes
  std::string filter;            // e.g. "/DCTDecode"; empty = none
  // PDF syntax rather than a bare name, so an array such as an /Indexed space with its palette can
  // be given too.
  std::string colorSpace = "/DeviceRGB";
  int bits = 8;
};

// A document holding one image stream per description, each placed on its own page.
struct ImageDoc {
  QPDF pdf;
  std::vector<QPDFObjectHandle> images;
};

// Creates the stream as an object of the document's QPDF without hanging it from any page, so the
// tests depend on CompressImages finding images among the document's objects. The returned handle
// refers to that same object, which is how a test sees the new dictionary and data after the pass.
QPDFObjectHandle AddImage(ImageDoc& doc, const ImageSpec& spec) {
  QPDFObjectHandle image = QPDFObjectHandle::newStream(&doc.pdf, spec.data);
  QPDFObjectHandle dict = image.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(spec.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(spec.height));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::parse(spec.colorSpace));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(spec.bits));
  // With no filter the key is left out altogether, and the stored bytes are then the raw samples
  // themselves.
  if (!spec.filter.empty()) dict.replaceKey("/Filter", QPDFObjectHandle::newName(spec.filter));
  doc.images.push_back(image);
  return image;
}

// Must run before AddImage, because a stream can only be made in a QPDF that already has a
// document. Warnings are silenced since one test feeds a stream that cannot be inflated.
void Init(ImageDoc& doc) {
  doc.pdf.emptyPDF();
  doc.pdf.setSuppressWarnings(true);
}

// Samples compressed with Flate.
std::string Deflate(const std::string& raw) {
  Pl_Buffer buffer("deflated");
  Pl_Flate flate("deflate", &buffer, Pl_Flate::a_deflate);
  flate.writeString(raw);
  // Flushes the last compressed bytes and finishes the buffer behind it; the buffer gives up its
  // contents only after that.
  flate.finish();
  auto out = buffer.getBufferSharedPointer();
  // Built from pointer and length, as deflated data may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

class ImageRecompression : public ::testing::Test {
 protected:
  // Made anew for each test, and the source of the WIC factory used both to build the JPEG
  // fixtures and to run CompressImages.
  WicScope com;
};

TEST_F(ImageRecompression, LargeJpegIsScaledToTheTargetSideAndReplaced) {
  ImageDoc doc;
  Init(doc);
  std::string jpeg = MakePhotoJpeg(com.wic, 4000, 3000, 0.98f);
  ASSERT_FALSE(jpeg.empty());
  QPDFObjectHandle image = AddImage(doc, {4000, 3000, jpeg, "/DCTDecode"});
  CompressImages(doc.pdf, com.wic);
  // The longer side comes down to 2000 and the other follows in proportion: 4000 x 3000 is halved
  // to 2000 x 1500.
  EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 2000);
  EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 1500);
  EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
  // A replacement is expected to save at least 15 percent of the stored size.
  EXPECT_LE(image.getRawStreamData()->getSize(), jpeg.size() * 85 / 100);
  auto decoded = image.getStreamData(qpdf_dl_all);
  // Decoding through the JPEG filter too gives three bytes a pixel, 9,000,000 in all, so the
  // stream's real size agrees with the new /Width and /Height.
  EXPECT_EQ(decoded->getSize(), 2000u * 1500u * 3u);
}

TEST_F(ImageRecompression, CompactJpegIsLeftAloneButALooseOneIsReencoded) {
  // A JPEG below a tenth of its decoded size is already compact.
  ImageDoc doc;
  Init(doc);
  std::string compact = MakePhotoJpeg(com.wic, 1500, 1000, 0.5f);
  // Decoded, the picture takes 1500 * 1000 * 3 = 4,500,000 bytes, so the limit is 450,000. The
  // asserts here and on the loose file prove the two fixtures lie on either side of it before the
  // pass is judged.
  ASSERT_LT(compact.size(), 1500u * 1000u * 3u / 10u);
  QPDFObjectHandle a = AddImage(doc, {1500, 1000, compact, "/DCTDecode"});
  std::string loose = PadJpeg(compact, 1500 * 1000 * 3 / 5);
  ASSERT_GE(loose.size(), 1500u * 1000u * 3u / 10u);
  QPDFObjectHandle b = AddImage(doc, {1500, 1000, loose, "/DCTDecode"});
  CompressImages(doc.pdf, com.wic);
  EXPECT_EQ(a.getRawStreamData()->getSize(), compact.size());
  EXPECT_LT(b.getRawStreamData()->getSize(), loose.size() * 85 / 100);
  // 1500 is already under the 2000 target, so the gain comes from re-encoding alone and not from
  // scaling.
  EXPECT_EQ(b.getDict().getKey("/Width").getIntValue(), 1500);
}

TEST_F(ImageRecompression, FlateRgbAndIccImagesAreReencodedKeepingTheirColourSpace) {
  ImageDoc doc;
  Init(doc);
  std::string flate = Deflate(MakePhotoSamples(1500, 1000, 3));
  ASSERT_FALSE(flate.empty());
  QPDFObjectHandle plain = AddImage(doc, {1500, 1000, flate, "/FlateDecode"});
  // The body is no real ICC profile; the /N of 3 is enough for the image to count as
  // three-component.
  QPDFObjectHandle icc = QPDFObjectHandle::newStream(&doc.pdf, std::string(200, 'x'));
  icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
  QPDFObjectHandle iccImage = AddImage(doc, {600, 400, MakePhotoSamples(600, 400, 3), ""});
  QPDFObjectHandle space = QPDFObjectHandle::newArray();
  space.appendItem(QPDFObjectHandle::newName("/ICCBased"));
  space.appendItem(doc.pdf.makeIndirectObject(icc));
  // Replaces the /DeviceRGB that AddImage wrote by default.
  iccImage.getDict().replaceKey("/ColorSpace", space);
  QPDFObjectHandle grey = AddImage(doc, {800, 600, MakePhotoSamples(800, 600, 1), "", "/DeviceGray"});
  CompressImages(doc.pdf, com.wic);
  for (QPDFObjectHandle image : std::vector<QPDFObjectHandle>{plain, iccImage, grey})
    EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
  EXPECT_LT(plain.getRawStreamData()->getSize(), flate.size() * 85 / 100);
  // The array must survive, or the new JPEG's samples would be read without the profile they were
  // made for.
  EXPECT_TRUE(iccImage.getDict().getKey("/ColorSpace").isArray());
  EXPECT_TRUE(grey.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
  // One byte a pixel: the JPEG has a single component, as /DeviceGray requires.
  EXPECT_EQ(grey.getStreamData(qpdf_dl_all)->getSize(), 800u * 600u);
}

// A grey picture larger than the target is scaled down a band at a time and stays grey; one whose
// samples would take more memory than a re-encoding may is never decoded.
TEST_F(ImageRecompression, LargeGreyPicturesStayGreyAndHugeOnesAreLeftAsTheyAre) {
  ImageDoc doc;
  Init(doc);
  QPDFObjectHandle grey =
      AddImage(doc, {3000, 2400, Deflate(MakePhotoSamples(3000, 2400, 1)), "/FlateDecode", "/DeviceGray"});
  // One colour: re-encoded, it would shrink to a small part of its stored size.
  const std::string stored = DeflateRows(std::string(12000 * 3, '\x60'), std::string(12000 * 3, '\x60'), 8000);
  // At three bytes a pixel this decodes to 12000 * 8000 * 3 = 288,000,000 bytes, though its stored
  // form is small.
  QPDFObjectHandle huge = AddImage(doc, {12000, 8000, stored, "/FlateDecode"});
  CompressImages(doc.pdf, com.wic);
  ASSERT_TRUE(grey.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
  EXPECT_EQ(grey.getDict().getKey("/Width").getIntValue(), 2000);
  // Scaled by 2000 / 3000, so 2400 rows become 1600.
  EXPECT_EQ(grey.getDict().getKey("/Height").getIntValue(), 1600);
  EXPECT_EQ(grey.getStreamData(qpdf_dl_all)->getSize(), 2000u * 1600u);
  EXPECT_TRUE(huge.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  EXPECT_EQ(huge.getRawStreamData()->getSize(), stored.size());
}

TEST_F(ImageRecompression, ImagesWhoseLookCouldChangeAreLeftAlone) {
  ImageDoc doc;
  Init(doc);
  std::string rgb = MakePhotoSamples(300, 200, 3);
  std::vector<QPDFObjectHandle> untouched;
  // With a soft mask: neither the image nor its mask changes.
  QPDFObjectHandle mask = AddImage(doc, {300, 200, MakePhotoSamples(300, 200, 1), "", "/DeviceGray"});
  // The mask is an ordinary grey image in itself, a kind that is re-encoded elsewhere; only its
  // use as /SMask keeps it out.
  QPDFObjectHandle masked = AddImage(doc, {300, 200, rgb, ""});
  masked.getDict().replaceKey("/SMask", doc.pdf.makeIndirectObject(mask));
  untouched.push_back(mask);
  untouched.push_back(masked);
  untouched.push_back(AddImage(doc, {300, 200, MakePhotoSamples(300, 200, 4), "", "/DeviceCMYK"}));
  untouched.push_back(AddImage(doc, {300, 200, std::string(300 * 200 / 8, 'a'), "", "/DeviceGray", 1}));
  untouched.push_back(AddImage(doc, {300, 200, MakePhotoSamples(300, 200, 1), "",
                                     "[/Indexed /DeviceRGB 255 <" + std::string(768 * 2, '8') + ">]"}));
  untouched.push_back(AddImage(doc, {300, 200, "not really jpx", "/JPXDecode"}));
  // Too narrow at 63 pixels, however long the other side is.
  untouched.push_back(AddImage(doc, {63, 5000, MakePhotoSamples(63, 5000, 3), ""}));
  QPDFObjectHandle decode = AddImage(doc, {300, 200, rgb, ""});
  // Inverts each component, so the samples do not mean what the colour space alone says.
  decode.getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0]"));
  untouched.push_back(decode);
  // A damaged stream that cannot be decoded is skipped; the walk goes on to the next image.
  untouched.push_back(AddImage(doc, {300, 200, "this is no deflate data", "/FlateDecode"}));
  // A flat picture compresses far better with Flate than as JPEG: the old stream stays.
  untouched.push_back(AddImage(doc, {1000, 1000, Deflate(std::string(1000 * 1000 * 3, '\x80')), "/FlateDecode"}));
  // Same size and samples as the masked image but with nothing to exclude it. Its re-encoding
  // shows that 300 x 200 is large enough, so the others were left for their own reasons.
  QPDFObjectHandle after = AddImage(doc, {300, 200, rgb, ""});

  std::vector<std::string> before;
  // Taken as strings before the pass, because the handles follow the live objects and would
  // afterwards show only the new state.
  for (auto& image : untouched) before.push_back(image.unparseResolved() + std::to_string(image.getRawStreamData()->getSize()));
  CompressImages(doc.pdf, com.wic);
  for (size_t i = 0; i < untouched.size(); ++i)
    EXPECT_EQ(untouched[i].unparseResolved() + std::to_string(untouched[i].getRawStreamData()->getSize()), before[i])
        << "image " << i;
  EXPECT_TRUE(after.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
}

// ColorComponents answers 1 or 3 for spaces that can be re-encoded and 0 for the rest. For
// /ICCBased the profile's /N decides: 1 is accepted, 4 is not, and an entry that is no stream
// gives 0. /CalRGB counts as a plain name but not as an array with a dictionary.
TEST(ImageRecompressionRules, ColourComponents) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle icc1 = QPDFObjectHandle::newStream(&pdf, std::string("x"));
  icc1.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(1));
  QPDFObjectHandle icc4 = QPDFObjectHandle::newStream(&pdf, std::string("x"));
  icc4.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(4));
  auto iccArray = [](QPDFObjectHandle profile) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    a.appendItem(QPDFObjectHandle::newName("/ICCBased"));
    a.appendItem(profile);
    return a;
  };
  struct Case {
    QPDFObjectHandle space;
    int expected;
  } cases[] = {
      {QPDFObjectHandle::newName("/DeviceRGB"), 3},
      {QPDFObjectHandle::newName("/CalRGB"), 3},
      {QPDFObjectHandle::newName("/DeviceGray"), 1},
      {QPDFObjectHandle::newName("/CalGray"), 1},
      {QPDFObjectHandle::newName("/DeviceCMYK"), 0},
      {iccArray(icc1), 1},
      {iccArray(icc4), 0},
      {QPDFObjectHandle::parse("[/ICCBased 5]"), 0},
      {QPDFObjectHandle::parse("[/Indexed /DeviceRGB 1 <000000FFFFFF>]"), 0},
      {QPDFObjectHandle::parse("[/CalRGB << >>]"), 0},
      {QPDFObjectHandle::newNull(), 0},
  };
  for (auto& c : cases) EXPECT_EQ(ColorComponents(c.space), c.expected) << c.space.unparse();
}

// One unsupported filter anywhere in a chain rules the image out, while a missing filter is fine.
// IsUnsupportedFilterName judges a single name, so an array gives false even when it holds
// /JPXDecode; looking inside arrays is left to HasUnsupportedFilter.
TEST(ImageRecompressionRules, UnsupportedFilters) {
  EXPECT_TRUE(HasUnsupportedFilter(QPDFObjectHandle::newName("/JPXDecode")));
  EXPECT_TRUE(HasUnsupportedFilter(QPDFObjectHandle::newName("/JBIG2Decode")));
  EXPECT_TRUE(HasUnsupportedFilter(QPDFObjectHandle::parse("[/FlateDecode /CCITTFaxDecode]")));
  EXPECT_FALSE(HasUnsupportedFilter(QPDFObjectHandle::parse("[/FlateDecode /DCTDecode]")));
  EXPECT_FALSE(HasUnsupportedFilter(QPDFObjectHandle::newName("/DCTDecode")));
  EXPECT_FALSE(HasUnsupportedFilter(QPDFObjectHandle::newNull()));
  EXPECT_FALSE(IsUnsupportedFilterName(QPDFObjectHandle::parse("[/JPXDecode]")));
}

}  // namespace
