// The count of what a page leads PDFium to draw: pages whose forms, patterns or Type 3 glyphs draw
// themselves or fan out past the bound have the streams that carry it blanked; honest nesting, and a
// chain just under the bound, are left as they are and keep the quick start.
#include "engine/guards/DrawExpansion.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>

#include "engine/PdfiumApi.h"
#include "engine/guards/StreamBoundScan.h"
#include "engine/OpenThreads.h"
#include "support/ExpandingPdfs.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/OperatorPdfs.h"

namespace {

SharedBytes Bytes(const std::string& s) { return std::make_shared<const ByteVector>(s.begin(), s.end()); }

// The object numbers of the streams the walk would blank.
std::set<int> BlankedObjects(const std::string& bytes, ExpandingStreams* out = nullptr) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("test", bytes.data(), bytes.size());
  ExpandingStreams found = FindExpandingStreams(pdf, kMaxPageContentBytes);
  std::set<int> numbers;
  for (QPDFObjectHandle& s : found.streams) numbers.insert(s.getObjectID());
  if (out) *out = found;
  return numbers;
}

TEST(DrawExpansion, StreamsThatExpandWithoutBoundAreLeftOutAndThePageDrawsTheRest) {
  // MakeExpandingPdf numbers its own objects from 7 (the fonts of a Type 3 chain, then their glyphs).
  struct Case {
    const char* name;
    std::string pdf;
    std::set<int> blanked;
  } cases[] = {
      {"a form drawing itself", MakeExpandingPdf(Expanding::SelfForm), {7}},
      {"two forms drawing each other: the one that closes the loop", MakeExpandingPdf(Expanding::MutualForms), {8}},
      // 2^30 draws: the first form from the end whose own draws pass the bound (2^18 draws of about
      // 440 bytes each) is the 13th.
      {"a chain of 30 forms each drawing the next twice", MakeExpandingPdf(Expanding::FormChain, 30, 2), {7 + 12}},
      {"a chain of 18 forms: 262,143 draws", MakeExpandingPdf(Expanding::FormChain, 18, 2), {7}},
      {"a pattern whose cell paints with itself", MakeExpandingPdf(Expanding::SelfPattern), {7}},
      // 12 fonts, 8^12 glyphs: the glyph 7 fonts from the end (8^6 draws below it) is left out.
      {"Type 3 fonts each showing the next 8 times", MakeExpandingPdf(Expanding::Type3Chain, 12, 8), {7 + 12 + 5}},
      // Honest: a chain just under the bound (2^17 - 1 draws) and ordinary nesting.
      {"a chain of 17 forms: 131,071 draws", MakeExpandingPdf(Expanding::FormChain, 17, 2), {}},
      {"Type 3 fonts 6 deep, 8 glyphs each", MakeExpandingPdf(Expanding::Type3Chain, 6, 8), {}},
      {"pages of nested forms", MakeNestedFormsPdf(20, 4), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpandingStreams found;
    EXPECT_EQ(BlankedObjects(c.pdf, &found), c.blanked);
    // Page 1 draws what is left; page 2 draws none of it.
    EXPECT_TRUE(found.pages.empty());
    EXPECT_EQ(found.partPages, c.blanked.empty() ? std::vector<int32_t>{} : std::vector<int32_t>{0});
    // The look before PDFium reads the file finds the same, its data blanked in the copy PDFium
    // reads; the scan of the bytes never skips it for such a file.
    const OversizedStreams oversized = FindOversizedStreams(Bytes(c.pdf), "");
    EXPECT_EQ(oversized.ranges.size(), c.blanked.size());
    EXPECT_EQ(oversized.partPages, found.partPages);
    EXPECT_TRUE(oversized.pages.empty());
    EXPECT_FALSE(ScanStreams(reinterpret_cast<const unsigned char*>(c.pdf.data()), c.pdf.size(),
                             kMaxPageContentBytes, kMaxMetadataBytes)
                     .noNestedDrawing);
  }
}

// Opening need not wait for the whole file: when the first page draws within the bounds, nothing is
// blanked at once and the look at the rest of the file, running beside, finds what the whole look
// finds at once. A hostile first page, or an object stream bomb, is found before anything is read.
TEST(DrawExpansion, TheFirstPageIsLookedAtFirstAndTheRestBeside) {
  const struct {
    const char* name;
    std::string pdf;
  } hostile[] = {
      {"a form drawing itself", MakeExpandingPdf(Expanding::SelfForm)},
      {"a chain of 30 forms each drawing the next twice", MakeExpandingPdf(Expanding::FormChain, 30, 2)},
      {"a pattern whose cell paints with itself", MakeExpandingPdf(Expanding::SelfPattern)},
      {"Type 3 fonts each showing the next 8 times", MakeExpandingPdf(Expanding::Type3Chain, 12, 8)},
  };
  for (const auto& c : hostile) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<LaterStreamCheck> later;
    const OversizedStreams first = FindOversizedStreams(Bytes(c.pdf), "", false, &later);
    EXPECT_FALSE(later) << "the first page is the hostile one";
    EXPECT_EQ(first.partPages, std::vector<int32_t>{0});
    EXPECT_FALSE(first.ranges.empty());

    const std::string last = WithFirstPageLast(c.pdf);
    const OversizedStreams atOnce = FindOversizedStreams(Bytes(last), "");
    const OversizedStreams quick = FindOversizedStreams(Bytes(last), "", false, &later);
    ASSERT_TRUE(later);
    EXPECT_TRUE(quick.ranges.empty());
    EXPECT_TRUE(quick.partPages.empty());
    const OversizedStreams rest = AwaitLaterStreamCheck(*later);
    EXPECT_EQ(rest.ranges, atOnce.ranges);
    EXPECT_EQ(rest.partPages, std::vector<int32_t>{1});
    EXPECT_EQ(rest.pages, atOnce.pages);
  }
  std::shared_ptr<LaterStreamCheck> later;
  EXPECT_TRUE(FindOversizedStreams(Bytes(MakeObjectStreamBombPdf(kMaxPackedStream + (1u << 20), false)), "", false, &later).bomb);
  EXPECT_FALSE(later);
  // An honest file of nested forms is all looked at beside its first page.
  const std::string honest = MakeNestedFormsPdf(200, 4);
  EXPECT_TRUE(FindOversizedStreams(Bytes(honest), "", false, &later).ranges.empty());
  ASSERT_TRUE(later);
  EXPECT_TRUE(AwaitLaterStreamCheck(*later).ranges.empty());
}

