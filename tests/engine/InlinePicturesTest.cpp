// The watch over content's inline pictures: data that decodes past the limit, and JPEGs a reader
// would hold whole past theirs, are found under each filter a reader decodes there, however the
// content arrives in pieces; real inline pictures pass.
#include <gtest/gtest.h>

#include <string>

#include "engine/guards/ContentTokens.h"
#include "engine/guards/InlinePictures.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"

namespace {

constexpr uint64_t kLimit = 1 << 20;
constexpr uint64_t kJpegLimit = 512ull << 20;

// The verdict on content fed in pieces of `piece` bytes.
bool WithinInPieces(const std::string& content, size_t piece) {
  InlinePictureWatch watch = MakeInlinePictureWatch(kLimit, kJpegLimit);
  bool within = true;
  for (size_t at = 0; at < content.size() && within; at += piece)
    within = WatchInlinePictures(watch, reinterpret_cast<const unsigned char*>(content.data()) + at,
                                 std::min(piece, content.size() - at));
  return within;
}

TEST(InlinePictures, DataPastTheLimitIsFoundUnderEveryFilterReadersDecode) {
  const std::string deflatedOver = InlinePictureContent(4 * kLimit, "/Fl");
  std::string noSpaces = deflatedOver;
  noSpaces.replace(noSpaces.find("BI /W"), 5, "BI/W");
  noSpaces.replace(noSpaces.find(" /F /Fl"), 7, "/F/Fl");
  std::string firstOfTwo = deflatedOver;
  firstOfTwo.replace(firstOfTwo.find("/F /Fl"), 6, "/Filter [/FlateDecode /AHx]");
  std::string notFirst = deflatedOver;
  notFirst.replace(notFirst.find("/F /Fl"), 6, "/Filter [/AHx /Fl]");
  std::string escaped = deflatedOver;
  escaped.replace(escaped.find("/F /Fl"), 6, "/#46 /F#6c");
  std::string longerWord = deflatedOver;
  longerWord.replace(longerWord.find("BI "), 3, "OBI ");
  // Ordinary content before a picture, with "B" and "I" in its words and strings, is passed over
  // quickly; whatever piece the "BI" falls in, the picture after it is still found.
  std::string ordinary;
  for (int i = 0; i < 200; ++i) ordinary += "q 1 0 0 1 72 720 cm BT /F1 12 Tf (BIG IDEA: BI ID xBI) Tj ET Q\nB\nI\n";
  const std::string progressive = MakeProgressiveJpeg(64, 48, 1);
  const std::string huge = WithDeclaredSize(progressive, 30000, 30000);
  std::string escapedJpeg = InlineJpegContent(huge, 30000, 30000, "/DCT");
  escapedJpeg.replace(escapedJpeg.find("/F /DCT"), 7, "/F /D#43T");
  const struct {
    const char* what;
    std::string content;
    bool within;
  } cases[] = {
      // A JPEG is decoded whole by readers: a progressive one of 30000 x 30000 in a few hundred
      // bytes would be held whole, under DCT alone or after the filter that finds its end.
      {"progressive JPEG", InlineJpegContent(progressive, 64, 48, "/DCT"), true},
      {"progressive JPEG of 30000 x 30000", InlineJpegContent(huge, 30000, 30000, "/DCT"), false},
      {"the same, its filter escaped", escapedJpeg, false},
      {"the same under hex", InlineJpegContent(huge, 30000, 30000, "[/AHx /DCT]"), false},
      {"the same under flate", InlineJpegContent(huge, 30000, 30000, "[/Fl /DCT]"), false},
      {"the same under run-length", InlineJpegContent(huge, 30000, 30000, "[/RL /DCT]"), false},
      {"the same under LZW", InlineJpegContent(huge, 30000, 30000, "[/LZW /DCT]"), false},
      {"progressive JPEG under LZW", InlineJpegContent(progressive, 64, 48, "[/LZW /DCT]"), true},
      {"the same under ASCII85", InlineJpegContent(huge, 30000, 30000, "[/A85 /DCT]"), false},
      {"progressive JPEG under hex", InlineJpegContent(progressive, 64, 48, "[/AHx /DCT]"), true},
      {"progressive JPEG under ASCII85", InlineJpegContent(progressive, 64, 48, "[/A85 /DCT]"), true},
      {"progressive JPEG of many scans", InlineJpegContent(WithRepeatedScans(progressive, 400), 64, 48, "/DCT"), false},
      {"baseline JPEG of 30000 x 30000",
       InlineJpegContent(WithDeclaredSize(MakeTestJpeg(64, 48, 1, 1), 30000, 30000), 30000, 30000, "/DCT"), true},
      {"progressive JPEG without its end, content after it",
       InlineJpegContent(progressive.substr(0, progressive.size() - 2), 64, 48, "/DCT") +
           InlinePictureContent(kLimit / 2, "/Fl"),
       true},
      {"flate, within", InlinePictureContent(kLimit / 2, "/Fl"), true},
      {"flate, past", deflatedOver, false},
      {"full filter name, past", InlinePictureContent(4 * kLimit, "/FlateDecode"), false},
      {"written without spaces, past", noSpaces, false},
      {"names written with escapes, past", escaped, false},
      {"the first of two filters, past", firstOfTwo, false},
      // Readers decode an inline picture's data by its first filter only.
      {"flate after another filter", notFirst, true},
      {"BI inside a longer word", longerWord, true},
      {"LZW, within", InlinePictureContent(kLimit / 2, "/LZW"), true},
      {"LZW, past", InlinePictureContent(4 * kLimit, "/LZW"), false},
      {"run-length, within", InlinePictureContent(kLimit / 2, "/RL"), true},
      {"run-length, past", InlinePictureContent(4 * kLimit, "/RL"), false},
      {"two pictures, each within", InlinePictureContent(kLimit / 2, "/Fl") + InlinePictureContent(kLimit / 2, "/LZW"),
       true},
      {"a picture within, then one past", InlinePictureContent(100, "/RL") + deflatedOver, false},
      {"no filter", "BI /W 4 /H 1 /CS /G /BPC 8 ID \x78\x9c\x01\x02 EI", true},
      {"after ordinary content, within", ordinary + InlinePictureContent(kLimit / 2, "/Fl"), true},
      {"after ordinary content, past", ordinary + deflatedOver, false},
      {"after ordinary content, written without spaces, past", ordinary + "\n" + noSpaces, false},
      {"after ordinary content, BI inside a longer word", ordinary + longerWord, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InlinePicturesWithin(c.content, kLimit, kJpegLimit), c.within) << c.what;
    for (size_t piece : {1, 2, 3, 5, 6, 7, 4096}) EXPECT_EQ(WithinInPieces(c.content, piece), c.within) << c.what << " " << piece;
  }
}

// Pictures that never end, each begun inside the data of the one before, are not followed without
// end: past a few at once the content is taken as past the limit. Real pictures one after another
// each end where their data does.
TEST(InlinePictures, PicturesBegunInsideOneAnotherAreNotFollowedWithoutEnd) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += InlinePictureContent(20000, i % 2 ? "/LZW" : "/Fl") + "\n";
  EXPECT_TRUE(InlinePicturesWithin(many, kLimit, kJpegLimit)) << "forty pictures one after another";
  std::string nested;
  for (int i = 0; i < 12; ++i) nested += " BI /W 10 /H 10 /F /RL ID \x05";
  EXPECT_FALSE(InlinePicturesWithin(nested, kLimit, kJpegLimit));
  EXPECT_TRUE(InlinePicturesWithin(" BI /W 10 /H 10 /F /RL ID \x05 abc", kLimit, kJpegLimit));
}

}  // namespace

