// Images are measured by the size their header declares before any decoder sees them: the sizes
// read from each format, the limits, and files declaring absurd sizes refused on opening, as stamp
// pictures and by the raster kit, without a crash and without the memory they declare.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cmath>
#include <string>

#include "WorkerHarness.h"
#include "engine/FileHelpers.h"
#include "engine/guards/Bounds.h"
#include "engine/ImageDecode.h"
#include "engine/guards/ImageHeader.h"
#include "engine/guards/JpegSegments.h"
#include "engine/guards/PngChunks.h"
#include "engine/guards/StreamLimits.h"
#include "output/RasterKit.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The side of the smallest square RGB picture whose decoded bytes pass kMaxDecodedImageBytes.
const uint32_t kPastPngSide = static_cast<uint32_t>(std::sqrt(kMaxDecodedImageBytes / 3.0)) + 1;

DeclaredSize Declared(const std::string& s, uint32_t& w, uint32_t& h, bool complete = true) {
  return ReadDeclaredImageSize(Bytes(s), s.size(), complete, w, h);
}

std::string Webp(const char* chunk, const std::string& body) {
  std::string s = "RIFF";
  s += std::string(4, '\0');
  s += "WEBP";
  s += chunk;
  s += std::string(4, '\0');
  return s + body;
}

TEST(ImageHeader, TheDeclaredSizeOfEachFormat) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  struct Case {
    const char* name;
    GUID container;
  } cases[] = {{"png", GUID_ContainerFormatPng}, {"jpeg", GUID_ContainerFormatJpeg}, {"bmp", GUID_ContainerFormatBmp},
               {"gif", GUID_ContainerFormatGif}, {"tiff", GUID_ContainerFormatTiff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = EncodeTestImage(c.container, 37, 23);
    ASSERT_FALSE(image.empty());
    uint32_t w = 0, h = 0;
    ASSERT_EQ(Declared(image, w, h), DeclaredSize::Read);
    EXPECT_EQ(w, 37u);
    EXPECT_EQ(h, 23u);
    EXPECT_TRUE(DeclaredImageFits(Bytes(image), image.size(), true, kPageImageLimit));
    // Only the start of the file: unknown while more may follow, damaged when that is all.
    const std::string head = image.substr(0, 11);
    EXPECT_EQ(Declared(head, w, h, false), DeclaredSize::Unknown);
    EXPECT_EQ(Declared(head, w, h, true), DeclaredSize::Damaged);
  }
  uint32_t w = 0, h = 0;
  // VP8X: 24 bits each of width - 1 and height - 1 after four bytes of flags.
  const std::string canvas = std::string(4, '\0') + std::string("\xff\x3f\x00\x0f\x27\x00", 6);
  EXPECT_EQ(Declared(Webp("VP8X", canvas), w, h), DeclaredSize::Read);
  EXPECT_EQ(w, 16384u);
  EXPECT_EQ(h, 10000u);
  // VP8L: 14 bits each of width - 1 and height - 1 after the signature byte.
  EXPECT_EQ(Declared(Webp("VP8L", std::string("\x2f\x63\x40\x06\x00", 5)), w, h), DeclaredSize::Read);
  EXPECT_EQ(w, 100u);
  EXPECT_EQ(h, 26u);
  EXPECT_EQ(Declared(std::string("not an image at all"), w, h), DeclaredSize::Unknown);
  EXPECT_TRUE(DeclaredImageFits(Bytes("heif?"), 5, true, kPageImageLimit));  // left to the decoder's size
}

