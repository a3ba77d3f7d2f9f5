// Streams that inflate beyond any real page: found with a bounded decode before PDFium reads the
// file, and blanked in PDFium's copy, so that the document loads and its pages load, draw and read
// at once while the user is told which pages are shown blank. Plain files are left as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "WorkerHarness.h"
#include "engine/FormFill.h"
#include "engine/guards/Bounds.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/guards/StreamBoundScan.h"
#include "engine/OpenThreads.h"
#include "engine/OpenFiles.h"
#include "engine/WorkerDoc.h"
#include "support/ExpandingPdfs.h"
#include "support/FormPdf.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"

namespace {

using StreamLimitsTest = WorkerTest;

SharedBytes Bytes(const std::string& s) { return std::make_shared<const ByteVector>(s.begin(), s.end()); }

bool Provable(const std::string& pdf, uint64_t contentLimit = kMaxPageContentBytes,
              uint64_t metadataLimit = kMaxMetadataBytes) {
  return StreamsProvablyWithinLimits(reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size(), contentLimit,
                                     metadataLimit);
}

// A PDF written by hand from whole objects ("N 0 obj ... endobj"), its table pointing at each, or
// at the first place of the given text for the numbers in `pointAt`.
std::string HandPdf(const std::vector<std::string>& objects, const std::map<int, std::string>& pointAt = {}) {
  std::string pdf = "%PDF-1.7\n";
  std::map<int, size_t> at;
  for (const std::string& object : objects) {
    at[std::atoi(object.c_str())] = pdf.size();
    pdf += object + "\n";
  }
  for (const auto& [number, text] : pointAt) at[number] = pdf.find(text);
  const int size = at.rbegin()->first + 1;
  const size_t table = pdf.size();
  pdf += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int n = 1; n < size; ++n) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 %c \n", at.count(n) ? at[n] : 0, at.count(n) ? 'n' : 'f');
    pdf += line;
  }
  return pdf + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) +
         "\n%%EOF\n";
}

// Object n: a stream of `bytes` spaces with `entries` in its dictionary.
std::string HandStream(int n, size_t bytes, const std::string& entries = "") {
  return std::to_string(n) + " 0 obj\n<< /Length " + std::to_string(bytes) + entries + " >>\nstream\n" +
         std::string(bytes, ' ') + "\nendstream\nendobj";
}

// Catalog, page tree and one page whose /Contents is `contents`, then the other objects.
std::string OnePagePdf(const std::string& contents, std::vector<std::string> more,
                       const std::map<int, std::string>& pointAt = {}, const std::string& catalog = "") {
  more.insert(more.begin(),
              {"1 0 obj\n<< /Type /Catalog /Pages 2 0 R" + catalog + " >>\nendobj",
               "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj",
               "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>\nendobj"});
  return HandPdf(more, pointAt);
}

// Object n: an object stream holding the given objects, deflated or as they stand, with `entries`
// in its dictionary.
std::string PackedObjects(int n, const std::vector<std::pair<int, std::string>>& objects, bool deflate,
                          const std::string& entries = "", uint64_t padding = 0) {
  size_t first = 0;
  const std::string plain = PackedObjectData(objects, first);
  const std::string data = deflate ? Deflated(plain, padding, ' ') : plain;
  return std::to_string(n) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
         std::to_string(first) + " /Length " + std::to_string(data.size()) +
         (deflate ? " /Filter /FlateDecode" : "") + entries + " >>\nstream\n" + data + "\nendstream\nendobj";
}

// Catalog and page tree, and one page packed in object stream 20 whose /Contents is `contents`,
// then the other objects.
std::string PackedPagePdf(const std::string& contents, std::vector<std::string> more, bool deflate = true,
                          const std::string& streamEntries = "", const std::string& catalog = "") {
  more.insert(more.begin(),
              {"1 0 obj\n<< /Type /Catalog /Pages 2 0 R" + catalog + " >>\nendobj",
               "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj",
               PackedObjects(20, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>"}},
                             deflate, streamEntries)});
  return HandPdf(more);
}

constexpr uint64_t kOver = kMaxPageContentBytes + (16u << 20);

// The whole walk: every page, and whether the whole tree is plain.
bool PlainPageList(QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
  PlainPageWalk walk;
  PlainPageAt(pdf, walk, SIZE_MAX);
  pages = std::move(walk.pages);
  return walk.plain;
}