// The first page looked at before the rest is the one readers take, however the page tree's node
// is written: a node read from its own bytes gives the same first kid as qpdf's reading.
TEST(DrawExpansion, TheFirstPageLookedAtIsTheOneReadersTake) {
  const std::string selfForm = MakeExpandingPdf(Expanding::SelfForm);  // page 3 draws itself, page 4 is honest
  const struct {
    const char* name;
    const char* node;
    bool wholeFirst;  // the self-drawing page is the first readers take, or no page is plainly first
  } cases[] = {
      {"as written", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", true},
      {"the honest page first", "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>", false},
      {"a comment inside", "<< /Type /Pages % kids follow\n/Kids [4 0 R 3 0 R] /Count 2 >>", false},
      // A key written twice is a repair to qpdf: the file is looked at whole first, whichever kid
      // the node's first /Kids names.
      {"/Kids twice", "<< /Type /Pages /Kids [4 0 R] /Kids [3 0 R 4 0 R] /Count 2 >>", true},
      {"/Type twice", "<< /Type /Page /Kids [4 0 R 3 0 R] /Type /Pages /Count 2 >>", true},
      {"a first kid of another generation", "<< /Type /Pages /Kids [4 1 R 3 0 R] /Count 2 >>", true},
      {"a first kid written in place", "<< /Type /Pages /Kids [<< /Type /Page >> 3 0 R] /Count 2 >>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = WithPageTreeNode(selfForm, c.node);
    std::shared_ptr<LaterStreamCheck> later;
    const OversizedStreams first = FindOversizedStreams(Bytes(pdf), "", false, &later);
    // A page that is not plainly the first is looked at with the whole file before anything shows.
    EXPECT_EQ(later == nullptr, c.wholeFirst);
    if (later) {
      EXPECT_TRUE(first.ranges.empty());
      EXPECT_FALSE(AwaitLaterStreamCheck(*later).ranges.empty()) << "the rest of the file still finds the form";
    }
  }
}

// A page whose own content draws a form past the bound (each draw reads the form again) is blanked
// itself when no stream inside it is past the bound on its own.
TEST(DrawExpansion, APageThatDrawsAFormTooOftenIsShownBlank) {
  std::string pdf = MakeExpandingPdf(Expanding::FormChain, 1, 1);
  // The page's content "/N Do" once: make it 300,000 times over.
  std::string calls;
  for (int i = 0; i < 300000; ++i) calls += "/N Do\n";
  const std::string many = "0 0 1 rg 72 72 200 200 re f\n" + calls;
  // Rebuilt through the maker's layout: the content is object 5.
  QPDF q;
  q.processMemoryFile("one", pdf.data(), pdf.size());
  q.getObjectByID(5, 0).replaceStreamData(many, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  ExpandingStreams found = FindExpandingStreams(q, kMaxPageContentBytes);
  ASSERT_EQ(found.streams.size(), 1u);
  EXPECT_EQ(found.streams[0].getObjectID(), 5);
  EXPECT_EQ(found.pages, std::vector<int32_t>{0});
  EXPECT_TRUE(found.partPages.empty());
}

// Merging tools give every page its own copy of the resources: pages whose copies are alike share
// what their content was found to cost, and a page whose copy names other objects under the same
// names is worked out on its own. The same content stream (a chain of 18 forms under /N, 262,143
// draws) is drawn by three pages whose /N is a harmless form, then by three whose /N is the chain.
TEST(DrawExpansion, PagesWithTheirOwnCopiesOfResourcesAreToldApartByWhatTheyName) {
  const std::string chain = MakeExpandingPdf(Expanding::FormChain, 18, 2);
  QPDF q;
  q.processMemoryFile("chain", chain.data(), chain.size());
  QPDFPageDocumentHelper pages(q);
  const std::vector<QPDFPageObjectHelper> made = pages.getAllPages();
  QPDFObjectHandle first = made[0].getObjectHandle();
  QPDFObjectHandle heavy = first.getKey("/Resources");
  QPDFObjectHandle harmless = heavy.shallowCopy();
  QPDFObjectHandle xobjects = heavy.getKey("/XObject").shallowCopy();
  QPDFObjectHandle small = q.newStream("0 0 1 1 re f");
  small.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  small.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  small.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 1 1]"));
  for (const std::string& name : xobjects.getKeys()) xobjects.replaceKey(name, small);
  harmless.replaceKey("/XObject", xobjects);
  // Copies as separate objects, and one written inside its page.
  const QPDFObjectHandle copies[] = {q.makeIndirectObject(harmless.shallowCopy()),
                                     q.makeIndirectObject(harmless.shallowCopy()), harmless.shallowCopy(),
                                     q.makeIndirectObject(heavy.shallowCopy()), heavy.shallowCopy(),
                                     q.makeIndirectObject(heavy.shallowCopy())};
  for (const QPDFObjectHandle& resources : copies) {
    QPDFObjectHandle page = first.shallowCopy();
    page.replaceKey("/Resources", resources);
    pages.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
  }
  for (const QPDFPageObjectHelper& page : made) pages.removePage(page);
  ExpandingStreams found = FindExpandingStreams(q, kMaxPageContentBytes);
  EXPECT_FALSE(found.streams.empty());
  EXPECT_TRUE(found.pages.empty());
  EXPECT_EQ(found.partPages, (std::vector<int32_t>{3, 4, 5}));
}

TEST(DrawExpansion, ContentCallsReadOperatorsAsTheParserDoes) {
  const std::vector<ContentCall> calls =
      ContentCalls("q /F#31 12 Tf (a\\)b) Tj [(ab) 3 <616263>] TJ Q /X Do /X Do % /Y Do\n"
                   "(/Y Do) Tj /Pattern cs /P scn 0 0 1 1 re f f 0 g BI /W 1 /H 1 ID  Do EI /Z Do");
  std::vector<std::pair<ContentCall::Kind, std::string>> kinds;
  for (const ContentCall& c : calls)
    if (c.kind != ContentCall::kBuild)  // what PDFium builds, added up apart
      kinds.emplace_back(c.kind, c.name + "x" + std::to_string(c.count));
  // The picture's one byte of data is the space after "ID "; the "Do" before EI is skipped.
  const std::vector<std::pair<ContentCall::Kind, std::string>> want = {
      {ContentCall::kSave, "x1"},        {ContentCall::kFont, "/F1x1"},      {ContentCall::kGlyphs, "x8"},
      {ContentCall::kRestore, "x1"},     {ContentCall::kDraw, "/Xx2"},       {ContentCall::kGlyphs, "x5"},
      {ContentCall::kFillPlain, "x1"},   {ContentCall::kFillPattern, "/Px1"}, {ContentCall::kPaint, "x2"},
      {ContentCall::kFillPlain, "x1"},   {ContentCall::kDraw, "/Zx1"},
  };
  EXPECT_EQ(kinds, want);
}

// Each shape of token PDFium reads in a way of its own, and the draws it makes of it: the name a
// Do takes ("" where it may be any), and how many times.
struct Shape {
  const char* what;
  std::string content;
  std::vector<std::string> draws;  // "/X x2": the name, the count
  bool honest = true;              // a page as real writers make it
};

std::string Deflated(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

std::vector<Shape> Shapes() {
  std::string many = "/X";
  for (int i = 0; i < 16; ++i) many += " " + std::to_string(i);
  return {
      {"plain draws", "/X Do q /Y Do Q /X Do", {"/Xx1", "/Yx1", "/Xx1"}},
      {"an array does not nest: its inner ] ends it", "[[] /X Do /X Do]", {"/Xx2"}, false},
      {"a keyword inside an array is dropped", "[/X Do] /Y Do", {"/Yx1"}, false},
      {"Do as a word of shown text", "BT (Do you need to read question 1?) Tj ET /X Do", {"/Xx1"}},
      {"a string with nested and escaped parentheses", "((a) \\) /Y Do) Tj /X Do", {"/Xx1"}},
      {"a hex string", "<2F59204446> Tj /X Do", {"/Xx1"}},
      {"a comment runs to the end of its line", "% /Y Do\n/X Do %\r/Y Do", {"/Xx1", "/Yx1"}},
      {"a comment between a name and its Do", "/X % /Y\nDo", {"/Xx1"}},
      {"a stray Do takes the empty name", "Q Do /X Do", {"/x1", "/Xx1"}},
      {"a string names what Do draws", "(Y) Do", {"/Yx1"}, false},
      {"an escaped name", "/#58 Do", {"/Xx1"}},
      {"a dictionary that does not read swallows its words", "<< /A /Y Do >> /X Do", {"/Xx1"}, false},
      {"more than 16 operands leave the name in doubt", many + " Do", {"x1"}, false},
      {"a picture's data taken by its size, EI after it",
       "BI /W 10 /H 1 /BPC 8 /CS /G ID 0 EI ((((( EI /X Do", {"/Xx1"}, false},
      {"a mask of one bit a pixel", "BI /W 9 /H 2 /IM true ID \x01\x02\x03\x04 EI /X Do", {"/Xx1"}},
      {"an RGB picture, its data with Do in it", "BI /W 2 /H 1 /BPC 8 /CS /RGB ID /Y Do EI /X Do", {"/Xx1"}},
      {"a picture of hex digits", "BI /W 4 /H 1 /BPC 8 /CS /G /F /AHx ID 2F59 2044 6F> EI /X Do", {"/Xx1"}},
      {"a picture in ASCII85", "BI /W 4 /H 1 /BPC 8 /CS /G /F /A85 ID @:E_W~> EI /X Do", {"/Xx1"}},
      {"a picture run-length encoded", "BI /W 3 /H 1 /BPC 8 /CS /G /F /RL ID \x02(((\x80 EI /X Do", {"/Xx1"}},
      {"a deflated picture", "BI /W 10 /H 1 /BPC 8 /CS /G /F /Fl ID " + Deflated("0 EI ((((((") + " EI /X Do",
       {"/Xx1"}},
      {"BI without ID is no picture", "BI /W 1 Do /X Do", {"/x1", "/Xx1"}, false},
  };
}

TEST(DrawExpansion, TheReaderTakesEachShapeAsPDFiumDoes) {
  for (const Shape& shape : Shapes()) {
    std::vector<std::string> draws;
    for (const ContentCall& c : ContentCalls(shape.content))
      if (c.kind == ContentCall::kDraw) draws.push_back(c.name + "x" + std::to_string(c.count));
    EXPECT_EQ(draws, shape.draws) << shape.what;
  }
  // A picture whose data's end the reader cannot know (a fax): the rest is read from each EI keyword
  // after its data's start, where PDFium may take it up again; past as many of them as are read,
  // every Do after it counts, under the plain name before it.
  std::string manyEnds;
  for (int i = 0; i < 100; ++i) manyEnds += " EI";
  const struct {
    std::string content;
    std::vector<std::string> draws;
  } unknownEnds[] = {
      {"BI /W 9 /H 9 /F /CCF ID \xff\xd8 (( EI /X Do (/Y Do) Tj", {"/Xx1"}},
      {"BI /W 9 /H 9 /F /CCF ID \xff\xd8 (EI /Y Do) EI /X Do", {"/Yx1", "/Xx1", "/Xx1"}},
      {"BI /W 9 /H 9 /F /CCF ID \xff\xd8" + manyEnds + " /X Do (/Y Do) Tj", {"/Xx1", "/Yx1"}},
      // Fewer ends, but each reading the content again nearly whole.
      {"BI /W 9 /H 9 /F /CCF ID \xff\xd8" + manyEnds.substr(0, 30) + " /X Do (/Y Do) Tj", {"/Xx1", "/Yx1"}},
  };
  for (const auto& u : unknownEnds) {
    bool certain = true;
    std::vector<std::string> draws;
    for (const ContentCall& c : ContentCalls(u.content, {}, &certain))
      if (c.kind == ContentCall::kDraw) draws.push_back(c.name + "x" + std::to_string(c.count));
    EXPECT_FALSE(certain);
    EXPECT_EQ(draws, u.draws) << u.content;
  }
}

// The forms PDFium builds for the first page, counted through its own interface: every form
// object of the page and of the forms in it, at every depth. -1 when it cannot load the page.
int PdfiumFormObjects(const std::string& pdf) {
  constexpr int kFormObject = 5;
  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  if (!doc) return -1;
  int forms = -1;
  if (FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, 0)) {
    forms = 0;
    std::function<void(FPDF_PAGEOBJECT)> visit = [&](FPDF_PAGEOBJECT object) {
      if (!object || gPdf.FPDFPageObj_GetType(object) != kFormObject) return;
      ++forms;
      const int n = gPdf.FPDFFormObj_CountObjects(object);
      for (int i = 0; i < n; ++i) visit(gPdf.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i)));
    };
    const int n = gPdf.FPDFPage_CountObjects(page);
    for (int i = 0; i < n; ++i) visit(gPdf.FPDFPage_GetObject(page, i));
    gPdf.FPDF_ClosePage(page);
  }
  gPdf.FPDF_CloseDocument(doc);
  return forms;
}