TEST(ImageHeader, AbsurdDeclaredSizesAreRefused) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::string png = EncodeTestImage(GUID_ContainerFormatPng, 8, 8);
  const std::string jpeg = EncodeTestImage(GUID_ContainerFormatJpeg, 8, 8);
  struct Case {
    const char* name;
    std::string bytes;
    DeclaredSize declared;
    bool page, stamp;  // fits the limit of a page, of a stamp
  } cases[] = {
      {"bmp 0x40000001 wide", MakeBmpHeaders(0x40000001, 1, true), DeclaredSize::Read, false, false},
      {"bmp INT_MIN", MakeBmpHeaders(INT_MIN, INT_MIN, false), DeclaredSize::Damaged, false, false},
      {"bmp negative width", MakeBmpHeaders(-5, 5, false), DeclaredSize::Damaged, false, false},
      {"bmp top down", MakeBmpHeaders(40, -30, false), DeclaredSize::Read, true, true},
      {"jpeg 65500 square", WithDeclaredSize(jpeg, 65500, 65500), DeclaredSize::Read, false, false},
      {"png 20000 square", WithDeclaredSize(png, 20000, 20000), DeclaredSize::Read, false, false},
      {"png 0 wide", WithDeclaredSize(png, 0, 10), DeclaredSize::Damaged, false, false},
      {"png 10000 x 4000", WithDeclaredSize(png, 10000, 4000), DeclaredSize::Read, true, false},
      {"png 4096 square", WithDeclaredSize(png, 4096, 4096), DeclaredSize::Read, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Declared(c.bytes, w, h), c.declared);
    EXPECT_EQ(DeclaredImageFits(Bytes(c.bytes), c.bytes.size(), true, kPageImageLimit), c.page);
    EXPECT_EQ(DeclaredImageFits(Bytes(c.bytes), c.bytes.size(), true, kStampImageLimit), c.stamp);
  }
  EXPECT_TRUE(ImageSizeFits(kPageImageLimit.maxSide, 1, kPageImageLimit));
  EXPECT_FALSE(ImageSizeFits(kPageImageLimit.maxSide + 1, 1, kPageImageLimit));
  EXPECT_TRUE(ImageSizeFits(10000, 12000, kPageImageLimit));
  EXPECT_FALSE(ImageSizeFits(11000, 11000, kPageImageLimit));
  EXPECT_FALSE(ImageSizeFits(0, 5, kPageImageLimit));
}

// The walk over a JPEG's header blocks, hand-made: fill bytes and blocks before the frame are
// stepped over; a header cut short is unknown in a partial read and damaged in a whole file.
TEST(ImageHeader, JpegHeaderBlocksAreWalkedWithinTheBytes) {
  const std::string soi("\xFF\xD8", 2), app0 = std::string("\xFF\xE0\x00\x04", 4) + std::string(2, 'a');
  const std::string frame("\xFF\xC0\x00\x0B\x08\x01\x2C\x01\x90\x01\x01", 11);  // 400 x 300
  struct Case {
    const char* name;
    std::string bytes;
    DeclaredSize whole, partial;
  } cases[] = {
      {"frame after a block", soi + app0 + frame, DeclaredSize::Read, DeclaredSize::Read},
      {"fill bytes", soi + std::string("\xFF\xFF", 2) + frame, DeclaredSize::Read, DeclaredSize::Read},
      {"frame cut short", soi + app0 + frame.substr(0, 6), DeclaredSize::Damaged, DeclaredSize::Unknown},
      {"block longer than the file", soi + std::string("\xFF\xE1\xFF\xF0", 4), DeclaredSize::Damaged,
       DeclaredSize::Unknown},
      {"scan before any frame", soi + std::string("\xFF\xDA\x00\x02", 4), DeclaredSize::Damaged,
       DeclaredSize::Damaged},
      {"length below 2", soi + std::string("\xFF\xE0\x00\x01", 4) + frame, DeclaredSize::Damaged,
       DeclaredSize::Damaged},
      {"no marker", soi + "xx" + frame, DeclaredSize::Damaged, DeclaredSize::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Declared(c.bytes, w, h, true), c.whole);
    if (c.whole == DeclaredSize::Read) {
      EXPECT_TRUE(w == 400 && h == 300) << w << " x " << h;
    }
    EXPECT_EQ(Declared(c.bytes, w, h, false), c.partial);
  }
}