TEST_F(StreamLimitsTest, StreamsBeyondTheLimitsAreFoundAndOnlyThey) {
  struct Case {
    const char* what;
    std::string pdf;
    size_t ranges;
    std::vector<int32_t> pages;      // drawn blank
    std::vector<int32_t> parts = {};  // drawn without a part
  } cases[] = {
      {"content deflated twice", MakeInflatingPdf(InflatingStream::PageContent, kOver, true), 1, {0}},
      {"content deflated once", MakeInflatingPdf(InflatingStream::PageContent, kOver, false), 1, {0}},
      {"content deflated once, /Length false",
       WithFalseStreamLength(MakeInflatingPdf(InflatingStream::PageContent, kOver, false)), 1, {0}},
      {"content within the limit", MakeInflatingPdf(InflatingStream::PageContent, 8u << 20, true), 0, {}},
      {"content just within the limit",
       MakeInflatingPdf(InflatingStream::PageContent, kMaxPageContentBytes - (1u << 20), true), 0, {}},
      {"metadata", MakeInflatingPdf(InflatingStream::Metadata, kMaxMetadataBytes + 1024, true), 1, {}},
      {"metadata within its limit", MakeInflatingPdf(InflatingStream::Metadata, 1u << 20, false), 0, {}},
      {"plain", MakeTestPdf(TestPdfOptions{}), 0, {}},
      // Streams a page uses besides its content are read whole too: blanked, the page listed as
      // drawn without them.
      {"a form", MakeInflatingPdf(InflatingStream::Form, kOver, true), 1, {}, {0}},
      {"an annotation's appearance", MakeInflatingPdf(InflatingStream::Appearance, kOver, true), 1, {}, {0}},
      {"a font program", MakeInflatingPdf(InflatingStream::FontProgram, kOver, true), 1, {}, {0}},
      {"a font program called a picture", MakeInflatingPdf(InflatingStream::FontProgramCalledPicture, kOver, true), 1,
       {}, {0}},
      {"a color profile", MakeInflatingPdf(InflatingStream::ColorProfile, kOver, true), 1, {}, {0}},
      {"a picture deflated before its picture filter",
       MakeInflatingPdf(InflatingStream::PictureDeflatedFirst, kOver, true), 1, {}, {0}},
      {"a form within the limit", MakeInflatingPdf(InflatingStream::Form, 8u << 20, true), 0, {}},
      {"a form just within the limit", MakeInflatingPdf(InflatingStream::Form, kMaxPageContentBytes - (1u << 20), true),
       0, {}},
      // Readers decode an inline picture's data whole, wherever content is read.
      {"an inline picture in stored content", MakeInflatingPdf(InflatingStream::InlinePicture, kOver, false), 1, {0}},
      {"an inline picture in deflated content", MakeInflatingPdf(InflatingStream::InlinePicture, kOver, true), 1, {0}},
      {"an inline picture in a form", MakeInflatingPdf(InflatingStream::InlinePictureInForm, kOver, true), 1, {}, {0}},
      {"an inline picture within the limit", MakeInflatingPdf(InflatingStream::InlinePicture, 8u << 20, true), 0, {}},
      {"an inline picture across two content streams", MakeInflatingPdf(InflatingStream::InlinePictureSplit, kOver, false),
       1, {0}},
      {"the same, its data deflated", MakeInflatingPdf(InflatingStream::InlinePictureSplit, kOver, true), 1, {0}},
      {"the same within the limit", MakeInflatingPdf(InflatingStream::InlinePictureSplit, 8u << 20, true), 0, {}},
      // A progressive JPEG is held whole while it decodes: bounded by its size; a baseline one is not.
      {"a progressive JPEG of 30000 x 30000",
       MakeJpegPagePdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, 1), 1, {},
       {0}},
      {"a baseline JPEG of 30000 x 30000",
       MakeJpegPagePdf(WithDeclaredSize(MakeTestJpeg(64, 48, 1, 1), 30000, 30000), 30000, 30000, 1), 0, {}},
      // So is one inline, whose data readers decode whole while they read the content.
      {"an inline progressive JPEG of 30000 x 30000 in stored content",
       MakeInlineJpegPdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, "/DCT", false),
       1, {0}},
      {"the same under hex, in deflated content",
       MakeInlineJpegPdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, "[/AHx /DCT]",
                         true),
       1, {0}},
      {"an inline progressive JPEG", MakeInlineJpegPdf(MakeProgressiveJpeg(64, 48, 1), 64, 48, "/DCT", true), 0, {}},
      // A picture may hold what its size says, past the content limit.
      {"a picture as large as its size says", MakeLargeImagePdf(10000, 10000), 0, {}},
  };
  for (const Case& c : cases) {
    const OversizedStreams found = FindOversizedStreams(Bytes(c.pdf), "");
    EXPECT_EQ(found.ranges.size(), c.ranges) << c.what;
    EXPECT_EQ(found.pages, c.pages) << c.what;
    EXPECT_EQ(found.partPages, c.parts) << c.what;
    EXPECT_LT(c.pdf.size(), 400000u) << c.what;
  }
  EXPECT_EQ(BoundedDecodedSize("no zlib data", "/FlateDecode", 100), 0u);
}

