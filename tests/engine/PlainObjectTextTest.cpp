// The text of objects written plainly in a file, read with qpdf's tokenizer without qpdf building
// them: what it tells for certain agrees with what qpdf builds, anything unusual is left to qpdf,
// and the look over a long file of links no longer holds every link as qpdf builds it.
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <optional>
#include <string>
#include <vector>

#include "engine/OpenThreads.h"
#include "engine/PagesWithStoredMarks.h"
#include "engine/guards/PlainObjectText.h"
#include "engine/guards/StreamLimits.h"
#include "support/DamagedPdfs.h"
#include "support/HostileFiles.h"

namespace {

ByteVector BytesOf(const std::string& s) { return ByteVector(s.begin(), s.end()); }

// Object 4 of each file is the case; the page's annotation list names it, so that readers meet it.
TEST(PlainObjectText, WhatTheTextTellsForCertainIsWhatQpdfBuilds) {
  const struct {
    const char* name;
    RawPdfObject object;
    bool certain, dictionary, stream, namesAppearance;
  } cases[] = {
      {"link", {4, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /P 3 0 R "
                   "/A << /S /GoTo /D (section.1) >> >>"},
       true, true, false, false},
      {"strings that hold brackets and keywords",
       {4, "<< /Subtype /Link /A << /S /URI /URI (http://a/>>stream\\)endobj) >> /NM <3e3e> /T (a(b)c) >>"},
       true, true, false, false},
      {"a comment that hides a keyword", {4, "<< /Subtype /Link % >> stream\n /Rect [0 0 1 1] >>"},
       true, true, false, false},
      {"appearance", {4, "<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N 5 0 R >> >>"}, true, true, false, true},
      {"appearance written with an escape", {4, "<< /Subtype /Widget /A#50 << /N 5 0 R >> >>"},
       true, true, false, true},
      {"the key only deeper down", {4, "<< /Subtype /Widget /MK << /AP 1 >> >>"}, true, true, false, false},
      {"stream", {4, "/Subtype /Form /BBox [0 0 1 1]", true, "0 0 1 1 re f"}, true, true, true, false},
      {"array", {4, "[ 1 2 (>>) 5 0 R ]"}, true, false, false, false},
      {"number", {4, "42"}, true, false, false, false},
      {"brackets out of turn", {4, "<< /A [ 1 2 >> ] >>"}, false, false, false, false},
      {"a keyword among the values", {4, "<< /A foo /AP 1 >>"}, false, false, false, false},
      {"braces", {4, "<< /A { 1 } >>"}, false, false, false, false},
      {"a reference without its numbers", {4, "<< /A /B R >>"}, false, false, false, false},
      {"packed in an object stream", {4, "<< /Subtype /Link >>", false, "", true}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = WriteRawPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>"},
         c.object,
         {5, "/Subtype /Form /BBox [0 0 1 1]", true, "0 0 1 1 re f"}},
        1);
    const ByteVector bytes = BytesOf(pdf);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("case", pdf.data(), pdf.size());
    const PlainObjects plain = FindPlainObjects(q, bytes);
    const PlainObjectLook look = LookAtPlainObject(plain, QPDFObjGen(4, 0), "/AP");
    EXPECT_EQ(look.certain, c.certain);
    if (!look.certain) continue;
    EXPECT_EQ(look.dictionary, c.dictionary);
    EXPECT_EQ(look.stream, c.stream);
    EXPECT_EQ(look.namesKey, c.namesAppearance);
    // qpdf, building the object, agrees with what was told for certain.
    QPDFObjectHandle built = q.getObject(4, 0);
    EXPECT_EQ(built.isDictionary() || built.isStream(), look.dictionary);
    EXPECT_EQ(built.isStream(), look.stream);
    if (!look.namesKey && look.dictionary) {
      EXPECT_FALSE((built.isStream() ? built.getDict() : built).hasKey("/AP"));
    }
  }
}