// Stamp pictures are decoded whole only when they are pictures within a stamp's size.
TEST(ImageHeader, StampPicturesDecodeOnlyWithinTheirLimits) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::string png = EncodeTestImage(GUID_ContainerFormatPng, 30, 20);
  EXPECT_TRUE(StampPictureDecodes(png, nullptr));
  EXPECT_FALSE(StampPictureDecodes("abc", nullptr));
  EXPECT_FALSE(StampPictureDecodes(std::string(), nullptr));
  EXPECT_FALSE(StampPictureDecodes(WithDeclaredSize(png, 20000, 20000), nullptr));
  EXPECT_FALSE(StampPictureDecodes(png.substr(0, png.size() / 2), nullptr));  // cut off inside its pixels

  const std::wstring folder = MakeTestFolder(L"stamp-limits");
  Raster raster;
  RasterImage image;
  const std::wstring good = WriteFixture(folder, L"good.png", png);
  ASSERT_TRUE(LoadRasterImage(raster, good, image));
  EXPECT_EQ(image.width, 30u);
  EXPECT_EQ(image.rgb.size(), 30u * 20 * 3);
  const std::wstring huge = WriteFixture(folder, L"huge.png", WithDeclaredSize(png, 20000, 20000));
  EXPECT_FALSE(LoadRasterImage(raster, huge, image));
  const std::wstring wide = WriteFixture(folder, L"wide.bmp", MakeBmpHeaders(0x40000001, 1, true));
  EXPECT_FALSE(LoadRasterImage(raster, wide, image));
}

// What may be handed to a decoder is judged from the whole file's header blocks: the size it
// declares against what can be decoded even scaled, its TIFF directory chain and its JPEG scans.
TEST(ImageHeader, SizesDirectoryChainsAndScansAreJudgedBeforeAnyDecoder) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::string jpeg = EncodeTestImage(GUID_ContainerFormatJpeg, 8, 8);
  const std::string rgba16 = MakeSolidPng(1, 1, 6, 16, 0x102030FF), rgb = MakeSolidPng(1, 1, 2, 8, 0x102030FF);
  const std::string grey = MakeSolidPng(1, 1, 0, 8, 0x102030FF);
  struct Case {
    const char* name;
    std::string bytes;
    ImageVerdict verdict;
  } cases[] = {
      {"png 12000 x 11000", WithDeclaredSize(rgb, 12000, 11000), ImageVerdict::Fits},
      {"png 16-bit RGBA 10950 square", WithDeclaredSize(rgba16, 10950, 10950), ImageVerdict::Fits},
      // A scan of 20000 x 16000 in RGB, and an A0 sheet at 600 dpi in grey; past them, what the
      // memory left for a decoded picture cannot hold.
      {"png 20000 x 16000", WithDeclaredSize(rgb, 20000, 16000), ImageVerdict::Fits},
      {"png grey 19866 x 28087", WithDeclaredSize(grey, 19866, 28087), ImageVerdict::Fits},
      {"png just past the decoded bytes", WithDeclaredSize(rgb, kPastPngSide, kPastPngSide), ImageVerdict::TooLarge},
      {"png 16-bit RGBA 12500 square", WithDeclaredSize(rgba16, 12500, 12500), ImageVerdict::TooLarge},
      {"png 20000 square", WithDeclaredSize(rgb, 20000, 20000), ImageVerdict::TooLarge},
      {"png grey 65535 x 2", WithDeclaredSize(grey, 65535, 2), ImageVerdict::Fits},
      {"png grey 65536 x 2", WithDeclaredSize(grey, 65536, 2), ImageVerdict::TooLarge},
      {"jpeg 65500 square", WithDeclaredSize(jpeg, 65500, 65500), ImageVerdict::TooLarge},
      {"bmp INT_MIN", MakeBmpHeaders(INT_MIN, INT_MIN, false), ImageVerdict::Refused},
      // Chains of directories are walked for a loop as far as kMaxTiffDirectories and open however
      // long they are: decoders see only the first directory.
      {"tiff of 3 directories", MakeTiffChain(3, false), ImageVerdict::Fits},
      {"tiff of 520 directories", MakeTiffChain(520, false), ImageVerdict::Fits},
      {"tiff of 200000 directories", MakeTiffChain(200000, false), ImageVerdict::Fits},
      {"tiff pointing back at itself", MakeTiffChain(1, true), ImageVerdict::Refused},
      {"tiff looping after 3", MakeTiffChain(3, true), ImageVerdict::Refused},
      {"tiff looping after 520", MakeTiffChain(520, true), ImageVerdict::Refused},
      {"tiff looping after 200000", MakeTiffChain(200000, true), ImageVerdict::Refused},
      {"tiff pointing past its end", MakeTiffChain(1, false) + std::string(4, '\0'), ImageVerdict::Fits},
      {"jpeg of one scan", jpeg, ImageVerdict::Fits},
      {"jpeg of as many scans as allowed", WithRepeatedScans(jpeg, kMaxJpegScans), ImageVerdict::Fits},
      {"jpeg of one more", WithRepeatedScans(jpeg, kMaxJpegScans + 1), ImageVerdict::Refused},
      {"jpeg of 20000 scans", WithRepeatedScans(jpeg, 20000), ImageVerdict::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JudgePageImage(Bytes(c.bytes), c.bytes.size()), c.verdict);
  }
  // The file's bytes count with the decoded picture.
  EXPECT_TRUE(DecodedImageFits(32768, 32768, 1, 0));
  EXPECT_FALSE(DecodedImageFits(32768, 32768, 1, 1));
  EXPECT_TRUE(DecodedImageFits(20000, 16000, 3, kMaxDecodedImageBytes - 960000000));
  EXPECT_FALSE(DecodedImageFits(20000, 16000, 3, kMaxDecodedImageBytes - 959999999));
  std::string beyond = MakeTiffChain(1, false);
  beyond.replace(8 + 2 + 12 * 8, 4, std::string("\xF0\xFF\xFF\x7F", 4));  // the next directory far beyond the file
  EXPECT_TRUE(TiffDirectoriesEnd(Bytes(beyond), beyond.size()));
  // Decoders are shown the first directory alone: where it points to the next one.
  size_t at = 0, bytes = 0;
  const std::string three = MakeTiffChain(3, false);
  ASSERT_TRUE(TiffFirstLink(Bytes(three), three.size(), at, bytes));
  EXPECT_EQ(at, 8u + 2 + 12 * 8);
  EXPECT_EQ(bytes, 4u);
  EXPECT_FALSE(TiffFirstLink(Bytes(MakeTiffChain(1, false)), MakeTiffChain(1, false).size(), at, bytes));
  EXPECT_FALSE(TiffFirstLink(Bytes(jpeg), jpeg.size(), at, bytes));
  EXPECT_EQ(CountJpegScans(Bytes(jpeg), jpeg.size(), 10), 1u);
  EXPECT_EQ(CountJpegScans(Bytes(WithRepeatedScans(jpeg, 50)), WithRepeatedScans(jpeg, 50).size(), 10), 11u)
      << "the count stops past the limit";
}