// The scan of the bytes proves plain files (written by qpdf or by PDFium, with pictures, fonts,
// encryption) free of such streams, and never a file that holds one, however it is hidden.
TEST_F(StreamLimitsTest, ScanOfTheBytesProvesPlainFilesAndNoFileWithALargeStream) {
  const std::wstring formPath = WriteFixture(folder_, L"form.pdf", MakeFormPdf());
  const std::wstring savedPath = folder_ + L"\\form-saved.pdf";
  std::wstring err;
  ASSERT_TRUE(FillFormsSync(formPath, nullptr, "", {{L"name", L"Bob"}}, savedPath, err)) << Narrow(err);
  std::string savedByPdfium;
  ASSERT_TRUE(ReadTestFile(savedPath, savedByPdfium));
  TestPdfOptions encrypted;
  encrypted.pages = {TestPage{}};
  encrypted.userPassword = "secret";
  std::string hiddenKey = MakeInflatingPdf(InflatingStream::PageContent, kOver, false);
  hiddenKey.replace(hiddenKey.find("/Contents"), 9, "/C#6fntents");
  struct Case {
    const char* what;
    std::string pdf;
    bool provable;
  } files[] = {
      {"text pages", MakeBookPdf(200, "Scan"), true},
      {"scanned pages", MakeScannedPdf(3), true},
      {"large deflated picture", MakeLargeImagePdf(3000, 3000), true},
      {"a picture of 300 MB, as its size says", MakeLargeImagePdf(10000, 10000), true},
      {"form saved by PDFium", savedByPdfium, true},
      {"content within the limit, deflated once", MakeInflatingPdf(InflatingStream::PageContent, 8u << 20, false),
       true},
      {"metadata within its limit", MakeInflatingPdf(InflatingStream::Metadata, 1u << 20, false), true},
      {"content bomb deflated once", MakeInflatingPdf(InflatingStream::PageContent, kOver, false), false},
      {"content bomb under a false /Length", WithFalseStreamLength(MakeInflatingPdf(InflatingStream::PageContent, kOver, false)),
       false},
      {"content bomb deflated twice", MakeInflatingPdf(InflatingStream::PageContent, kOver, true), false},
      {"metadata bomb deflated once", MakeInflatingPdf(InflatingStream::Metadata, kMaxMetadataBytes + 1024, false),
       false},
      {"metadata bomb deflated twice", MakeInflatingPdf(InflatingStream::Metadata, kMaxMetadataBytes + 1024, true),
       false},
      {"content bomb under an escaped key", hiddenKey, false},
      {"chained filters, measured", MakeInflatingPdf(InflatingStream::PageContent, 1024, true), true},
      {"form bomb", MakeInflatingPdf(InflatingStream::Form, kOver, true), false},
      {"appearance bomb", MakeInflatingPdf(InflatingStream::Appearance, kOver, false), false},
      {"font program bomb", MakeInflatingPdf(InflatingStream::FontProgram, kOver, true), false},
      {"font program bomb called a picture", MakeInflatingPdf(InflatingStream::FontProgramCalledPicture, kOver, true),
       false},
      {"color profile bomb", MakeInflatingPdf(InflatingStream::ColorProfile, kOver, false), false},
      {"picture deflated before its picture filter",
       MakeInflatingPdf(InflatingStream::PictureDeflatedFirst, kOver, true), false},
      {"form within the limit, deflated once", MakeInflatingPdf(InflatingStream::Form, 8u << 20, false), true},
      {"inline picture bomb in stored content", MakeInflatingPdf(InflatingStream::InlinePicture, kOver, false), false},
      {"inline picture bomb in deflated content", MakeInflatingPdf(InflatingStream::InlinePicture, kOver, true), false},
      {"inline picture bomb in a form", MakeInflatingPdf(InflatingStream::InlinePictureInForm, kOver, true), false},
      {"inline picture within the limit", MakeInflatingPdf(InflatingStream::InlinePicture, 8u << 20, true), true},
      {"inline picture bomb across two content streams",
       MakeInflatingPdf(InflatingStream::InlinePictureSplit, kOver, false), false},
      {"the same, its data deflated", MakeInflatingPdf(InflatingStream::InlinePictureSplit, kOver, true), false},
      {"the same within the limit", MakeInflatingPdf(InflatingStream::InlinePictureSplit, 8u << 20, true), true},
      {"a progressive JPEG of 30000 x 30000",
       MakeJpegPagePdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, 1), false},
      {"a progressive JPEG of many scans",
       MakeJpegPagePdf(WithRepeatedScans(MakeProgressiveJpeg(64, 48, 3), 40), 64, 48, 3), false},
      {"a progressive JPEG", MakeJpegPagePdf(MakeProgressiveJpeg(64, 48, 3), 64, 48, 3), true},
      {"a baseline JPEG of 30000 x 30000",
       MakeJpegPagePdf(WithDeclaredSize(MakeTestJpeg(64, 48, 1, 1), 30000, 30000), 30000, 30000, 1), true},
      {"an inline progressive JPEG of 30000 x 30000 in stored content",
       MakeInlineJpegPdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, "/DCT", false),
       false},
      {"the same under flate, in deflated content",
       MakeInlineJpegPdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, "[/Fl /DCT]",
                         true),
       false},
      {"an inline progressive JPEG", MakeInlineJpegPdf(MakeProgressiveJpeg(64, 48, 1), 64, 48, "/DCT", false), true},
      {"font program within the limit, deflated twice", MakeInflatingPdf(InflatingStream::FontProgram, 8u << 20, true),
       true},
      {"objects in object streams", MakeDeepPageTreePdf(3), true},
      {"a long document in object streams", MakeSharedContentPagesPdf(3000, true), true},
      {"packed, content within the limit", MakeInflatingPdf(InflatingStream::PageContent, 8u << 20, false, true), true},
      {"packed, content bomb", MakeInflatingPdf(InflatingStream::PageContent, kOver, false, true), false},
      {"packed, metadata bomb",
       MakeInflatingPdf(InflatingStream::Metadata, kMaxMetadataBytes + 1024, false, true), false},
      {"packed and encrypted", [] {
         TestPdfOptions o;
         o.pages = {TestPage{}};
         o.userPassword = "secret";
         o.objectStreams = true;
         return MakeTestPdf(o);
       }(), false},
  };
  for (const Case& c : files) EXPECT_EQ(Provable(c.pdf), c.provable) << c.what;
  // An encrypted file's content is read once decrypted: with its password, not without (a few
  // encrypted bytes may hold a JPEG that says it is as large as any).
  const std::string encryptedPdf = MakeTestPdf(encrypted);
  const std::string password = "secret";
  EXPECT_TRUE(ScanStreams(reinterpret_cast<const unsigned char*>(encryptedPdf.data()), encryptedPdf.size(),
                          kMaxPageContentBytes, kMaxMetadataBytes, &password)
                  .withinLimits);
  EXPECT_FALSE(Provable(encryptedPdf));

  // Hand-made files against small limits: a page's content may hold 4096 bytes, metadata 2048.
  const std::string big = HandStream(14, 5000), small = HandStream(4, 100), third = HandStream(5, 3000);
  struct HandCase {
    const char* what;
    std::string pdf;
    bool provable;
  } hand[] = {
      {"small content beside a large picture", OnePagePdf("4 0 R", {small, big}), true},
      {"content that the table finds inside a longer number", OnePagePdf("4 0 R", {big}, {{4, "4 0 obj"}}), false},
      {"content named through an escaped key",
       HandPdf({"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj",
                "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj",
                "3 0 obj\n<< /Type /Page /C#6fntents 14 0 R >>\nendobj", big}),
       false},
      {"a comment inside an object's header",
       OnePagePdf("4 0 R", {"4 0 %c\nobj\n<< /Length 3 >>\nstream\nabc\nendstream"}), false},
      {"two streams that add up", OnePagePdf("[4 0 R 5 0 R]", {HandStream(4, 3000), third}), false},
      {"one of them", OnePagePdf("[5 0 R]", {third}), true},
      {"an array named by reference",
       OnePagePdf("6 0 R", {HandStream(4, 3000), third, "6 0 obj\n[4 0 R 5 0 R]\nendobj"}), false},
      {"a page written inside its tree",
       HandPdf({"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj",
                "2 0 obj\n<< /Type /Pages /Kids [<< /Type /Page /Contents 14 0 R >>] /Count 1 >>\nendobj", big}),
       false},
      {"a length that disagrees with the data",
       OnePagePdf("4 0 R", {"4 0 obj\n<< /Length 50 >>\nstream\n" + std::string(3000, ' ') + "\nendstream\nendobj"}),
       false},
      {"a length by reference",
       OnePagePdf("4 0 R", {"4 0 obj\n<< /Length 9 0 R >>\nstream\n" + std::string(100, ' ') + "\nendstream\nendobj",
                            "9 0 obj\n100\nendobj"}),
       true},
      {"large metadata", OnePagePdf("4 0 R", {small, big}, {}, " /Metadata 14 0 R"), false},
      {"small metadata", OnePagePdf("4 0 R", {small, HandStream(6, 1000)}, {}, " /Metadata 6 0 R"), true},
      // Filters whose ratio is not known are measured by decoding; a picture's filter decodes nothing.
      {"chained filters", OnePagePdf("4 0 R", {HandStream(4, 100, " /Filter [/FlateDecode /ASCIIHexDecode]")}), true},
      {"LZW", OnePagePdf("4 0 R", {HandStream(4, 100, " /Filter /LZWDecode")}), true},
      {"a filter named by reference", OnePagePdf("4 0 R", {HandStream(4, 100, " /Filter 9 0 R"),
                                                           "9 0 obj\n/FlateDecode\nendobj"}), false},
      {"a large stream under a picture's filter",
       OnePagePdf("4 0 R", {small, HandStream(14, 5000, " /Filter /DCTDecode")}), true},
      {"a large stream under a filter decoded before a picture's",
       OnePagePdf("4 0 R", {small, "14 0 obj\n<< /Length 10000 /Filter [/ASCIIHexDecode /DCTDecode] >>\nstream\n" +
                                       std::string(10000, '0') + "\nendstream\nendobj"}),
       false},
      // A cross-reference stream's offsets are not read: any tail of a number may be pointed at.
      {"a cross-reference stream", OnePagePdf("4 0 R", {small, HandStream(7, 10, " /Type /XRef /W [1 2 1]")}), true},
      // An object number of a million leading zeros is read in one pass, not once per tail.
      {"a cross-reference stream and a number padded with zeros",
       OnePagePdf("4 0 R", {std::string(1 << 20, '0') + small, HandStream(7, 10, " /Type /XRef /W [1 2 1]")}), true},
      {"a cross-reference stream and a longer number ending in the content's",
       OnePagePdf("4 0 R", {small, big, HandStream(7, 10, " /Type /XRef /W [1 2 1]")}), false},
      // Objects packed in object streams are read as readers read them.
      {"a packed page naming small content", PackedPagePdf("4 0 R", {small}), true},
      {"a packed page naming large content", PackedPagePdf("14 0 R", {big}), false},
      {"a packed page, stream not deflated", PackedPagePdf("14 0 R", {big}, false), false},
      {"a packed array naming streams that add up",
       PackedPagePdf("6 0 R", {HandStream(4, 3000), third, PackedObjects(21, {{6, "[4 0 R 5 0 R]"}}, true)}), false},
      {"a packed length that disagrees with the data",
       PackedPagePdf("4 0 R", {"4 0 obj\n<< /Length 9 0 R >>\nstream\n" + std::string(100, ' ') + "\nendstream\nendobj",
                               PackedObjects(21, {{9, "40"}}, true)}),
       false},
      {"a packed length that agrees", PackedPagePdf("4 0 R", {"4 0 obj\n<< /Length 9 0 R >>\nstream\n" +
                                                                  std::string(100, ' ') + "\nendstream\nendobj",
                                                              PackedObjects(21, {{9, "100"}}, true)}),
       true},
      {"a packed catalog naming large metadata",
       HandPdf({PackedObjects(20, {{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 14 0 R >>"}}, true),
                "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj",
                "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>\nendobj", small, big}),
       false},
      {"an object stream that does not inflate",
       PackedPagePdf("4 0 R", {small}, false, " /Filter /FlateDecode"), false},
      {"an object stream with decode parameters",
       PackedPagePdf("4 0 R", {small}, true, " /DecodeParms << /Predictor 12 >>"), false},
      {"an object stream in an encrypted file",
       PackedPagePdf("4 0 R", {small, "30 0 obj\n<< /Filter /Standard /V 1 /R 2 >>\nendobj"}, true, "",
                     " /Encrypt 30 0 R"),
       false},
      {"an object stream whose header names too few objects",
       HandPdf({"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj",
                "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj",
                "20 0 obj\n<< /Type /ObjStm /N 2 /First 5 /Length 10 >>\nstream\n3 0 \n<< >>\nendstream\nendobj"}),
       false},
  };
  // An inline picture whose dictionary and ID end one content stream and whose data begins the
  // next: readers join a page's streams with a space, the one after ID.
  auto split = [](uint64_t spaces) {
    const std::string first = "q BI /W 10 /H 10 /CS /G /BPC 8 /F /Fl ID";
    const std::string second = Deflated("", spaces, ' ') + "\nEI Q";
    auto stream = [](int n, const std::string& data) {
      return std::to_string(n) + " 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
             "\nendstream\nendobj";
    };
    return OnePagePdf("[4 0 R 5 0 R]", {stream(4, first), stream(5, second)});
  };
  EXPECT_FALSE(Provable(split(100000), 4096, 2048)) << "an inline picture's data in the next content stream";
  EXPECT_TRUE(Provable(split(1000), 4096, 2048)) << "the same within the limit";
  for (const HandCase& c : hand) EXPECT_EQ(Provable(c.pdf, 4096, 2048), c.provable) << c.what;
  EXPECT_FALSE(Provable(""));
}

// Readers inflate an object stream whole to read any object in it: one that inflates past any real
// one is found however the rest of the file reads, and the file is refused as damaged before
// PDFium or qpdf sees it.
TEST_F(StreamLimitsTest, ObjectStreamsThatInflatePastAnyRealOneMakeTheFileABomb) {
  constexpr uint64_t kPast = 130u << 20;
  std::string besideUnreadable = MakeObjectStreamBombPdf(kPast, false);
  besideUnreadable.insert(besideUnreadable.find("6 0 obj"), "7 0 %c\nobj\n<< >>\nendobj\n");
  std::vector<std::string> many = {"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj",
                                   "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj",
                                   "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj"};
  for (int i = 0; i < 5; ++i) many.push_back(PackedObjects(20 + i, {{10 + i, "<< >>"}}, true, "", 110u << 20));
  auto xrefStream = [](uint64_t bytes) {
    const std::string data = Deflated("", bytes, '\0');
    return "7 0 obj\n<< /Type /XRef /W [1 2 1] /Size 8 /Filter /FlateDecode /DecodeParms << /Columns 4 /Predictor 12 >> "
           "/Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj";
  };
  struct Case {
    const char* what;
    std::string pdf;
    bool bomb, provable;
  } cases[] = {
      {"plain", MakeObjectStreamBombPdf(0, false), false, true},
      {"100 MB of objects", MakeObjectStreamBombPdf(100u << 20, false), false, true},
      {"past the bound", MakeObjectStreamBombPdf(kPast, false), true, false},
      {"past the bound, deflated twice", MakeObjectStreamBombPdf(kPast, true), true, false},
      {"past the bound, with decode parameters",
       MakeObjectStreamBombPdf(kPast, false, " /DecodeParms << /Predictor 1 >>"), true, false},
      {"past the bound, beside an object the scan cannot read", besideUnreadable, true, false},
      // Other filters are measured through qpdf's decoders; such a stream's objects are not read.
      {"past the bound, LZW", MakeObjectStreamBombPdf(kPast, PackedFilters::Lzw), true, false},
      {"within it, LZW", MakeObjectStreamBombPdf(20u << 20, PackedFilters::Lzw), false, false},
      {"past the bound, hexadecimal over flate", MakeObjectStreamBombPdf(kPast, PackedFilters::AsciiHexOverFlate),
       true, false},
      {"five streams each within the bound, past it together", HandPdf(many), true, false},
      // A cross-reference stream is inflated whole by readers too.
      {"a cross-reference stream past the bound", OnePagePdf("4 0 R", {HandStream(4, 10), xrefStream(kPast)}), true,
       false},
      {"a cross-reference stream within it", OnePagePdf("4 0 R", {HandStream(4, 10), xrefStream(1u << 20)}), false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StreamScan scan = ScanStreams(reinterpret_cast<const unsigned char*>(c.pdf.data()), c.pdf.size(),
                                        kMaxPageContentBytes, kMaxMetadataBytes);
    EXPECT_EQ(scan.packedBomb, c.bomb);
    EXPECT_EQ(scan.withinLimits, c.provable);
    EXPECT_EQ(FindOversizedStreams(Bytes(c.pdf), "").bomb, c.bomb);
  }
  // Refused as damaged when opened.
  const std::wstring path = WriteFixture(folder_, L"packed-bomb.pdf", MakeObjectStreamBombPdf(kPast, true));
  auto result = OpenPaths({path});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->sources.empty());
  EXPECT_EQ(result->messages, std::vector<std::wstring>{MessageBadPdf(L"packed-bomb")});
}

// The look before a file is opened measures only its object streams, and reads every other object
// no further than needed to know what the whole scan would make of the file: it finds a bomb
// exactly where the whole scan does, however the objects around it read. A name in a dictionary
// that is read whole marks the file encrypted (its object streams are then measured once
// decrypted, and none is read without a key).
TEST_F(StreamLimitsTest, TheLookBeforeOpeningFindsTheBombsTheWholeScanFinds) {
  constexpr uint64_t kPast = 130u << 20;
  const std::vector<std::string> tree = {"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj",
                                         "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj"};
  // The page packed in an object stream that inflates past the bound, `entries` in its dictionary,
  // and the other objects before it.
  auto bomb = [&](const std::string& entries, std::vector<std::string> before = {}) {
    std::vector<std::string> objects = tree;
    objects.insert(objects.end(), before.begin(), before.end());
    objects.push_back(PackedObjects(20, {{3, "<< /Type /Page /Parent 2 0 R >>"}}, true, entries, kPast));
    return HandPdf(objects);
  };
  auto replaced = [](std::string pdf, const std::string& from, const std::string& to) {
    return pdf.replace(pdf.find(from), from.size(), to);
  };
  // Arrays holding more references together than the scan keeps (a long file's page tree and
  // annotations), then `after`.
  auto pastWhatIsKept = [](const std::string& after) {
    std::string refs;
    for (int i = 0; i < 300000; ++i) refs += "1 0 R ";
    std::vector<std::string> objects;
    for (int i = 0; i < 8; ++i) objects.push_back(std::to_string(10 + i) + " 0 obj\n[" + refs + "]\nendobj");
    objects.push_back("30 0 obj\n<< /A 1 >>\nendobj");
    if (!after.empty()) objects.push_back(after);
    return objects;
  };
  struct Case {
    const char* what;
    std::string pdf;
    bool bomb;
  } cases[] = {
      {"after more references than the scan keeps", bomb("", pastWhatIsKept("")), true},
      {"/Encrypt after more references than the scan keeps",
       bomb("", pastWhatIsKept("31 0 obj\n<< /Encrypt 8 0 R >>\nendobj")), true},
      {"a string holding an object in its dictionary", bomb(" /Note (7 0 obj << /A 1 >> endobj)"), true},
      {"a string holding an object that names an encryption dictionary",
       bomb(" /Note (7 0 obj << /Encrypt 8 0 R >> stream)"), false},
      {"a comment in its dictionary", bomb(" % 7 0 R >>\n /Note 1"), true},
      {"names spelled with # escapes",
       replaced(replaced(bomb(""), "/Type /ObjStm", "/Type /Obj#53tm"), "/First", "/Fir#73t"), true},
      {"a reference just before the stream keyword", bomb(" /Extra 2 0 R"), true},
      {"after an object that does not read", bomb("", {"7 0 obj\n<< /A ) >>\nendobj"}), true},
      {"after an object left open", bomb("", {"7 0 obj\n<< /A [1 2 >>\nendobj"}), true},
      {"/Encrypt in a nested dictionary", bomb("", {"7 0 obj\n<< /Info << /Encrypt 8 0 R >> >>\nendobj"}), false},
      {"/Encrypt in a dictionary in an array", bomb("", {"7 0 obj\n[1 << /Encr#79pt 8 0 R >>]\nendobj"}), false},
      {"/Encrypt in an object inside a comment",
       bomb("", {"7 0 obj\n<< /A 1 % 9 0 obj << /Encrypt 8 0 R >>\n>>\nendobj"}), false},
      {"/Encrypt in a stream's dictionary", bomb("", {HandStream(7, 10, " /Encrypt 8 0 R")}), false},
      {"/Encrypt as a value", bomb("", {"7 0 obj\n<< /Filter /Encrypt >>\nendobj"}), true},
      {"/Encrypt in a string", bomb("", {"7 0 obj\n<< /A (/Encrypt 8 0 R) >>\nendobj"}), true},
      {"/Encrypt in a dictionary that does not read", bomb("", {"7 0 obj\n<< /Encrypt 8 0 R /A ) >>\nendobj"}), true},
      {"/Encrypt in a dictionary with a key that is no name",
       bomb("", {"7 0 obj\n<< /Encrypt 8 0 R 1 /A >>\nendobj"}), true},
      {"/Encrypt naming object 0", bomb("", {"7 0 obj\n<< /Encrypt 0 0 R >>\nendobj"}), true},
  };
  const std::string none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* data = reinterpret_cast<const unsigned char*>(c.pdf.data());
    EXPECT_EQ(ScanStreams(data, c.pdf.size(), kMaxPageContentBytes, kMaxMetadataBytes, &none, true).packedBomb, c.bomb);
    EXPECT_EQ(ScanStreams(data, c.pdf.size(), kMaxPageContentBytes, kMaxMetadataBytes, &none).packedBomb, c.bomb);
  }
}

// An encrypted file's object streams are decrypted with the password (as the user or the owner
// password, under every revision) and measured as any other, its content looked at for inline
// pictures; a file qpdf writes with object streams and encryption is read whole, and proved plain.
TEST_F(StreamLimitsTest, EncryptedObjectStreamsAreMeasuredOnceDecrypted) {
  constexpr uint64_t kPast = 200u << 20;
  auto written = [](int revision, const std::string& plain = MakeSimplePdf(3)) {
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.data(), plain.size());
    QPDFWriter writer(pdf);
    writer.setObjectStreamMode(qpdf_o_generate);
    switch (revision) {
      case 2: writer.setR2EncryptionParametersInsecure("user", "owner", true, true, true, true); break;
      case 3:
        writer.setR3EncryptionParametersInsecure("user", "owner", true, true, true, true, true, true, qpdf_r3p_full);
        break;
      case 4:
        writer.setR4EncryptionParametersInsecure("user", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                                 true, true);
        break;
      default:
        writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        break;
    }
    return WritePdfBytes(writer);
  };
  // A stream stored too long for its length alone to bound it (random bytes, deflated), and one
  // that inflates past the limit: both measured once decrypted.
  auto withStream = [](const std::string& data) {
    const std::string plain = MakeSimplePdf(1);
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.data(), plain.size());
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
    stream.replaceDict(QPDFObjectHandle::parse("<< /Filter /FlateDecode >>"));
    pdf.getRoot().replaceKey("/Extra", stream);
    QPDFWriter writer(pdf);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    return WritePdfBytes(writer);
  };
  std::string noise(400000, '\0');
  uint32_t seed = 7;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  const std::string longStream = withStream(Deflated(noise, 0, 0));
  const std::string streamBomb = withStream(Deflated(noise, kOver, ' '));
  const std::string inlineBomb = MakeInflatingPdf(InflatingStream::InlinePicture, kOver, true);
  const std::string inlineWithin = MakeInflatingPdf(InflatingStream::InlinePicture, 8u << 20, true);
  struct Case {
    const char* what;
    std::string pdf;
    const char* password;  // nullptr: none given
    bool bomb, provable;
  } cases[] = {
      {"RC4, empty user password", MakeEncryptedObjectStreamBombPdf(kPast, false, 3, ""), "", true, false},
      {"RC4, the owner password", MakeEncryptedObjectStreamBombPdf(kPast, false, 3, "user"), "owner", true, false},
      {"AES-256, the user password", MakeEncryptedObjectStreamBombPdf(kPast, false, 6, "user"), "user", true, false},
      {"AES-256, the owner password, deflated twice", MakeEncryptedObjectStreamBombPdf(kPast, true, 6, "user"),
       "owner", true, false},
      {"RC4, within the bound", MakeEncryptedObjectStreamBombPdf(0, false, 3, ""), "", false, true},
      {"AES-256, within the bound", MakeEncryptedObjectStreamBombPdf(0, false, 6, "user"), "user", false, true},
      // No key: nothing is known, and readers open nothing with a wrong password.
      {"no password given", MakeEncryptedObjectStreamBombPdf(kPast, false, 6, "user"), nullptr, false, false},
      {"a wrong password", MakeEncryptedObjectStreamBombPdf(kPast, false, 3, "user"), "wrong", false, false},
      {"written by qpdf, revision 2, user", written(2), "user", false, true},
      {"written by qpdf, revision 3, owner", written(3), "owner", false, true},
      {"written by qpdf, revision 4 (AES-128), user", written(4), "user", false, true},
      {"written by qpdf, revision 4 (AES-128), owner", written(4), "owner", false, true},
      {"written by qpdf, revision 6, owner", written(6), "owner", false, true},
      // Content is decrypted to look at its inline pictures.
      {"an inline picture bomb, revision 3, user", written(3, inlineBomb), "user", false, false},
      {"an inline picture bomb, revision 4 (AES-128), owner", written(4, inlineBomb), "owner", false, false},
      {"an inline picture bomb, revision 6, user", written(6, inlineBomb), "user", false, false},
      {"an inline picture within the limit, revision 6, user", written(6, inlineWithin), "user", false, true},
      {"a long stream, revision 4 (AES-128), user", written(4, longStream), "user", false, true},
      {"a long stream, revision 3, owner", written(3, longStream), "owner", false, true},
      {"a long stream that inflates past the limit, revision 6, user", written(6, streamBomb), "user", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string password = c.password ? c.password : "";
    const StreamScan scan = ScanStreams(reinterpret_cast<const unsigned char*>(c.pdf.data()), c.pdf.size(),
                                        kMaxPageContentBytes, kMaxMetadataBytes, c.password ? &password : nullptr);
    EXPECT_EQ(scan.packedBomb, c.bomb);
    EXPECT_EQ(scan.withinLimits, c.provable);
    if (c.password) {
      EXPECT_EQ(FindOversizedStreams(Bytes(c.pdf), password).bomb, c.bomb);
    }
  }
  // qpdf's look finds the encrypted inline picture bomb and names its page.
  const OversizedStreams found = FindOversizedStreams(Bytes(written(6, inlineBomb)), "user");
  EXPECT_EQ(found.ranges.size(), 1u);
  EXPECT_EQ(found.pages, std::vector<int32_t>{0});
  // Opened with the empty user password: refused as damaged, and nobody inflated it.
  const std::wstring path =
      WriteFixture(folder_, L"encrypted-bomb.pdf", MakeEncryptedObjectStreamBombPdf(kPast, false, 3, ""));
  auto result = OpenPaths({path});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->sources.empty());
  EXPECT_EQ(result->messages, std::vector<std::wstring>{MessageBadPdf(L"encrypted-bomb")});
}