uint64_t PredictedForms(const std::string& pdf) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.processMemoryFile("predicted", pdf.data(), pdf.size());
  return PredictedFormDraws(q.getAllPages().at(0), 1u << 20);
}

class DrawExpansionAgainstPdfium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::wstring error;
    ASSERT_TRUE(LoadPdfium(error));
  }
};

// The reader's count of the forms a page draws, against what PDFium really built from pages made
// of every shape above and every pair of them, and from small chains written in each way: never
// fewer, and for content as real writers make it, the same.
TEST_F(DrawExpansionAgainstPdfium, ThePredictionIsNeverBelowWhatPdfiumBuilds) {
  const std::vector<Shape> shapes = Shapes();
  std::vector<Shape> pages = shapes;
  for (const Shape& a : shapes)
    for (const Shape& b : shapes)
      pages.push_back({"", a.content + "\n" + b.content, {}, a.honest && b.honest});
  size_t compared = 0;
  for (const Shape& page : pages) {
    const std::string pdf = MakeContentPdf(page.content);
    const int built = PdfiumFormObjects(pdf);
    ASSERT_GE(built, 0) << page.content;
    const uint64_t predicted = PredictedForms(pdf);
    EXPECT_GE(predicted, static_cast<uint64_t>(built)) << page.content;
    if (page.honest) {
      EXPECT_EQ(predicted, static_cast<uint64_t>(built)) << page.content;
    }
    ++compared;
  }
  for (ChainWriting writing : {ChainWriting::Plain, ChainWriting::NestedArray, ChainWriting::InlinePicture,
                               ChainWriting::PageNames, ChainWriting::SubtypeByReference}) {
    const std::string pdf = MakeChainPdf(writing, 4);
    EXPECT_EQ(PdfiumFormObjects(pdf), 15) << static_cast<int>(writing);
    EXPECT_EQ(PredictedForms(pdf), 15u) << static_cast<int>(writing);
  }
  std::printf("%zu pages compared with PDFium\n", compared);
}