// The JPEG with a stray byte before each block after its start (readers step over them).
std::string WithStrayBytesBetweenBlocks(const std::string& jpeg) {
  std::string out = jpeg.substr(0, 2);
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF &&
         static_cast<unsigned char>(jpeg[at + 1]) != 0xDA) {
    const size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    out += '\x20';
    out += jpeg.substr(at, 2 + length);
    at += 2 + length;
  }
  return out + jpeg.substr(at);
}

// The verdict on a JPEG walked in pieces of `piece` bytes.
bool WalkedInPieces(const std::string& jpeg, size_t piece) {
  JpegWalk walk = MakeJpegWalk(512ull << 20);
  bool within = true;
  for (size_t at = 0; at < jpeg.size() && within; at += piece)
    within = WalkJpeg(walk, Bytes(jpeg) + at, std::min(piece, jpeg.size() - at));
  return within;
}

// A JPEG decoded a row of blocks at a time holds nothing whole, whatever its size; a progressive
// one holds every coefficient until its last scan, so its size and its scans are bounded, however
// its bytes arrive.
TEST(ImageHeader, AJpegHeldWholeIsBoundedBySizeAndScans) {
  const std::string baseline = MakeTestJpeg(64, 48, 3, 1), progressive = MakeProgressiveJpeg(64, 48, 3);
  const std::string greyProgressive = MakeProgressiveJpeg(64, 48, 1);
  const std::string huge = WithDeclaredSize(progressive, 30000, 30000);
  const struct {
    const char* what;
    std::string jpeg;
    bool within;
  } cases[] = {
      {"baseline", baseline, true},
      {"baseline, declared 30000 x 30000", WithDeclaredSize(baseline, 30000, 30000), true},
      {"progressive", progressive, true},
      {"progressive, declared 30000 x 30000", WithDeclaredSize(progressive, 30000, 30000), false},
      // A photo's colour held at a quarter of its size: 12000 x 9000 holds 324 MB.
      {"progressive photo, declared 12000 x 9000", WithDeclaredSize(progressive, 12000, 9000), true},
      {"progressive photo, declared 20000 x 15000", WithDeclaredSize(progressive, 20000, 15000), false},
      {"grey progressive, declared 16000 x 16000 (512 MB held)", WithDeclaredSize(greyProgressive, 16000, 16000),
       true},
      {"grey progressive, declared 16400 x 16400", WithDeclaredSize(greyProgressive, 16400, 16400), false},
      {"progressive, its scans repeated past the bound", WithRepeatedScans(progressive, 40), false},
      {"progressive, declared 30000 x 30000, stray bytes between its blocks", WithStrayBytesBetweenBlocks(huge),
       false},
      {"progressive, stray bytes between its blocks", WithStrayBytesBetweenBlocks(progressive), true},
      {"progressive, declared 30000 x 30000, cut short before its first scan", huge.substr(0, huge.find("\xFF\xDA")),
       true},
      {"no JPEG", "not a picture", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JpegDecodesWithin(Bytes(c.jpeg), c.jpeg.size(), 512ull << 20), c.within) << c.what;
    for (size_t piece : {1, 3, 100}) EXPECT_EQ(WalkedInPieces(c.jpeg, piece), c.within) << c.what << " " << piece;
  }
  // The bound the program draws by: a 100- and a 192-megapixel photo are drawn, one whose
  // coefficients pass kMaxHeldJpegBytes is not.
  const uint32_t past = static_cast<uint32_t>(std::sqrt(kMaxHeldJpegBytes / (2 * 1.5 * 0.75))) + 16;
  const struct {
    uint32_t width, height;
    bool within;
  } photos[] = {{11648, 8736, true}, {16000, 12000, true}, {past, past * 3 / 4, false}, {30000, 30000, false}};
  for (const auto& p : photos) {
    const std::string jpeg = WithDeclaredSize(progressive, p.width, p.height);
    EXPECT_EQ(JpegDecodesWithin(Bytes(jpeg), jpeg.size(), kMaxHeldJpegBytes), p.within) << p.width << " x " << p.height;
  }
  // Its colour at full size: 100 megapixels hold 610 MB, 192 megapixels 1.15 GB.
  const std::string full = MakeLargeProgressiveJpeg(64, 48, false, true);
  EXPECT_EQ(JpegHeldBytes(Bytes(full), full.size()), uint64_t{64 * 48 * 3 * 2});
  const std::string full100 = WithDeclaredSize(full, 11648, 8736), full192 = WithDeclaredSize(full, 16000, 12000);
  EXPECT_TRUE(JpegDecodesWithin(Bytes(full100), full100.size(), kMaxHeldJpegBytes));
  EXPECT_FALSE(JpegDecodesWithin(Bytes(full192), full192.size(), kMaxHeldJpegBytes));
  EXPECT_EQ(JpegHeldBytes(Bytes(baseline), baseline.size()), uint64_t{0});
  EXPECT_EQ(JpegHeldBytes(Bytes(progressive), 20), std::nullopt) << "cut short before the first scan";
  // libjpeg samples the two colour components at half size each way.
  EXPECT_EQ(JpegHeldBytes(Bytes(progressive), progressive.size()), uint64_t{(64 * 48 + 2 * 32 * 24) * 2});
}

