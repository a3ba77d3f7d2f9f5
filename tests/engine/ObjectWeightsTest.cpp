// One object that declares millions of values in a few kilobytes: weighed from its text before
// PDFium or qpdf builds it, made null for both when it is too heavy, so that the file opens and its
// page draws without it while the user is told; objects just within the bound open as they are.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "WorkerHarness.h"
#include "engine/OnWorker.h"
#include "engine/OpenFiles.h"
#include "engine/OpenThreads.h"
#include "engine/WorkerDoc.h"
#include "engine/guards/Bounds.h"
#include "engine/guards/ObjectWeights.h"
#include "support/HeavyObjectPdfs.h"

namespace {

using ObjectWeightsTest = WorkerTest;

SharedBytes Bytes(const std::string& s) { return std::make_shared<const ByteVector>(s.begin(), s.end()); }

uint64_t Count(const std::string& text, uint64_t cap = 1000) {
  return DeclaredValues(reinterpret_cast<const unsigned char*>(text.data()), text.size(), cap);
}

// What the readers build of an object's text, token by token.
TEST(DeclaredValues, CountsWhatTheReadersBuild) {
  const struct {
    const char* text;
    uint64_t values;
  } cases[] = {
      {"[1 2 3]", 4},
      {"<< /A 1 /B [2 0 R] >>", 6},                // a reference is one value
      {"[1 0 R 2 0 R 3 0 R]", 4},
      {"[1 2 R]", 2},                               // generation 2
      {"[1 /a R]", 4},                              // no reference: the R is a word of its own
      {"(a (b) \\) c) 5", 2},                       // a string nests its parentheses and takes escapes
      {"<616263> /N#20x true null", 4},
      {"% [ [ [ a comment\n7", 1},
      {"[1 2 3] endobj [4 5]", 4},                  // the object ends at endobj
      {"<< /Length 5 >> stream\n[[[[[", 3},          // ... and at its data
      {"[[[[[]]]]]", 5},
      {"(never ends [[[[", 1},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Count(c.text), c.values) << c.text;
  EXPECT_EQ(Count("[0 0 0 0 0 0 0 0]", 3), 4u) << "the count goes no further than the cap + 1";
}

// Each heavy object just past the bound, written plainly or packed, is found before anything reads
// it; the same object just within the bound is not.
TEST(FindHeavyObjects, FindsWhatIsPastTheBoundAndNothingWithin) {
  const struct {
    HeavyObject kind;
    bool packed;
    uint64_t values;  // as the object declares them: each number one, each key with its value two
  } kinds[] = {
      {HeavyObject::PageAnnots, true, kMaxObjectValues},
      {HeavyObject::PageAnnots, false, kMaxObjectValues},
      {HeavyObject::CatalogArray, false, kMaxObjectValues},
      {HeavyObject::CatalogDictionary, true, kMaxObjectValues},
      {HeavyObject::ObjectStreamEntries, true, kMaxObjectValues},
      {HeavyObject::InkAnnotation, true, kMaxObjectValues},
      {HeavyObject::HighlightAnnotation, false, kMaxObjectValues},
  };
  for (const auto& k : kinds) {
    for (const bool past : {false, true}) {
      // The array or dictionary itself counts one; an object stream's entries one each beside
      // their values.
      const uint64_t values = past ? k.values + 64 : k.values - 64;
      const std::string pdf = MakeHeavyObjectPdf(k.kind, values, k.packed);
      QPDF qpdf;
      qpdf.setSuppressWarnings(true);
      qpdf.processMemoryFile("heavy", pdf.data(), pdf.size());
      const std::vector<QPDFObjGen> heavy = FindHeavyObjects(qpdf, ByteVector(pdf.begin(), pdf.end()));
      SCOPED_TRACE(static_cast<int>(k.kind) * 10 + (k.packed ? 1 : 0) + (past ? 100 : 0));
      if (!past) {
        EXPECT_TRUE(heavy.empty());
      } else if (k.kind == HeavyObject::ObjectStreamEntries) {
        EXPECT_EQ(heavy, std::vector<QPDFObjGen>{QPDFObjGen(7, 0)}) << "the stream, and every object in it";
      } else {
        EXPECT_EQ(heavy, std::vector<QPDFObjGen>{QPDFObjGen(4, 0)});
      }
    }
  }
}

// Large objects each within the bound count together: of eight just within it, on one page's
// annotations, under the catalog or as the /Annots of eight pages, seven are made null and one
// stays; three that fit together, and forty each below what counts as large, stay as they are.
// A page's annotations add up however small each is: of 600 highlights of 31,989 values, 65 fit
// and the rest are made null; 65 of them, just under the bound, stay whole, and one more is too
// many.
TEST(FindHeavyObjects, LargeObjectsAddUpAgainstTheBound) {
  const struct {
    SpreadObjects kind;
    int pieces;
    uint64_t each;
    size_t nulled;
  } cases[] = {
      {SpreadObjects::Highlights, 8, kMaxObjectValues - 4096, 7},
      {SpreadObjects::Inks, 8, kMaxObjectValues - 4096, 7},
      {SpreadObjects::CatalogArrays, 8, kMaxObjectValues - 4096, 7},
      {SpreadObjects::PagesOfAnnots, 8, kMaxObjectValues - 4096, 7},
      {SpreadObjects::Highlights, 3, kMaxObjectValues / 3 - 4096, 0},
      {SpreadObjects::PagesOfAnnots, 40, kLargeObjectValues - 64, 0},
      {SpreadObjects::Highlights, 600, 32000, 535},
      {SpreadObjects::Highlights, 65, 32000, 0},
      {SpreadObjects::Highlights, 66, 32000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << ": " << c.pieces << " of " << c.each);
    const std::string pdf = MakeSpreadObjectsPdf(c.kind, c.pieces, c.each);
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    qpdf.processMemoryFile("spread", pdf.data(), pdf.size());
    EXPECT_EQ(FindHeavyObjects(qpdf, ByteVector(pdf.begin(), pdf.end())).size(), c.nulled);
  }
}

// The copy every reader reads has the heavy objects null, for qpdf and PDFium alike, and the rest
// as it was: the update is of the kind the file's last section is.
TEST_F(ObjectWeightsTest, TheCopyReadsTheObjectsAsNullAndTheRestAsItWas) {
  for (const bool packed : {false, true}) {
    const std::string pdf = MakeHeavyObjectPdf(HeavyObject::PageAnnots, 300, packed);
    const ByteVector bytes(pdf.begin(), pdf.end());
    QPDF original;
    original.setSuppressWarnings(true);
    original.processMemoryFile("heavy", pdf.data(), pdf.size());
    ByteVector copy;
    ASSERT_TRUE(WithObjectsNulled(bytes, original, {QPDFObjGen(4, 0)}, copy));
    QPDF read;
    read.processMemoryFile("copy", reinterpret_cast<const char*>(copy.data()), copy.size());
    EXPECT_FALSE(read.anyWarnings()) << "no repair: the update reads as written";
    EXPECT_TRUE(read.getObject(4, 0).isNull());
    EXPECT_EQ(read.getAllPages().size(), 1u);
    QPDFObjectHandle page = read.getAllPages().at(0);
    EXPECT_TRUE(page.getKey("/Contents").isStream());
    const int annots = OnWorker<int>([&] {
      FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(copy.data(), copy.size(), nullptr);
      FPDF_PAGE page = doc ? gPdf.FPDF_LoadPage(doc, 0) : nullptr;
      const int count = page ? gPdf.FPDFPage_GetAnnotCount(page) + 1000 * gPdf.FPDFPage_CountObjects(page) : -1;
      if (page) gPdf.FPDF_ClosePage(page);
      if (doc) gPdf.FPDF_CloseDocument(doc);
      return count;
    });
    EXPECT_EQ(annots, 1000) << "no annotations, the page's text object drawn (packed: " << packed << ")";
  }
}

// Opening: the file opens, its page draws without the object, the user is told; a file of objects
// just within the bound opens with no notice.
TEST_F(ObjectWeightsTest, AHeavyObjectIsLeftOutOfTheOpenWithANotice) {
  const struct {
    const wchar_t* name;
    HeavyObject kind;
    bool packed;
    uint64_t values;
    bool notice;
  } files[] = {
      {L"annots-packed", HeavyObject::PageAnnots, true, kMaxObjectValues + 64, true},
      {L"annots-plain", HeavyObject::PageAnnots, false, kMaxObjectValues + 64, true},
      {L"dests", HeavyObject::CatalogDictionary, true, kMaxObjectValues + 64, true},
      {L"entries", HeavyObject::ObjectStreamEntries, true, kMaxObjectValues + 64, true},
      {L"dests-within", HeavyObject::CatalogDictionary, true, kMaxObjectValues - 64, false},
      {L"ink", HeavyObject::InkAnnotation, true, kMaxObjectValues + 64, true},
      {L"ink-within", HeavyObject::InkAnnotation, true, kMaxObjectValues - 64, false},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(Narrow(f.name));
    const std::wstring path =
        WriteFixture(folder_, std::wstring(f.name) + L".pdf", MakeHeavyObjectPdf(f.kind, f.values, f.packed));
    auto result = OpenPaths({path});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    EXPECT_EQ(result->sources[0].pageCount, 1);
    if (f.notice)
      EXPECT_EQ(result->notices, std::vector<std::wstring>{MessageObjectsLeftOut(f.name)});
    else
      EXPECT_TRUE(result->notices.empty());
    const int drawn = OnWorker<int>([&] {
      WorkerDoc doc;
      if (!LoadDocument(doc, path, std::nullopt).empty()) return -1;
      FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, 0);
      const int objects = page ? gPdf.FPDFPage_CountObjects(page) : -1;
      if (page) gPdf.FPDF_ClosePage(page);
      DestroyWorkerDoc(doc);
      return objects;
    });
    EXPECT_EQ(drawn, 1) << "the page's text";
  }
}

// Opening with the first page first takes the same way: nothing reads the object before it is
// made null, and the look answers at once.
TEST(FindOversizedStreams, AHeavyObjectIsSetAsideBeforeTheFirstPageIsLooked) {
  const std::string pdf = MakeHeavyObjectPdf(HeavyObject::PageAnnots, kMaxObjectValues + 64, true);
  std::shared_ptr<LaterStreamCheck> later;
  bool openable = false;
  const OversizedStreams found = FindOversizedStreams(Bytes(pdf), "", true, &later, [&] { openable = true; });
  EXPECT_FALSE(later);
  EXPECT_FALSE(openable) << "PDFium would read the file as it is";
  EXPECT_FALSE(found.bomb);
  EXPECT_EQ(found.nulledObjects, 1u);
  ASSERT_TRUE(found.readCopy);
  EXPECT_GT(found.readCopy->size(), pdf.size());
  EXPECT_EQ(std::memcmp(found.readCopy->data(), pdf.data(), pdf.size()), 0) << "the file itself unchanged";
}

}  // namespace