// The document opens with the user told of the blank page; both pages load, the blanked one with
// nothing to draw and the other as it is.
TEST_F(StreamLimitsTest, APageBeyondTheLimitOpensBlankWithANotice) {
  const std::wstring path =
      WriteFixture(folder_, L"bomb.pdf", MakeInflatingPdf(InflatingStream::PageContent, kOver, true));
  auto result = OpenPaths({path});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_EQ(result->sources[0].pageCount, 2);
  ASSERT_EQ(result->notices, std::vector<std::wstring>{MessageOversizedPages(L"bomb", 1)});
  const std::vector<int> objects = OnWorker<std::vector<int>>([&] {
    std::vector<int> counts;
    WorkerDoc doc;
    if (!LoadDocument(doc, path, std::nullopt).empty()) return counts;
    for (int i = 0; i < 2; ++i) {
      FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, i);
      counts.push_back(page ? gPdf.FPDFPage_CountObjects(page) : -1);
      if (page) gPdf.FPDF_ClosePage(page);
    }
    DestroyWorkerDoc(doc);
    return counts;
  });
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0], 0);
  EXPECT_GT(objects[1], 0);
}

// A page that draws a form too large to draw opens with its own content, the user told that a
// part of it was left out; content just within the limit opens with no notice at all.
TEST_F(StreamLimitsTest, APartBeyondTheLimitIsLeftOutOfAPageThatIsDrawn) {
  const std::wstring over =
      WriteFixture(folder_, L"form-bomb.pdf", MakeInflatingPdf(InflatingStream::Form, kOver, true));
  const std::wstring under = WriteFixture(
      folder_, L"content.pdf", MakeInflatingPdf(InflatingStream::PageContent, kMaxPageContentBytes - (1u << 20), true));
  auto result = OpenPaths({over, under});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 2u);
  EXPECT_EQ(result->notices, std::vector<std::wstring>{MessagePartsLeftOut(L"form-bomb", 1)});
  const int objects = OnWorker<int>([&] {
    WorkerDoc doc;
    if (!LoadDocument(doc, over, std::nullopt).empty()) return -1;
    FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, 0);
    const int count = page ? gPdf.FPDFPage_CountObjects(page) : -1;
    if (page) gPdf.FPDF_ClosePage(page);
    DestroyWorkerDoc(doc);
    return count;
  });
  EXPECT_GT(objects, 0) << "the page's own content was not drawn";
}