// Text, profiles and private chunks are left out of the copy a decoder reads; a PNG without them
// goes as it is, and the copy decodes as the file would.
TEST(ImageHeader, PngChunksThePictureDoesNotNeedAreLeftOut) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::string needed = PngChunk("pHYs", std::string(9, '\1')) + PngChunk("gAMA", std::string(4, '\1'));
  const std::string plain = MakeSolidPng(40, 30, 2, 8, 0xC0408000, needed);
  std::vector<unsigned char> kept;
  EXPECT_FALSE(LeaveOutUnneededPngChunks(Bytes(plain), plain.size(), kept));
  std::string text;
  for (int i = 0; i < 1000; ++i) text += PngChunk("tEXt", "Comment\0x");
  text += PngTextBomb(64u << 20, false) + PngTextBomb(64u << 20, true) + PngChunk("iCCP", "p\0\0xyz") +
          PngChunk("prVt", "private");
  const std::string noisy = MakeSolidPng(40, 30, 2, 8, 0xC0408000, needed + text);
  ASSERT_TRUE(LeaveOutUnneededPngChunks(Bytes(noisy), noisy.size(), kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), plain);
  EXPECT_TRUE(StampPictureDecodes(noisy, nullptr));
  // Bytes after the end chunk are left out; a chunk cut short stays with the rest for the decoder.
  ASSERT_TRUE(LeaveOutUnneededPngChunks(Bytes(plain + "tail"), plain.size() + 4, kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), plain);
  const std::string cut = plain.substr(0, 33) + text.substr(0, 15);
  EXPECT_FALSE(LeaveOutUnneededPngChunks(Bytes(cut), cut.size(), kept));
}