// The watch counts the marked-content levels content may begin as it flows, in pieces cut
// anywhere: never fewer than the reader finds, whichever byte a piece ends on.
TEST(InlinePictures, TheWatchCountsMarkedContentAcrossPieces) {
  const struct {
    std::string content;
    uint64_t begun;  // levels the reader finds begun
  } cases[] = {
      {"/P BMC /Q BMC EMC EMC", 2},
      {"/Span <</MCID 0>>BDC (a) Tj EMC /P BMC EMC", 2},
      {"BMC BDC BMC", 3},
      {"/P BMC BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI /P BDC", 2},
      {"(a BMC in a string) Tj /Artifact BMC", 1},
      {"q Q BT ET", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    uint64_t read = 0;
    ReadContent(c.content, [&](const ContentOperation& o) { read += o.op == "BMC" || o.op == "BDC"; });
    ASSERT_EQ(read, c.begun);
    const uint64_t whole = CountMarkBegins(c.content);
    EXPECT_GE(whole, c.begun);
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.content.data());
    for (size_t a = 0; a <= c.content.size(); ++a)
      for (size_t b = a; b <= c.content.size(); ++b) {
        InlinePictureWatch watch = MakeInlinePictureWatch(1u << 20, 1u << 20);
        WatchInlinePictures(watch, bytes, a);
        WatchInlinePictures(watch, bytes + a, b - a);
        WatchInlinePictures(watch, bytes + b, c.content.size() - b);
        EXPECT_EQ(watch.markBegins, whole) << "cut at " << a << " and " << b;
        EXPECT_EQ(watch.contentBytes, c.content.size());
      }
  }
}
