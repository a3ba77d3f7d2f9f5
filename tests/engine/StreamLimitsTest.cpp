// Streams that inflate beyond any real page: found with a bounded decode before PDFium reads the
// file, and blanked in PDFium's copy, so that the document loads and its pages load, draw and read
// at once while the user is told which pages are shown blank. Plain files are left as they are.
#include <gtest/gtest.h>

#include "WorkerHarness.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/StreamLimits.h"
#include "engine/WorkerDoc.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

namespace {

using StreamLimitsTest = WorkerTest;

ByteVector Bytes(const std::string& s) { return ByteVector(s.begin(), s.end()); }

constexpr uint64_t kOver = kMaxPageContentBytes + (16u << 20);

TEST_F(StreamLimitsTest, StreamsBeyondTheLimitsAreFoundAndOnlyThey) {
  struct Case {
    const char* what;
    std::string pdf;
    size_t ranges;
    std::vector<int32_t> pages;
  } cases[] = {
      {"content deflated twice", MakeInflatingPdf(InflatingStream::PageContent, kOver, true), 1, {0}},
      {"content deflated once", MakeInflatingPdf(InflatingStream::PageContent, kOver, false), 1, {0}},
      {"content within the limit", MakeInflatingPdf(InflatingStream::PageContent, 8u << 20, true), 0, {}},
      {"metadata", MakeInflatingPdf(InflatingStream::Metadata, kMaxMetadataBytes + 1024, true), 1, {}},
      {"metadata within its limit", MakeInflatingPdf(InflatingStream::Metadata, 1u << 20, false), 0, {}},
      {"plain", MakeTestPdf(TestPdfOptions{}), 0, {}},
  };
  for (const Case& c : cases) {
    const OversizedStreams found = FindOversizedStreams(Bytes(c.pdf), "");
    EXPECT_EQ(found.ranges.size(), c.ranges) << c.what;
    EXPECT_EQ(found.pages, c.pages) << c.what;
    EXPECT_LT(c.pdf.size(), 400000u) << c.what;
  }
  EXPECT_EQ(BoundedDecodedSize("no zlib data", "/FlateDecode", 100), 0u);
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

}  // namespace