using ImageOpenTest = WorkerTest;

uint64_t PeakMemory() { return PeakMemoryOf(GetCurrentProcess()); }

// Each file is refused with the message of an image that does not open, costs next to nothing,
// and the good image beside it still opens.
TEST_F(ImageOpenTest, ImagesDeclaringAbsurdSizesAreRefusedWithTheMessage) {
  const std::string jpeg = EncodeTestImage(GUID_ContainerFormatJpeg, 16, 16);
  const std::vector<std::pair<std::wstring, std::string>> files = {
      {L"wide.bmp", MakeBmpHeaders(0x40000001, 1, true)},
      {L"intmin.bmp", MakeBmpHeaders(INT_MIN, INT_MIN, false)},
      {L"huge.jpg", WithDeclaredSize(jpeg, 65500, 65500)},
      {L"huge.png", WithDeclaredSize(EncodeTestImage(GUID_ContainerFormatPng, 16, 16), 20000, 20000)},
      {L"loop.tif", MakeTiffChain(1, true)},
      {L"late-loop.tif", MakeTiffChain(520, true)},
      {L"scans.jpg", WithRepeatedScans(jpeg, 20000)},
  };
  const uint64_t before = PeakMemory();
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(Narrow(name));
    const std::wstring bad = WriteFixture(folder_, name, bytes);
    const std::wstring good = WriteFixture(folder_, L"good-" + name.substr(name.size() - 3) + L".jpg", jpeg);
    auto result = OpenPaths({bad, good});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    EXPECT_EQ(result->sources[0].path, good);
    ASSERT_EQ(result->messages.size(), 1u);
    // Beyond what can be decoded even scaled, the message says the picture is too large.
    const bool large = name == L"wide.bmp" || name.rfind(L"huge", 0) == 0;
    EXPECT_EQ(result->messages[0], large ? MessageImageTooLarge(GetFileStem(bad)) : MessageBadImage(GetFileStem(bad)));
  }
  EXPECT_LT(PeakMemory(), before + 200ull * 1024 * 1024);
}

// A TIFF of many pages (a scanned book, a fax archive) opens as one of a few pages does: its first
// page, however long its chain of directories, within a few megabytes.
TEST_F(ImageOpenTest, TiffsOfManyPagesOpenTheirFirst) {
  const uint64_t before = PeakMemory();
  for (const size_t pages : {size_t{3}, size_t{500}, size_t{520}, size_t{200000}}) {
    SCOPED_TRACE(pages);
    const std::wstring path = WriteFixture(folder_, L"pages-" + std::to_wstring(pages) + L".tif",
                                           MakeTiffChain(pages, false));
    auto result = OpenPaths({path});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    EXPECT_TRUE(result->messages.empty());
    EXPECT_EQ(result->sources[0].pageCount, 1);
    EXPECT_TRUE(result->sources[0].isImage);
  }
  EXPECT_LT(PeakMemory(), before + 200ull * 1024 * 1024);
}

