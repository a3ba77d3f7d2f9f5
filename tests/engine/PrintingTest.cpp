// The print sequence and the fit of pages on the printable area.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Printing.h"
#include "support/TestPdfs.h"

namespace {

// Copies are held to the range 1 to 99, so zero and negative requests still print once and 150
// becomes 99. The sequence lists zero-based page indexes, one entry per sheet.
TEST(PrintSequence, CopiesAndCollation) {
  EXPECT_EQ(ClampPrintCopies(0), 1);
  EXPECT_EQ(ClampPrintCopies(-5), 1);
  EXPECT_EQ(ClampPrintCopies(7), 7);
  EXPECT_EQ(ClampPrintCopies(150), 99);

  // The arguments are page count, copies and collation. Collated output repeats the whole run of
  // pages, uncollated output repeats each page before the next; with a single copy the run is
  // simply 0, 1, 2.
  EXPECT_EQ(BuildPrintSequence(3, 2, true), (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(BuildPrintSequence(3, 2, false), (std::vector<int>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(BuildPrintSequence(2, 3, false), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(BuildPrintSequence(3, 1, false), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(BuildPrintSequence(0, 2, true).empty());
}

// The expected numbers pin both scaling and truncation. Letter on 4800 x 6600 is limited by width:
// 4800 / 612 * 792 = 6211.76, cut to 6211, and the leftover 389 is halved to y = 194. A4 landscape
// is turned first, so its 595 side runs across: 6600 / 842 * 595 = 4663.9, cut to 4663, which
// leaves x = 68.
TEST(PrintFit, PagesAreTurnedScaledAndCentred) {
  struct Case {
    int paperW, paperH;
    double pageW, pageH;
    // Width and height are the extents on the paper after any turn, so a turned page has its own
    // sides swapped here.
    PrintPlacement expected;  // rotate, x, y, width, height
  } cases[] = {
      // US Letter on a portrait printable area.
      {4800, 6600, 612, 792, {0, 0, 194, 4800, 6211}},
      // A4 landscape on the same area is turned a quarter clockwise.
      {4800, 6600, 842, 595, {1, 68, 0, 4663, 6600}},
      // Nearly square (under one point apart) is never turned.
      {4800, 6600, 600.5, 600, {0, 0, 902, 4800, 4796}},
      {4800, 6600, 600, 600.5, {0, 0, 898, 4800, 4804}},
      // A portrait page on landscape paper is turned as well.
      {6600, 4800, 612, 792, {1, 194, 0, 6211, 4800}},
      // Same orientation as the paper: no turn, here fit by width.
      {6600, 4800, 842, 595, {0, 0, 68, 6600, 4663}},
  };
  for (const Case& c : cases) {
    PrintPlacement p = FitPageOnPaper(c.paperW, c.paperH, c.pageW, c.pageH);
    // The checks below are shared by all cases, so the trace names the page and paper that failed.
    SCOPED_TRACE(testing::Message() << c.pageW << "x" << c.pageH << " on " << c.paperW << "x" << c.paperH);
    EXPECT_EQ(p.rotate, c.expected.rotate);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

// A printer that records what the print loop asks of it.
struct FakePrinter {
  // Returned by startDoc; 0 stands for a printer that refuses the job.
  int startDocResult = 1;
  int failEndPageAt = -1;  // 0-based sheet whose EndPage fails
  std::vector<std::wstring> calls;
  std::vector<std::pair<float, float>> sheets;  // page size of each rendered sheet
  std::vector<PrintPlacement> placements;
  std::wstring documentName, outputName;

  // The callbacks capture this, so the FakePrinter must outlive the returned device and must not
  // be moved while the device is in use.
  PrintDevice Device() {
    PrintDevice d;
    d.width = 4800;
    d.height = 6600;
    d.startDoc = [this](const std::wstring& name, const std::wstring& output) {
      calls.push_back(L"StartDoc");
      documentName = name;
      outputName = output;
      return startDocResult;
    };
    d.startPage = [this] {
      calls.push_back(L"StartPage");
      return 1;
    };
    d.endPage = [this] {
      calls.push_back(L"EndPage");
      // The current sheet is derived from the sheets rendered so far, so renderPage has to run
      // before endPage. With failEndPageAt = 1, the second sheet gives 2 - 1 = 1 and its EndPage
      // returns 0.
      return static_cast<int>(sheets.size()) - 1 == failEndPageAt ? 0 : 1;
    };
    d.endDoc = [this] {
      calls.push_back(L"EndDoc");
      return 1;
    };
    d.abortDoc = [this] {
      calls.push_back(L"AbortDoc");
      return 1;
    };
    d.renderPage = [this](FPDF_PAGE page, const PrintPlacement& at) {
      // Nothing is drawn. The page's own size, taken before any turn, is enough to tell which page
      // landed on which sheet.
      sheets.emplace_back(gPdf.FPDF_GetPageWidthF(page), gPdf.FPDF_GetPageHeightF(page));
      placements.push_back(at);
    };
    return d;
  }
  int Count(const wchar_t* call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

class PrintLoop : public ::testing::Test {
 protected:
  // Runs once before the suite's tests, because the fixture and renderPage call PDFium through
  // gPdf.
  static void SetUpTestSuite() {
    std::wstring error;
    ASSERT_TRUE(LoadPdfium(error));
  }
  // PDFium reads from the caller's buffer for as long as the document is open, so the bytes are
  // kept in the fixture. An earlier document must be closed before Open is called again, since the
  // assignment replaces its buffer. The result is null if loading fails.
  FPDF_DOCUMENT Open(const std::string& bytes) {
    bytes_ = bytes;
    doc_ = gPdf.FPDF_LoadMemDocument64(bytes_.data(), bytes_.size(), nullptr);
    return doc_;
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the document is closed while bytes_ still exists.
    if (doc_) gPdf.FPDF_CloseDocument(doc_);
  }
  std::string bytes_;
  FPDF_DOCUMENT doc_ = nullptr;
};

// A hand-written PDF whose page tree claims `count` pages but holds `kids` of them; PDFium
// rebuilds the missing cross-reference table.
std::string MakeShortPageTree(int count, int kids) {
  std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Count " +
                    std::to_string(count) + " /Kids [";
  // Objects 1 and 2 are the catalog and the page tree, so the pages are numbered from 3; two kids
  // give "3 0 R 4 0 R".
  for (int i = 0; i < kids; ++i) pdf += std::to_string(3 + i) + " 0 R ";
  pdf += "] >> endobj\n";
  for (int i = 0; i < kids; ++i)
    pdf += std::to_string(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
  pdf += "trailer << /Root 1 0 R >>\n%%EOF\n";
  return pdf;
}

TEST_F(PrintLoop, SheetsFollowCopiesAndCollationAndFitThePaper) {
  TestPdfOptions options;
  options.pages = {{612, 792, "One"}, {842, 595, "Two"}};
  ASSERT_NE(Open(MakeTestPdf(options)), nullptr);
  FakePrinter printer;
  PrintDevice device = printer.Device();
  // A variable rather than a literal, because PrintPdfOnDevice writes the clamped count back.
  int32_t copies = 2;
  std::wstring error;
  ASSERT_TRUE(PrintPdfOnDevice(doc_, device, L"季度报告", L"", copies, false, error)) << std::string(error.begin(), error.end());
  EXPECT_EQ(printer.documentName, L"季度报告");
  EXPECT_EQ(printer.outputName, L"");
  // Uncollated, two copies: both sheets of page one come before those of page two. Whole-point
  // sizes are exact as floats, so comparing them directly is fine.
  std::vector<std::pair<float, float>> expected = {{612, 792}, {612, 792}, {842, 595}, {842, 595}};
  EXPECT_EQ(printer.sheets, expected);
  EXPECT_EQ(printer.Count(L"EndDoc"), 1);
  EXPECT_EQ(printer.Count(L"AbortDoc"), 0);
  ASSERT_EQ(printer.placements.size(), 4u);
  EXPECT_EQ(printer.placements.at(0).rotate, 0);
  EXPECT_EQ(printer.placements.at(0).height, 6211);
  // Index 2 is the first copy of the landscape page, which is turned to suit the portrait 4800 x
  // 6600 area.
  EXPECT_EQ(printer.placements.at(2).rotate, 1);
  EXPECT_EQ(printer.placements.at(2).width, 4663);

  FakePrinter collated;
  PrintDevice device2 = collated.Device();
  copies = 150;
  ASSERT_TRUE(PrintPdfOnDevice(doc_, device2, L"x", L"C:\\out.prn", copies, true, error));
  EXPECT_EQ(copies, 99);  // written back clamped
  EXPECT_EQ(collated.outputName, L"C:\\out.prn");
  // 2 pages times 99 copies. The next two checks show collation: sheet 1 is page two, and sheet 2
  // is page one again.
  ASSERT_EQ(collated.sheets.size(), 198u);
  EXPECT_EQ(collated.sheets.at(1), (std::pair<float, float>(842, 595)));
  EXPECT_EQ(collated.sheets.at(2), (std::pair<float, float>(612, 792)));
}

TEST_F(PrintLoop, FailuresAreReportedWithTheirMessages) {
  ASSERT_NE(Open(MakeSimplePdf(3)), nullptr);
  std::wstring error;
  int32_t copies = 1;

  FakePrinter refusing;
  refusing.startDocResult = 0;
  PrintDevice d1 = refusing.Device();
  EXPECT_FALSE(PrintPdfOnDevice(doc_, d1, L"x", L"", copies, true, error));
  EXPECT_EQ(error, L"打印机没有响应。");
  EXPECT_EQ(refusing.calls, std::vector<std::wstring>{L"StartDoc"});  // neither EndDoc nor AbortDoc

  FakePrinter midway;
  // The second of three sheets fails, so two are rendered, the third is never reached, and the
  // started job is aborted instead of ended.
  midway.failEndPageAt = 1;
  PrintDevice d2 = midway.Device();
  EXPECT_FALSE(PrintPdfOnDevice(doc_, d2, L"x", L"", copies, true, error));
  EXPECT_EQ(error, L"打印中途出了问题。");
  EXPECT_EQ(midway.sheets.size(), 2u);
  EXPECT_EQ(midway.Count(L"AbortDoc"), 1);
  EXPECT_EQ(midway.Count(L"EndDoc"), 0);

  FakePrinter any;
  PrintDevice d3 = any.Device();
  // A null document is rejected before the device is touched, hence the empty call list.
  EXPECT_FALSE(PrintPdfOnDevice(nullptr, d3, L"x", L"", copies, true, error));
  EXPECT_EQ(error, L"准备打印的文件打不开。");
  EXPECT_TRUE(any.calls.empty());

  // Without a printer (as under Wine) the device context refuses the document.
  PrintDevice gdi = MakeGdiPrintDevice(nullptr);
  EXPECT_FALSE(PrintPdfOnDevice(doc_, gdi, L"x", L"", copies, true, error));
  EXPECT_EQ(error, L"打印机没有响应。");
}

TEST_F(PrintLoop, PagesThatCannotLoadAreSkippedButNotOneMeansFailure) {
  ASSERT_NE(Open(MakeShortPageTree(3, 2)), nullptr);
  // PDFium reports the claimed count, so the print loop does try the index that has no page behind
  // it.
  ASSERT_EQ(gPdf.FPDF_GetPageCount(doc_), 3);
  std::wstring error;
  int32_t copies = 1;
  FakePrinter partial;
  PrintDevice d1 = partial.Device();
  EXPECT_TRUE(PrintPdfOnDevice(doc_, d1, L"x", L"", copies, true, error));
  EXPECT_EQ(partial.sheets.size(), 2u);
  // Closed by hand because the next Open overwrites both the buffer and doc_. TearDown then closes
  // only the second document.
  gPdf.FPDF_CloseDocument(doc_);

  ASSERT_NE(Open(MakeShortPageTree(2, 0)), nullptr);
  ASSERT_EQ(gPdf.FPDF_GetPageCount(doc_), 2);
  FakePrinter none;
  PrintDevice d2 = none.Device();
  // With no page loaded there is no sheet to deliver, so the job is aborted and the call fails,
  // unlike the partial case above, which succeeds with two sheets.
  EXPECT_FALSE(PrintPdfOnDevice(doc_, d2, L"x", L"", copies, true, error));
  EXPECT_EQ(error, L"没有一页能打印出来。");
  EXPECT_EQ(none.Count(L"AbortDoc"), 1);
  EXPECT_EQ(none.Count(L"EndDoc"), 0);
}

}  // namespace