int PdfiumPageObjects(const std::string& pdf);
uint64_t PredictedObjects(const std::string& pdf);

// Inline pictures under every filter, with " EI (((((" inside their data (a reader that ends the
// data at the first EI then reads a string that swallows the draws after it) and right after it
// (PDFium itself reads that string), and honest ones: the reader's count of the forms the page
// draws and of the page objects it builds is never below PDFium's, and where it knows the
// picture's end for sure, the forms are the same.
TEST_F(DrawExpansionAgainstPdfium, FilteredInlinePicturesAreReadWherePdfiumEndsThem) {
  auto stored = [](const std::string& data) {  // deflated in one stored block: the bytes as they are
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 0);
    out.resize(size);
    return out;
  };
  const std::string jpeg = MakeTestJpeg(8, 8, 1, 7);
  const std::string commented = jpeg.substr(0, 2) + std::string("\xff\xfe\x00\x0b EI (((((", 13) + jpeg.substr(2);
  const std::string progressive = MakeProgressiveJpeg(8, 8, 1);
  const std::string colour = MakeTestJpeg(67, 45, 3, 4);
  std::string varied;  // enough strings for the codes to grow to 12 bits and the table to fill
  for (uint32_t i = 0, x = 1; i < 16000; ++i, x = x * 1103515245u + 12345u)
    varied += static_cast<char>('a' + (x >> 16) % 23);
  varied = LzwEncoded(varied);
  const std::string grey = "/W 10 /H 1 /BPC 8 /CS /G";
  const struct {
    const char* what;
    std::string dictionary, data;
    bool certain;  // the reader knows where the data ends
  } pictures[] = {
      {"no filter", grey, "0 EI (((((", true},
      {"hex digits", "/W 3 /H 1 /BPC 8 /CS /G /F /AHx", "30 EI ((((( 31>", true},
      {"ASCII85", grey + " /F /A85", "0 EI (((((~>", true},
      {"run length", grey + " /F /RL",
       std::string("\x09"
                   "0 EI ((((("
                   "\x80"),
       true},
      {"deflated", grey + " /F /Fl", stored("0 EI ((((("), true},
      {"deflated, named in an array", grey + " /F [/Fl]", stored("0 EI ((((("), true},
      {"LZW", grey + " /F /LZW", LzwEncoded("0 EI ((((("), true},
      {"LZW, EI after its end mark", grey + " /F /LZW", LzwEncoded("0123456789") + " EI /X Do (((((", true},
      {"LZW with early change 0", grey + " /F /LZW /DP << /EarlyChange 0 >>", LzwEncoded("0 EI ((((("), true},
      {"LZW named in an array", grey + " /F [/LZW]", LzwEncoded("0 EI ((((("), true},
      {"LZW, broken", grey + " /F /LZW", std::string("\x80\x40 EI (((((", 12), true},
      {"LZW of codes of every width", grey + " /F /LZW", varied, true},
      {"LZW without its end mark", grey + " /F /LZW", varied.substr(0, varied.size() - 2) + " EI /X Do (((((", true},
      {"CCITT fax", "/W 8 /H 1 /IM true /F /CCF /DP << /K -1 /Columns 8 >>", std::string("\x80\x08\x00\x80", 4), false},
      {"CCITT fax, EI inside", "/W 8 /H 1 /IM true /F /CCF /DP << /K -1 /Columns 8 >>",
       std::string("\x00 EI (((((\x00\x10\x01", 13), false},
      {"JPEG", "/W 8 /H 8 /BPC 8 /CS /G /F /DCT", jpeg, true},
      {"JPEG, EI in a comment", "/W 8 /H 8 /BPC 8 /CS /G /F /DCT", commented, true},
      {"JPEG, EI after its rows", "/W 8 /H 8 /BPC 8 /CS /G /F /DCT",
       jpeg.substr(0, jpeg.size() - 2) + std::string(16, ' ') + " EI /X Do \xff\xd9 (((((", true},
      {"JPEG, EI right after its rows", "/W 8 /H 8 /BPC 8 /CS /G /F /DCT",
       jpeg.substr(0, jpeg.size() - 2) + " EI /X Do \xff\xd9 (((((", true},
      {"colour JPEG of odd size", "/W 67 /H 45 /BPC 8 /CS /RGB /F /DCT", colour, true},
      {"colour JPEG of odd size, EI right after its rows", "/W 67 /H 45 /BPC 8 /CS /RGB /F /DCT",
       colour.substr(0, colour.size() - 2) + "EI /X Do \xff\xd9 (((((", true},
      {"JPEG after other bytes", "/W 8 /H 8 /BPC 8 /CS /G /F /DCT", "abc EI ((((( " + jpeg, true},
      {"JPEG narrower than the picture", "/W 9 /H 8 /BPC 8 /CS /G /F /DCT", jpeg, true},
      {"progressive JPEG", "/W 8 /H 8 /BPC 8 /CS /G /F /DCT", progressive, true},
      {"JPEG, not one", "/W 8 /H 8 /BPC 8 /CS /G /F /DCT", "0 EI (((((", true},
  };
  for (const auto& p : pictures) {
    const std::string picture = "BI " + p.dictionary + " ID " + p.data;
    // Each page's content ends in a line break: PDFium writes a JPEG's end mark over the content's
    // last two bytes when it decodes a JPEG picture, which the reader does not follow.
    for (const std::string& content : {picture + " EI /X Do /X Do\n\n", picture + " EI ((((( EI /X Do /X Do\n\n"}) {
      SCOPED_TRACE(testing::Message() << p.what << ": " << content);
      const std::string pdf = MakeContentPdf(content);
      const int built = PdfiumFormObjects(pdf);
      ASSERT_GE(built, 0);
      bool certain = false;
      ContentCalls(content, {}, &certain);
      EXPECT_EQ(certain, p.certain);
      const uint64_t predicted = PredictedForms(pdf);
      EXPECT_GE(predicted, static_cast<uint64_t>(built));
      if (p.certain) {
        EXPECT_EQ(predicted, static_cast<uint64_t>(built));
      }
      EXPECT_GE(PredictedObjects(pdf), static_cast<uint64_t>(PdfiumPageObjects(pdf)));
      std::printf("%s%s: PDFium %d, predicted %llu\n", p.what,
                  content.find("EI ((((( EI /X") == std::string::npos ? "" : " +(((", built,
                  static_cast<unsigned long long>(predicted));
    }
  }
}