// Whether the cross-reference is tables only, which lets qpdf read the file beside the measuring
// of its object streams (its reading of such a file decodes no stream): each way a file may lead a
// reader to a cross-reference stream, and each doubt, says no.
TEST(StreamLimits, OnlyACrossReferenceOfTablesIsReadBesideTheMeasuring) {
  const std::string plain = MakeSimplePdf(2);
  const std::string packed = MakeObjectStreamBombPdf(0, false);  // its objects named by a stream
  // The file with a section appended after it, as an incremental update writes one.
  auto appended = [](const std::string& base, const std::string& trailer, const std::string& tail = "") {
    const std::string section = "xref\n0 1\n0000000000 65535 f \ntrailer\n" + trailer + "\n";
    return base + "\n" + section + "startxref\n" + std::to_string(base.size() + 1) + "\n%%EOF\n" + tail;
  };
  auto lastXref = [](const std::string& pdf) {
    const size_t at = pdf.rfind("startxref");
    return std::to_string(std::stoll(pdf.substr(at + 9)));
  };
  struct Case {
    const char* what;
    std::string pdf;
    bool tablesOnly;
  };
  const Case cases[] = {
      {"a table", plain, true},
      {"a table after a table", appended(plain, "<< /Size 9 /Root 1 0 R /Prev " + lastXref(plain) + " >>"), true},
      {"a cross-reference stream", packed, false},
      {"a table after a stream", appended(packed, "<< /Size 9 /Root 1 0 R /Prev " + lastXref(packed) + " >>"), false},
      {"a table naming a stream", appended(plain, "<< /Size 9 /Root 1 0 R /XRefStm " + lastXref(plain) + " >>"),
       false},
      {"/Prev written twice", appended(plain, "<< /Size 9 /Prev " + lastXref(plain) + " /Prev 9 >>"), false},
      {"/Prev leading to itself", appended(plain, "<< /Size 9 /Prev " + std::to_string(plain.size() + 1) + " >>"),
       false},
      {"/Prev not a number", appended(plain, "<< /Size 9 /Prev 4 0 R >>"), false},
      {"a later startxref leading to a stream", appended(plain, "<< /Size 9 >>", "startxref\n9\n%%EOF\n"), false},
      {"a later startxref without its number", appended(plain, "<< /Size 9 >>", "startxref\n%%EOF\n"), true},
      {"startxref leading nowhere", plain.substr(0, plain.rfind("startxref")) + "startxref\n99999999\n%%EOF\n",
       false},
      {"no startxref", plain.substr(0, plain.rfind("startxref")), false},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const unsigned char*>(c.pdf.data());
    EXPECT_EQ(CrossReferenceIsTablesOnly(data, c.pdf.size()), c.tablesOnly) << c.what;
  }
  // What the look finds is the same when qpdf reads beside it: the bomb, and the plain file's pages.
  const std::string bombInTables = appended(MakeObjectStreamBombPdf(kMaxPackedStream + (1u << 20), true), "<< /Size 9 >>");
  ASSERT_TRUE(CrossReferenceIsTablesOnly(reinterpret_cast<const unsigned char*>(bombInTables.data()), bombInTables.size()));
  std::shared_ptr<LaterStreamCheck> later;
  EXPECT_TRUE(FindOversizedStreams(Bytes(bombInTables), "", false, &later).bomb);
  const OversizedStreams found = FindOversizedStreams(Bytes(plain), "", false, &later);
  EXPECT_FALSE(found.bomb);
  EXPECT_TRUE(found.ranges.empty());
  ASSERT_TRUE(later) << "the plain file's first page was not found drawable";
  EXPECT_TRUE(AwaitLaterStreamCheck(*later).ranges.empty());
}