// A long file of links, as pdfTeX and merging tools write them: each page with its own resources
// and eight links of its own, written plainly.
std::string MakeLinkPagesPdf(int pages) {
  constexpr int kLinks = 8;
  std::vector<RawPdfObject> objects;
  std::string kids;
  const int firstPage = 10;
  const int perPage = 2 + kLinks;  // the page, its resources and its links
  for (int p = 0; p < pages; ++p) kids += std::to_string(firstPage + p * perPage) + " 0 R ";
  objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"});
  objects.push_back({3, "", true, "BT /F1 12 Tf 72 720 Td (Page) Tj ET"});
  objects.push_back({4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  for (int p = 0; p < pages; ++p) {
    const int page = firstPage + p * perPage;
    std::string annots;
    for (int l = 0; l < kLinks; ++l) annots += std::to_string(page + 2 + l) + " 0 R ";
    objects.push_back({page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R /Resources " +
                                 std::to_string(page + 1) + " 0 R /Annots [" + annots + "] >>"});
    objects.push_back({page + 1, "<< /Font << /F1 4 0 R >> /ProcSet [/PDF /Text] >>"});
    for (int l = 0; l < kLinks; ++l)
      objects.push_back({page + 2 + l, "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(100 + 20 * l) +
                                           " 300 " + std::to_string(112 + 20 * l) +
                                           "] /Border [0 0 0] /C [1 0 0] /H /I /P " + std::to_string(page) +
                                           " 0 R /A << /S /GoTo /D (section." + std::to_string(p) + "." +
                                           std::to_string(l) + ") >> >>"});
  }
  return WriteRawPdf(objects, 1);
}

// What qpdf holds having read every page of the file with its resources.
uint64_t PagesTake(const ByteVector& bytes, uint64_t start) {
  std::shared_ptr<QPDF> q = ParseForLimits(bytes, "");
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*q).getAllPages()) {
    page.getObjectHandle().getKey("/Resources").isDictionary();
    page.getObjectHandle().getKey("/Contents").isStream();
  }
  return PeakMemoryOf(GetCurrentProcess()) - start;
}

// The looks at a file as it opens ask qpdf for what they need of the pages and no more: a link of
// no appearance and no record of the program's marks is read from its text and never built, so
// that each look holds about what the pages take, not every link of the file (800,000 links took
// the open to 7.5 GB). Peaks are per process: both looks are measured here, one after the other.
TEST(PlainObjectText, TheLooksAtALongFileOfLinksHoldThePagesNotEveryLink) {
  constexpr int kPages = 20000;
  const ByteVector bytes = BytesOf(MakeLinkPagesPdf(kPages));
  const uint64_t start = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(start, 0u);
  const uint64_t pagesTake = PagesTake(bytes, start);  // the yardstick
  OversizedStreams found;
  {
    std::shared_ptr<QPDF> q = ParseForLimits(bytes, "");
    LookAtWholeFile(*q, bytes, false, found);
  }
  uint64_t lookTakes = PeakMemoryOf(GetCurrentProcess()) - start;
  EXPECT_LT(lookTakes, pagesTake * 2) << "the look took " << (lookTakes >> 20) << " MB; the pages take "
                                      << (pagesTake >> 20) << " MB";
  EXPECT_TRUE(found.ranges.empty());
  EXPECT_TRUE(found.pages.empty());
  EXPECT_TRUE(found.partPages.empty());

  const std::optional<std::vector<int32_t>> marked = PagesWithStoredMarks(bytes, "", kPages);
  lookTakes = PeakMemoryOf(GetCurrentProcess()) - start;
  EXPECT_LT(lookTakes, pagesTake * 2) << "the look for marks took " << (lookTakes >> 20) << " MB; the pages take "
                                      << (pagesTake >> 20) << " MB";
  ASSERT_TRUE(marked.has_value());
  EXPECT_TRUE(marked->empty());
}

// The whole look at a file as it opens (the first page's check, then the look at the rest beside
// it, the stored marks with it) holds one reading of the pages at a time: no second reading, no
// copy of qpdf's cross-reference per pass. A long file of links opened past the memory budget when
// each pass copied the table of a million objects and the weighing's reading was kept beside the
// look's.
TEST(PlainObjectText, TheWholeOpenTimeLookAtALongFileOfLinksHoldsAboutOneReadingOfThePages) {
  constexpr int kPages = 20000;
  const auto bytes = std::make_shared<const ByteVector>(BytesOf(MakeLinkPagesPdf(kPages)));
  const uint64_t start = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(start, 0u);
  const uint64_t pagesTake = PagesTake(*bytes, start);  // the yardstick
  std::shared_ptr<LaterStreamCheck> later;
  OversizedStreams found = FindOversizedStreams(bytes, "", true, &later);
  if (later) found = AwaitLaterStreamCheck(*later);
  later.reset();
  const uint64_t lookTakes = PeakMemoryOf(GetCurrentProcess()) - start;
  EXPECT_LT(lookTakes, pagesTake * 5 / 4) << "the open's look took " << (lookTakes >> 20) << " MB; the pages take "
                                          << (pagesTake >> 20) << " MB";
  EXPECT_FALSE(found.bomb);
  EXPECT_TRUE(found.ranges.empty());
  EXPECT_TRUE(found.pages.empty());
  ASSERT_TRUE(found.markPages.has_value());
  EXPECT_TRUE(found.markPages->empty());
}

}  // namespace