// A GIF opens its first frame, as the program shows it, whatever frames follow: a decoder that
// decodes every frame as the file is opened is shown the first and a trailer.
TEST_F(ImageOpenTest, GifsOpenTheirFirstFrameAlone) {
  EXPECT_EQ(GifFirstFrameEnd(nullptr, 0), 0u);
  const std::string one = MakeGifFrames(16, 0, 0);
  EXPECT_EQ(GifFirstFrameEnd(Bytes(one), one.size()), 0u) << "one frame is shown as it is";
  const std::string many = MakeGifFrames(16, 100, 8000);
  const size_t end = GifFirstFrameEnd(Bytes(many), many.size());
  EXPECT_EQ(end, one.size() - 1) << "the first frame ends where the one-frame file's trailer is";
  EXPECT_EQ(GifFirstFrameEnd(Bytes(many), end), 0u) << "cut short: not read";

  const uint64_t before = PeakMemory();
  for (const auto& [name, bytes] : {std::pair{L"one.gif", one}, std::pair{L"many.gif", many}}) {
    SCOPED_TRACE(Narrow(name));
    auto result = OpenPaths({WriteFixture(folder_, name, bytes)});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    EXPECT_TRUE(result->messages.empty());
    EXPECT_TRUE(result->sources[0].isImage);
  }
  EXPECT_LT(PeakMemory(), before + 200ull * 1024 * 1024);
}

// A picture larger than a page opens scaled down to the page's limit, and is drawn from a decode
// at the size drawn; the pixels it delivers are the picture's.
TEST_F(ImageOpenTest, PicturesLargerThanAPageOpenScaledDown) {
  const std::wstring big = WriteFixture(folder_, L"big.png", MakeSolidPng(12000, 11000, 2, 8, 0x3070B0FF));
  const uint64_t before = PeakMemory();
  auto result = OpenPaths({big});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_TRUE(result->messages.empty());
  ASSERT_EQ(result->aspects.size(), 1u);
  EXPECT_NEAR(result->aspects[0][0], 12000.0f / 11000.0f, 0.001f);
  ByteVector bytes;
  ASSERT_TRUE(ReadFileBytes(big, bytes));
  uint32_t w = 0, h = 0;
  bool plainJpeg = true, tooLarge = true;
  IWICImagingFactory* wic = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))));
  IWICBitmapSource* page = DecodeImage(wic, big, w, h, plainJpeg, &bytes, 0, &tooLarge);
  ASSERT_TRUE(page);
  EXPECT_FALSE(tooLarge);
  EXPECT_TRUE(ImageSizeFits(w, h, kPageImageLimit)) << w << " x " << h;
  EXPECT_GT(static_cast<uint64_t>(w) * h, kPageImageLimit.maxPixels * 99 / 100);
  page->Release();
  IWICBitmapSource* shown = DecodeImage(wic, big, w, h, plainJpeg, &bytes, 600);
  ASSERT_TRUE(shown);
  EXPECT_EQ(w, 600u);
  EXPECT_EQ(h, 550u);
  std::vector<uint32_t> pixels(600 * 550);
  ASSERT_TRUE(SUCCEEDED(shown->CopyPixels(nullptr, 600 * 4, 600 * 550 * 4, reinterpret_cast<BYTE*>(pixels.data()))));
  EXPECT_EQ(pixels[0], 0xFF3070B0u);
  EXPECT_EQ(pixels[600 * 550 - 1], 0xFF3070B0u);
  shown->Release();
  wic->Release();
  // The decoder holds the picture once, at its own 3 bytes a pixel; nothing holds it again.
  EXPECT_LT(PeakMemory(), before + 600ull * 1024 * 1024);
}

}  // namespace