// Content after an inline picture whose end the reader cannot know (a fax) is read from every
// place PDFium may take up its reading again: each EI keyword after the data, the costliest reading
// counted; after a JPEG or LZW picture it is read from where their decoders stop. A page of honest
// text after such a picture (its lines asking "Do you ...") draws; one whose draws hide behind an
// EI inside the picture's data, where PDFium reads past the data, is still caught. The bound is
// scaled down to 4 MB so that the pages stay small.
TEST(DrawExpansion, ContentAfterAPictureOfUnknownEndIsReadWherePdfiumMayTakeItUp) {
  constexpr uint64_t kLimit = 4u << 20;
  const std::string jpeg = MakeTestJpeg(8, 8, 1, 7);
  const std::string commented = jpeg.substr(0, 2) + std::string("\xff\xfe\x00\x0b EI (((((", 13) + jpeg.substr(2);
  auto picture = [](const std::string& filter, const std::string& data) {
    return "BI /W 8 /H 8 /BPC 8 /CS /G /F " + filter + " ID " + data + " EI\n";
  };
  const std::string fax =
      "BI /W 8 /H 1 /IM true /F /CCF /DP << /K -1 /Columns 8 >> ID " + std::string("\x80\x08\x00\x80", 4) + " EI\n";
  const std::string faxWithEi = "BI /W 8 /H 1 /IM true /F /CCF /DP << /K -1 /Columns 8 >> ID " +
                                std::string("\x00 EI (((((\x00\x10\x01", 13) + " EI\n";
  std::string text, draws;
  for (int i = 0; i < 8000; ++i)
    text += "BT /F 1 Tf 72 700 Td (Do you need to read question " + std::to_string(i) + "?) Tj ET\n";
  for (int i = 0; i < 10000; ++i) draws += "/X Do\n";
  std::string longText;  // weighing about three quarters of the bound
  for (int i = 0; i < 24000; ++i)
    longText += "BT /F 1 Tf 72 700 Td (Do you need to read question " + std::to_string(i) + "?) Tj ET\n";
  const struct {
    const char* what;
    std::string content;
    bool blank;
    bool certain;  // the picture's end is known
  } cases[] = {
      {"text after a JPEG", picture("/DCT", jpeg) + text + "/X Do", false, true},
      {"text after an LZW picture", picture("/LZW", LzwEncoded(std::string(64, 'a'))) + text + "/X Do", false, true},
      {"long text after a JPEG and EI twice more", picture("/DCT", jpeg) + "EI EI\n" + longText, false, true},
      {"draws after a JPEG", picture("/DCT", jpeg) + draws, true, true},
      {"draws behind an EI inside a JPEG", picture("/DCT", commented) + draws, true, true},
      {"draws after two JPEGs", picture("/DCT", jpeg) + picture("/DCT", commented) + draws, true, true},
      {"text after a fax picture", fax + text + "/X Do", false, false},
      // PDFium takes up its reading after one of the three EI: the costliest reading counts, not
      // all three together.
      {"long text after a fax picture and EI twice more", fax + "EI EI\n" + longText, false, false},
      {"draws after a fax picture", fax + draws, true, false},
      {"draws behind an EI inside a fax picture", faxWithEi + draws, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool certain = !c.certain;
    ContentCalls(c.content, {}, &certain);
    EXPECT_EQ(certain, c.certain);
    const std::string pdf = MakeContentPdf(c.content);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("unknown end", pdf.data(), pdf.size());
    EXPECT_EQ(FindExpandingStreams(q, kLimit).pages, c.blank ? std::vector<int32_t>{0} : std::vector<int32_t>{})
        << c.content.size() / 1024 << " KB of content";
  }
}

// Pages of many inline pictures whose end only their decoder knows (JPEGs, LZW), followed by
// honest text asking "Do you ...": the reader ends each picture's data where PDFium's decoder
// stops, so the text reads for sure and the page draws in full, however many pictures come
// first. Draws PDFium runs after a picture (an EI keyword after the decoder's end and before the
// data seems to end) are still counted. The bound is scaled down to 4 MB so that the pages stay
// small.
TEST(DrawExpansion, PagesOfManyPicturesWhoseEndOnlyTheirDecoderKnowsAreReadToTheEnd) {
  constexpr uint64_t kLimit = 4u << 20;
  const std::string jpeg = MakeTestJpeg(16, 8, 3, 11);
  const std::string lzw = LzwEncoded("a picture of some bytes, a picture of some bytes");
  auto picture = [](const std::string& filter, const std::string& data) {
    return "q 8 0 0 8 72 72 cm BI /W 16 /H 8 /BPC 8 /CS /RGB /F " + filter + " ID " + data + " EI Q\n";
  };
  auto many = [&](const std::string& filter, const std::string& data) {
    std::string pictures;
    for (int i = 0; i < 70; ++i) pictures += picture(filter, data);
    return pictures;
  };
  std::string text, draws;
  for (int i = 0; i < 8000; ++i)
    text += "BT /F 1 Tf 72 700 Td (Do you need to read question " + std::to_string(i) + "?) Tj ET\n";
  for (int i = 0; i < 10000; ++i) draws += "/X Do\n";
  // The end mark left off, and room after the rows for the bytes the decoder reads ahead.
  const std::string jpegScan = jpeg.substr(0, jpeg.size() - 2) + std::string(16, ' ');
  const struct {
    const char* what;
    std::string content;
    bool blank;
  } cases[] = {
      {"text after 70 JPEGs", many("/DCT", jpeg) + text + "/X Do", false},
      {"text after 70 LZW pictures", many("/LZW", lzw) + text + "/X Do", false},
      {"text after 70 JPEGs and 70 LZW pictures, mixed", many("/DCT", jpeg) + many("/LZW", lzw) + text, false},
      {"draws after 70 JPEGs", many("/DCT", jpeg) + draws, true},
      {"draws after 70 LZW pictures", many("/LZW", lzw) + draws, true},
      // The decoder stops where the picture's rows are done; PDFium then takes the first EI.
      {"draws behind an EI after a JPEG's rows",
       many("/DCT", jpeg) + "BI /W 16 /H 8 /BPC 8 /CS /RGB /F /DCT ID " + jpegScan + " EI " + draws + "\xff\xd9 EI\n" +
           text,
       true},
      {"draws behind an EI after LZW's end mark",
       many("/LZW", lzw) + "BI /W 16 /H 8 /BPC 8 /CS /RGB /F /LZW ID " + lzw + " EI " + draws + " EI\n" + text, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool certain = false;
    ContentCalls(c.content, {}, &certain);
    EXPECT_TRUE(certain);
    const std::string pdf = MakeContentPdf(c.content);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("decoder ends", pdf.data(), pdf.size());
    EXPECT_EQ(FindExpandingStreams(q, kLimit).pages, c.blank ? std::vector<int32_t>{0} : std::vector<int32_t>{})
        << c.content.size() / 1024 << " KB of content";
  }
}

// Each JPEG picture is decoded as PDFium decodes it to find where its data ends, within a budget
// for the content: a page of a few large pictures is read to the end for sure; on a page of many
// more, the pictures past the budget are taken as ones whose end is not known.
TEST(DrawExpansion, JpegPicturesAreDecodedToTheirEndsWithinABudget) {
  const std::string jpeg = MakeTestJpeg(1024, 1024, 3, 9);  // three million samples
  for (const auto& [pictures, certain] : {std::pair{3, true}, std::pair{40, false}}) {
    std::string content;
    for (int i = 0; i < pictures; ++i) content += "BI /W 1024 /H 1024 /BPC 8 /CS /RGB /F /DCT ID " + jpeg + " EI\n";
    content += "/X Do\n";
    bool read = !certain;
    ContentCalls(content, {}, &read);
    EXPECT_EQ(read, certain) << pictures << " pictures";
  }
}

// Chains of forms each drawing the next twice, written in each way a reader may miss: the check
// counts every draw PDFium makes, and blanks the first form of a chain of 18 (262,143 draws).
TEST(DrawExpansion, ChainsWrittenAsOnlyPDFiumReadsThemAreCaught) {
  const std::pair<const char*, ChainWriting> writings[] = {
      {"plain", ChainWriting::Plain},
      {"inside a nested array", ChainWriting::NestedArray},
      {"after an inline picture", ChainWriting::InlinePicture},
      {"names from the page's resources", ChainWriting::PageNames},
      {"/Subtype by reference", ChainWriting::SubtypeByReference},
  };
  for (const auto& [what, writing] : writings) {
    SCOPED_TRACE(what);
    const std::string pdf = MakeChainPdf(writing, 18);
    ExpandingStreams found;
    EXPECT_EQ(BlankedObjects(pdf, &found), std::set<int>{6});
    EXPECT_EQ(found.partPages, std::vector<int32_t>{0});
    const OversizedStreams oversized = FindOversizedStreams(Bytes(pdf), "");
    EXPECT_EQ(oversized.ranges.size(), 1u);
    EXPECT_EQ(oversized.partPages, std::vector<int32_t>{0});
    EXPECT_FALSE(ScanStreams(reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size(), kMaxPageContentBytes,
                             kMaxMetadataBytes)
                     .noNestedDrawing);
  }
}

// Pages whose text or comments hold the word "Do" beside a large figure drawn once draw in full,
// with no note.
TEST(DrawExpansion, HonestPagesWithDoInTheirTextDrawInFull) {
  const std::pair<const char*, HonestDrawing> kinds[] = {
      {"questions beside a 5 MB figure", HonestDrawing::DoInText},
      {"comments beside a 5 MB figure", HonestDrawing::DoInComments},
      {"a text page sharing its resources with a 20 MB map", HonestDrawing::SharedMap},
      {"questions and the figure after 70 inline JPEGs", HonestDrawing::AfterJpegs},
      {"questions and the figure after 70 inline LZW pictures", HonestDrawing::AfterLzw},
  };
  for (const auto& [what, kind] : kinds) {
    SCOPED_TRACE(what);
    const std::string pdf = MakeHonestDrawingPdf(kind);
    ExpandingStreams found;
    EXPECT_TRUE(BlankedObjects(pdf, &found).empty());
    EXPECT_TRUE(found.pages.empty());
    EXPECT_TRUE(found.partPages.empty());
    const OversizedStreams oversized = FindOversizedStreams(Bytes(pdf), "");
    EXPECT_TRUE(oversized.ranges.empty());
    EXPECT_TRUE(oversized.pages.empty());
    EXPECT_TRUE(oversized.partPages.empty());
  }
}

// Files without forms, patterns or Type 3 fonts keep the quick start; a file of 2,000 pages of
// nested forms is walked in a bounded time.
TEST(DrawExpansion, HonestFilesStartQuickly) {
  const std::string plain = MakeExpandingPdf(Expanding::FormChain, 1, 0);
  const StreamScan withForm = ScanStreams(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                          kMaxPageContentBytes, kMaxMetadataBytes);
  EXPECT_TRUE(withForm.withinLimits);
  EXPECT_FALSE(withForm.noNestedDrawing);  // it holds a form
  const std::string large = MakeNestedFormsPdf(2000, 4);
  const auto start = std::chrono::steady_clock::now();
  const OversizedStreams found = FindOversizedStreams(Bytes(large), "");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("2,000 pages of 4 nested forms each (%zu KB): looked at in %.0f ms\n", large.size() / 1024, ms);
  EXPECT_TRUE(found.ranges.empty());
  EXPECT_TRUE(found.partPages.empty());
  QPDF pdf;
  pdf.processMemoryFile("large", large.data(), large.size());
  pdf.getAllPages();
  const auto walkStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(FindExpandingStreams(pdf, kMaxPageContentBytes).streams.empty());
  std::printf("the walk alone: %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - walkStart).count());
}

// Every kind of cheap operator, with how many of it a page holds.
struct CheapKind {
  const char* what;
  CheapOperator kind;
  size_t honest = 0;  // as many as an honest page holds at the most (0: a tenth of those past the bound)
};
const CheapKind kCheapKinds[] = {
    {"pictures drawn", CheapOperator::PictureDraw},
    // A shading weighs by the time it takes to paint, marked content by its depth.
    {"shadings painted", CheapOperator::Shading, 2000},
    {"text shown with '", CheapOperator::NextLineText},
    {"text shown with Tj", CheapOperator::ShownText},
    {"rectangles of one path", CheapOperator::Rectangles},
    {"rectangles filled", CheapOperator::FilledRectangles},
    {"line segments of one path", CheapOperator::LineSegments},
    {"clips", CheapOperator::Clips},
    {"graphics states saved", CheapOperator::Saves},
    {"inline pictures", CheapOperator::InlinePictures},
    {"marked content begun", CheapOperator::MarkedContent, 1000},
    {"kerned text", CheapOperator::KernedText},
};

// A page of one cheap operator over and over, its content within the bound in bytes (nine tenths
// of it) but building far more in PDFium, is left out as a page of too much content is; the same
// page with a tenth as many (or as many as honest pages hold) draws. The bound is scaled down to
// 4 MB so that the pages stay small.
TEST(DrawExpansion, PagesOfManyCheapOperatorsAreWeighedByWhatPdfiumBuilds) {
  constexpr uint64_t kLimit = 4u << 20;
  for (const CheapKind& c : kCheapKinds) {
    SCOPED_TRACE(c.what);
    const size_t count = kLimit * 9 / 10 / CheapOperatorText(c.kind).size();
    for (const size_t n : {count, c.honest ? c.honest : count / 10}) {
      const std::string pdf = MakeCheapOperatorPdf(c.kind, n);
      QPDF q;
      q.setSuppressWarnings(true);
      q.processMemoryFile("cheap", pdf.data(), pdf.size());
      const ExpandingStreams found = FindExpandingStreams(q, kLimit);
      if (n == count) {
        EXPECT_EQ(found.pages, std::vector<int32_t>{0}) << n << " of them";
        EXPECT_EQ(found.streams.size(), 1u);
      } else {
        EXPECT_TRUE(found.pages.empty()) << n << " of them";
        EXPECT_TRUE(found.streams.empty());
      }
    }
  }
  // Text as long as any shown at once, and a page of ordinary drawing, draw.
  for (const std::string& honest : {CheapOperatorContent(CheapOperator::LongText, 100000),
                                    MakeNestedFormsPdf(1, 4)}) {
    const std::string pdf = honest.rfind("%PDF", 0) == 0 ? honest : MakeContentPdf(honest);
    QPDF q;
    q.processMemoryFile("honest", pdf.data(), pdf.size());
    EXPECT_TRUE(FindExpandingStreams(q, kLimit).pages.empty());
  }
}

// At the program's own bound, the look before PDFium reads the file weighs content that the scan
// of the bytes proves within the bound in bytes: 16 MB of "q" is left out (the page drawn blank),
// 2 MB of it is not, and 16 MB of comments build nothing.
TEST(DrawExpansion, TheLookBeforeOpeningWeighsContentPastThePlainSize) {
  const struct {
    const char* what;
    std::string pdf;
    bool blank;
  } cases[] = {
      {"8 million saved states", MakeCheapOperatorPdf(CheapOperator::Saves, 8000000), true},
      {"a million saved states", MakeCheapOperatorPdf(CheapOperator::Saves, 1000000), false},
      {"16 MB of comments", MakeContentPdf(std::string(16u << 20, ' ').replace(0, 1, "%")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StreamScan scan = ScanStreams(reinterpret_cast<const unsigned char*>(c.pdf.data()), c.pdf.size(),
                                        kMaxPageContentBytes, kMaxMetadataBytes);
    EXPECT_TRUE(scan.withinLimits) << "its bytes are within the bound";
    const OversizedStreams found = FindOversizedStreams(Bytes(c.pdf), "");
    EXPECT_EQ(found.pages, c.blank ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    EXPECT_EQ(found.ranges.size(), c.blank ? 1u : 0u);
  }
}

// Marked content begun inside other marked content copies every level it is inside, and a level
// that holds something drawn keeps its copy as long as the page: a page of 20,000 levels one inside
// another, 140 KB of content, takes PDFium past 2 GB; 2,000 levels around 100,000 tagged lines
// about as much. Content that short is looked at before opening wherever it may nest that deep,
// on a page of plain resources (proved by the scan of the bytes) as on one that draws forms (the
// walk): it is left out, the page drawn blank. Pages as deep as the bound holds, and tagged text
// as documents write it, draw.
TEST(DrawExpansion, NestedMarkedContentIsWeighedByItsDepth) {
  const struct {
    const char* what;
    size_t depth, runs;
    bool properties, blank;
  } cases[] = {
      {"20,000 levels one inside another", 20000, 1, false, true},
      {"20,000 levels with property dictionaries", 20000, 1, true, true},
      {"2,000 levels around 100,000 tagged lines", 2000, 100000, false, true},
      {"9,500 levels one inside another", 9500, 1, false, false},
      {"2,000 levels around 20,000 tagged lines", 2000, 20000, true, false},
      {"tagged text three levels deep", 3, 20000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = NestedMarksContent(c.depth, c.runs, c.properties);
    for (const std::string& pdf : {MakeNestedMarksPdf(c.depth, c.runs, c.properties), MakeContentPdf(content)}) {
      const OversizedStreams found = FindOversizedStreams(Bytes(pdf), "");
      EXPECT_EQ(found.pages, c.blank ? std::vector<int32_t>{0} : std::vector<int32_t>{})
          << content.size() / 1024 << " KB of content"
          << (pdf.find("/Subtype /Form") != std::string::npos ? ", forms beside" : "");
    }
  }
}

// The page objects PDFium builds for the first page, counted through its own interface (those
// inside forms not counted); -1 when it cannot load the page.
int PdfiumPageObjects(const std::string& pdf) {
  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  if (!doc) return -1;
  int objects = -1;
  if (FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, 0)) {
    objects = gPdf.FPDFPage_CountObjects(page);
    gPdf.FPDF_ClosePage(page);
  }
  gPdf.FPDF_CloseDocument(doc);
  return objects;
}

uint64_t PredictedObjects(const std::string& pdf) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.processMemoryFile("predicted", pdf.data(), pdf.size());
  return PredictedPageObjects(q.getAllPages().at(0));
}

// The page objects the reader predicts for pages of every shape above, of every cheap operator,
// and of each pair of them, against what PDFium really built: never fewer, and for content as
// real writers make it, the same.
TEST_F(DrawExpansionAgainstPdfium, ThePredictedPageObjectsAreNeverFewerThanPdfiumBuilds) {
  std::vector<Shape> shapes = Shapes();
  // The page's pictures and fonts are others than the cheap operators name: a draw of a name the
  // page lacks builds nothing.
  for (const CheapKind& c : kCheapKinds)
    shapes.push_back({c.what, CheapOperatorContent(c.kind, 3), {},
                      c.kind != CheapOperator::PictureDraw && c.kind != CheapOperator::Shading});
  shapes.push_back({"text shown with \"", "BT /F 1 Tf 0 0 (a) \" (b) Tj ET", {}});
  shapes.push_back({"curves closed and stroked", "0 0 m 1 1 2 2 3 3 c 4 4 5 5 v 6 6 7 7 y h S 0 0 5 5 re b", {}});
  shapes.push_back({"a path ended without paint", "0 0 5 5 re n 1 1 m 2 2 l f", {}});
  std::vector<Shape> pages = shapes;
  for (const Shape& a : shapes)
    for (const Shape& b : shapes) pages.push_back({"", a.content + "\n" + b.content, {}, a.honest && b.honest});
  size_t compared = 0, equal = 0;
  for (const Shape& page : pages) {
    const std::string pdf = MakeContentPdf(page.content);
    const int built = PdfiumPageObjects(pdf);
    ASSERT_GE(built, 0) << page.content;
    const uint64_t predicted = PredictedObjects(pdf);
    EXPECT_GE(predicted, static_cast<uint64_t>(built)) << page.content;
    if (page.honest) {
      EXPECT_LE(predicted, static_cast<uint64_t>(built) + 2) << page.content;
    }
    equal += predicted == static_cast<uint64_t>(built);
    ++compared;
  }
  std::printf("%zu pages compared with PDFium, %zu predicted exactly\n", compared, equal);
}

}  // namespace