// The pages found by their place only where every reader takes the same ones: the list of a plain
// tree is PDFium's, page by page (each page's width is its object number); a tree PDFium reads
// otherwise than qpdf, or whose walk could go round, is not plain.
TEST_F(StreamLimitsTest, PagesAreFoundByTheirPlaceOnlyInAPlainPageTree) {
  auto page = [](int n, int parent, const std::string& type = "/Type /Page ") {
    return std::to_string(n) + " 0 obj\n<< " + type + "/Parent " + std::to_string(parent) +
           " 0 R /MediaBox [0 0 " + std::to_string(n) + " 50] >>\nendobj";
  };
  auto node = [](int n, const std::string& kids, int count, const std::string& more = "") {
    return std::to_string(n) + " 0 obj\n<< /Type /Pages /Kids " + kids + " /Count " + std::to_string(count) + more +
           " >>\nendobj";
  };
  const std::string catalog = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj";
  struct Case {
    const char* what;
    std::vector<std::string> objects;
    bool plain;
    std::vector<int> pages;  // object numbers in order, for a plain tree
  };
  const Case cases[] = {
      {"flat", {catalog, node(2, "[3 0 R 4 0 R 5 0 R]", 3), page(3, 2), page(4, 2), page(5, 2)}, true, {3, 4, 5}},
      {"nested",
       {catalog, node(2, "[3 0 R 6 0 R 7 0 R]", 4), page(3, 2), page(4, 6), page(5, 6), node(6, "[4 0 R 5 0 R]", 2),
        page(7, 2)},
       true,
       {3, 4, 5, 7}},
      {"a count that says fewer", {catalog, node(2, "[3 0 R 4 0 R 5 0 R]", 2), page(3, 2), page(4, 2), page(5, 2)},
       true, {3, 4, 5}},
      {"a page listed twice", {catalog, node(2, "[3 0 R 4 0 R 3 0 R]", 3), page(3, 2), page(4, 2)}, false, {}},
      {"a page without its type", {catalog, node(2, "[3 0 R 4 0 R]", 2), page(3, 2), page(4, 2, "")}, false, {}},
      {"a page written in its node",
       {catalog, node(2, "[3 0 R << /Type /Page /MediaBox [0 0 9 50] >>]", 2), page(3, 2)}, false, {}},
      {"kids that are no list", {catalog, node(2, "[3 0 R 4 0 R]", 2), page(3, 2), node(4, "5 0 R", 1), page(5, 4)},
       false, {}},
      {"a node listing the root", {catalog, node(2, "[3 0 R 4 0 R]", 2), page(3, 2), node(4, "[2 0 R]", 1)}, false,
       {}},
      {"a node of a page's type", {catalog, node(2, "[3 0 R 4 0 R]", 2), page(3, 2), page(4, 2, "/Type /Page /Kids [] ")},
       false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = HandPdf(c.objects);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("tree", pdf.data(), pdf.size());
    std::vector<QPDFObjectHandle> pages;
    const bool plain = PlainPageList(q, pages) && !q.anyWarnings();
    ASSERT_EQ(plain, c.plain);
    if (!plain) continue;
    std::vector<int> numbers;
    for (QPDFObjectHandle& p : pages) numbers.push_back(p.getObjectID());
    EXPECT_EQ(numbers, c.pages);
    // PDFium's pages at those places are the same ones; where it counts otherwise the caller does
    // not go by place at all.
    const std::vector<float> widths = OnWorker<std::vector<float>>([&pdf] {
      std::vector<float> out;
      FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
      if (!doc) return out;
      for (int i = 0; i < gPdf.FPDF_GetPageCount(doc); ++i) {
        FS_SIZEF size{};
        gPdf.FPDF_GetPageSizeByIndexF(doc, i, &size);
        out.push_back(size.width);
      }
      gPdf.FPDF_CloseDocument(doc);
      return out;
    });
    ASSERT_LE(widths.size(), numbers.size());
    for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(widths[i], static_cast<float>(numbers[i])) << "page " << i;
  }
}

// While the look at the rest of a long file runs (held here at its start by taking its turn at the
// whole file), a page is cleared alone as the first page is: honest pages far into the file are,
// the page whose form draws itself is not and is left to the look, which still finds it; a page
// count that is not the file's clears nothing.
TEST_F(StreamLimitsTest, APageIsClearedAloneWhileTheLookAtTheWholeFileWaits) {
  constexpr int kHonest = 300;
  const SharedBytes bytes =
      Bytes(WithPageAdded(MakeNestedFormsPdf(kHonest, 2), MakeExpandingPdf(Expanding::SelfForm)));
  std::unique_lock<std::mutex> turn = TakeWholeFileTurn();
  std::shared_ptr<LaterStreamCheck> later;
  const OversizedStreams found = FindOversizedStreams(bytes, "", true, &later);
  EXPECT_TRUE(found.pages.empty() && found.partPages.empty());
  ASSERT_TRUE(later) << "the first page was not found drawable as it is";
  const struct {
    int32_t page, count;
    bool cleared;
  } cases[] = {
      {1, kHonest + 1, true},       {kHonest / 2, kHonest + 1, true}, {kHonest - 1, kHonest + 1, true},
      {kHonest, kHonest + 1, false},  // the form that draws itself
      {kHonest / 2, kHonest, false},  // not the pages PDFium counts
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckPageAlone(*later, c.page, c.count), c.cleared) << "page " << c.page << " of " << c.count;
  turn.unlock();
  const OversizedStreams all = AwaitLaterStreamCheck(*later);
  EXPECT_EQ(all.partPages, std::vector<int32_t>{kHonest});
  EXPECT_TRUE(all.pages.empty());
  EXPECT_FALSE(all.ranges.empty());
  EXPECT_FALSE(CheckPageAlone(*later, 2, kHonest + 1)) << "a page asked after the look answered goes by its answer";
}

}  // namespace

