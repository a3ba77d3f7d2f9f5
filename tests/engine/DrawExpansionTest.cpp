// The count of what a page leads PDFium to draw: pages whose forms, patterns or Type 3 glyphs draw
// themselves or fan out past the bound have the streams that carry it blanked; honest nesting, and a
// chain just under the bound, are left as they are and keep the quick start.
#include "engine/guards/DrawExpansion.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <chrono>
#include <set>

#include "engine/guards/StreamBoundScan.h"
#include "engine/guards/StreamLimits.h"
#include "support/ExpandingPdfs.h"
#include "support/HostileFiles.h"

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

TEST(DrawExpansion, ContentCallsReadOperatorsAsTheParserDoes) {
  const std::vector<ContentCall> calls =
      ContentCalls("q /F#31 12 Tf (a\\)b) Tj [(ab) 3 <616263>] TJ Q /X Do /X Do % /Y Do\n"
                   "(/Y Do) Tj /Pattern cs /P scn 0 0 1 1 re f f 0 g BI /W 1 /H 1 ID  Do EI /Z Do");
  std::vector<std::pair<ContentCall::Kind, std::string>> kinds;
  for (const ContentCall& c : calls) kinds.emplace_back(c.kind, c.name + "x" + std::to_string(c.count));
  const std::vector<std::pair<ContentCall::Kind, std::string>> want = {
      {ContentCall::kSave, "x1"},        {ContentCall::kFont, "/F1x1"},      {ContentCall::kGlyphs, "x8"},
      {ContentCall::kRestore, "x1"},     {ContentCall::kDraw, "/Xx2"},       {ContentCall::kGlyphs, "x5"},
      {ContentCall::kFillPlain, "x1"},   {ContentCall::kFillPattern, "/Px1"}, {ContentCall::kPaint, "x2"},
      {ContentCall::kFillPlain, "x1"},   {ContentCall::kDraw, "x1"},          {ContentCall::kDraw, "/Zx1"},
  };
  EXPECT_EQ(kinds, want);
}

// The quick reading finds every draw the parser reads, under the same names, and counts a "Do" in
// a string, a comment or a picture's data as a draw too (more, never fewer).
TEST(DrawExpansion, DrawCallsFindEveryDrawTheParserReads) {
  const std::string content =
      "q /F#31 12 Tf (a\\)b) Tj Q /X Do /X Do % /Y Do\n(/Y Do) Tj 0 0 1 1 re f BI /W 1 /H 1 ID  Do EI /Z Do\n"
      "/ADo /Z Dot /W#20 Do";
  std::vector<std::string> drawn;
  for (const ContentCall& c : DrawCalls(content)) drawn.push_back(c.name + "x" + std::to_string(c.count));
  EXPECT_EQ(drawn, (std::vector<std::string>{"/Xx2", "/Yx2", "x1", "/Zx1", "x1"}));
  std::set<std::string> names;
  for (const ContentCall& c : DrawCalls(content)) names.insert(c.name);
  for (const ContentCall& c : ContentCalls(content)) {
    if (c.kind == ContentCall::kDraw) {
      EXPECT_TRUE(names.count(c.name) || names.count("")) << c.name;
    }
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

}  // namespace