namespace {

// Pixels of the bitmap in the colours of MakeLargeProgressiveJpeg's pattern, in the place where
// MakeJpegPagePdf draws it (400 x 400 points at 100, 200 of a Letter page).
size_t PhotoPixels(IWICBitmap* bitmap) {
  UINT w = 0, h = 0;
  if (!bitmap || FAILED(bitmap->GetSize(&w, &h))) return 0;
  std::vector<BYTE> pixels(static_cast<size_t>(w) * h * 4);
  if (FAILED(bitmap->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()))) return 0;
  size_t n = 0;
  for (UINT y = h * 192 / 792; y < h * 592 / 792; ++y)
    for (UINT x = w * 100 / 612; x < w * 500 / 612; ++x) {
      const BYTE* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      n += p[0] > 130 && p[0] < 170 && p[2] > 40 && p[2] < 200;  // blue near 150, red of the pattern
    }
  return n;
}

// A progressive photo placed in a PDF, at the sizes users meet, opens without a notice and its page
// is drawn with the photo at the largest size the view asks for (4096 pixels); one whose
// coefficients pass the bound is left out of the page with the notice that a part was left out, and the page is drawn
// without it. (The whole program's memory for them is measured by the hostile-files run.)
TEST_F(StreamLimitsTest, ProgressivePhotosDrawWithinTheBudgetAndThoseBeyondAreLeftOut) {
  // The photo's coefficients just past the bound: its colour at half size each way.
  const uint32_t past = static_cast<uint32_t>(std::sqrt(kMaxHeldJpegBytes / (2 * 1.5 * 0.75))) + 16;
  const struct {
    const wchar_t* name;
    uint32_t width, height;
    bool declaredOnly;  // a small picture that declares the size
    bool drawn;
  } photos[] = {
      {L"photo-100mp", 11648, 8736, false, true},
      {L"photo-192mp", 16000, 12000, false, true},
      {L"photo-past", past, past * 3 / 4, true, false},
  };
  for (const auto& photo : photos) {
    SCOPED_TRACE(photo.name);
    const std::string jpeg = photo.declaredOnly
                                 ? WithDeclaredSize(MakeProgressiveJpeg(64, 48, 3), photo.width, photo.height)
                                 : MakeLargeProgressiveJpeg(photo.width, photo.height, false);
    const std::wstring path = WriteFixture(folder_, std::wstring(photo.name) + L".pdf",
                                           MakeJpegPagePdf(jpeg, photo.width, photo.height, 3));
    auto result = OpenPaths({path});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    if (photo.drawn)
      EXPECT_TRUE(result->notices.empty());
    else
      EXPECT_EQ(result->notices, std::vector<std::wstring>{MessagePartsLeftOut(photo.name, 1)});
    const int32_t id = result->sources[0].id;
    const size_t shown = OnWorker<size_t>([&] {
      IWICBitmap* page = RenderDocPage(gOpenDocs[id], 0, 4096);
      const size_t n = PhotoPixels(page);
      if (page) page->Release();
      return n;
    });
    if (photo.drawn)
      EXPECT_GT(shown, 1000000u) << "the photo is missing from the page";
    else
      EXPECT_EQ(shown, 0u) << "the photo past the bound was drawn";
  }
}

}  // namespace
