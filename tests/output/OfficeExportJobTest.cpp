// Word and Excel exports end to end with the worker: the packages are checked on the host
// (unzip, Python's zip and XML readers, the text against pdftotext of the source in reading
// order, and LibreOffice's conversion when it is installed), repeated exports are identical,
// and failures (no pages, an unreadable page, a file that cannot be replaced) leave the old
// file and no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "engine/OnWorker.h"
#include "engine/ReadingOrder.h"
#include "output/ExportJobSupport.h"
#include "output/OfficeExport.h"
#include "support/SpacelessTextPdfs.h"
#include "support/TestPdfs.h"

#ifndef OFFICE_CHECK_SCRIPT
#error "OFFICE_CHECK_SCRIPT must name the host checker script"
#endif

namespace {

// Page 1: a heading and running text; page 2: a small table with numbers; page 3: a coloured
// page without text.
std::string MakeOfficeSourcePdf() {
  TestPdfOptions options;
  TestPage heading;
  heading.text = "Quarterly report";
  heading.textLines = 4;
  TestPage table;
  double y = 700;
  for (auto [left, right] : {std::pair<const char*, const char*>{"Item", "Amount"}, {"Pens", "1,234.50"}, {"Paper", "12"}}) {
    table.texts.push_back({72, y, 12, left});
    table.texts.push_back({300, y, 12, right});
    y -= 30;
  }
  TestPage picture;
  picture.fill = "0.2 0.5 0.8";
  options.pages = {heading, table, picture};
  return MakeTestPdf(options);
}

class OfficeExportJob : public ExportJobTest {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder(L"office");
    pdfBytes_ = MakeOfficeSourcePdf();
    pdfPath_ = folder_ + L"\\source.pdf";
    ASSERT_TRUE(WriteTestFile(pdfPath_, pdfBytes_));
  }
  Job MakeJob(JobKind kind, const std::wstring& name, std::vector<int> indexes = {0, 1, 2}) {
    Job job;
    job.kind = kind;
    job.sources = {MakePdfSource(1, pdfBytes_, L"source", 3)};
    job.sources[0].path = pdfPath_;
    for (int i : indexes) {
      PageItem page = MakePage(10 + i, 1, i);
      page.widthPt = 612;
      page.heightPt = 792;
      job.pages.push_back(page);
    }
    job.output = folder_ + L"\\" + name;
    return job;
  }
  // Runs the host checker on the package; skips what cannot run on this host.
  void CheckOnHost(const std::string& kind, const std::wstring& package) {
    std::string out;
    int code = -1;
    std::string command = "python3 '" + std::string(OFFICE_CHECK_SCRIPT) + "' " + kind + " '" + HostPathOf(package) +
                          "' '" + HostPathOf(pdfPath_) + "' '" + HostPathOf(folder_) + "'";
    ASSERT_TRUE(RunHostCommand(command, out, code)) << command;
    EXPECT_EQ(code, 0) << out;
    if (out.find("SKIP") != std::string::npos) std::printf("%s", out.c_str());
  }
  std::wstring folder_, pdfPath_;
  std::string pdfBytes_;
};

TEST_F(OfficeExportJob, WordPackageHoldsTheTextInReadingOrderAndAPicture) {
  Job done = RunJobSync(MakeJob(JobKind::Word, L"report.docx"));
  ASSERT_TRUE(done.ok) << Narrow(done.error);
  EXPECT_EQ(done.count, 3);
  EXPECT_EQ(done.outputPath, folder_ + L"\\report.docx");
  std::string docx;
  ASSERT_TRUE(ReadTestFile(done.outputPath, docx));
  // The page without text is a 1600-pixel picture of the page.
  size_t at = docx.find("word/media/page1.jpg");
  ASSERT_NE(at, std::string::npos);
  std::string picture = docx.substr(at + 20, 64 * 1024);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ReadJpegSize(picture, width, height));
  EXPECT_EQ(std::max(width, height), 1600u);
  EXPECT_EQ(docx.find("word/media/page2.jpg"), std::string::npos);
  // The heading is larger than the body and bold; the running text is not.
  size_t heading = docx.find("Quarterly report");
  ASSERT_NE(heading, std::string::npos);
  size_t paragraph = docx.rfind("<w:p>", heading);
  EXPECT_NE(docx.substr(paragraph, heading - paragraph).find("<w:b/>"), std::string::npos);
  size_t body = docx.find("Line 1:");
  ASSERT_NE(body, std::string::npos);
  paragraph = docx.rfind("<w:p>", body);
  EXPECT_EQ(docx.substr(paragraph, body - paragraph).find("<w:b/>"), std::string::npos);
  // A table row is one paragraph with its cells separated by tabs.
  EXPECT_NE(docx.find(">Pens</w:t><w:tab/><w:t xml:space=\"preserve\">1,234.50</w:t></w:r></w:p>"), std::string::npos);
  EXPECT_TRUE(ListFiles(folder_, L"*.tmp").empty());
  CheckOnHost("docx", done.outputPath);

  Job again = RunJobSync(MakeJob(JobKind::Word, L"again.docx"));
  ASSERT_TRUE(again.ok);
  std::string second;
  ASSERT_TRUE(ReadTestFile(again.outputPath, second));
  EXPECT_TRUE(second == docx) << "two exports of the same pages differ";
}

// The texts of the <w:t> or <t> elements of a part, in document order, one per line.
std::string ElementTexts(const std::string& xml, const std::string& open, const std::string& close) {
  std::string out;
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
    size_t start = xml.find('>', at) + 1, end = xml.find(close, start);
    if (end == std::string::npos) break;
    out += xml.substr(start, end - start) + "\n";
    at = end;
  }
  return out;
}

// A page turned by its /Rotate (90, 180, 270), by the user, or both, exports its lines in reading
// order as the upright page does, to Word and to Excel alike (read back with unzip).
TEST_F(OfficeExportJob, TurnedPagesExportTheirLinesInReadingOrder) {
  TestPdfOptions options;
  for (int rotate : {0, 90, 180, 270}) {
    TestPage page;
    page.text = "Quarterly report";
    page.textLines = 3;
    page.rotate = rotate;
    options.pages.push_back(page);
  }
  const std::string pdf = MakeTestPdf(options);
  const std::string lines =
      "Quarterly report\nLine 1: the quick brown fox jumps over the lazy dog\n"
      "Line 2: the quick brown fox jumps over the lazy dog\n"
      "Line 3: the quick brown fox jumps over the lazy dog\n";
  struct Case {
    int32_t pageIndex;  // its /Rotate is 90 times the index
    int32_t userTurns;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {3, 2}, {1, 3}};
  for (const Case& c : cases) {
    const std::string name =
        "/Rotate " + std::to_string(c.pageIndex * 90) + ", user turns " + std::to_string(c.userTurns);
    SCOPED_TRACE(name);
    for (JobKind kind : {JobKind::Word, JobKind::Excel}) {
      const bool word = kind == JobKind::Word;
      Job job;
      job.kind = kind;
      job.sources = {MakePdfSource(1, pdf, L"turned", 4)};
      PageItem page = MakePage(10, 1, c.pageIndex);
      page.rotation = c.userTurns;
      const bool across = (c.pageIndex & 1) != 0;  // the size as PDFium gives it, /Rotate applied
      page.widthPt = across ? 792 : 612;
      page.heightPt = across ? 612 : 792;
      job.pages = {page};
      job.output = folder_ + (word ? L"\\turned.docx" : L"\\turned.xlsx");
      Job done = RunJobSync(std::move(job));
      ASSERT_TRUE(done.ok) << Narrow(done.error);
      std::string xml;
      int code = -1;
      ASSERT_TRUE(RunHostCommand(
          "unzip -p '" + HostPathOf(done.outputPath) + "' " + (word ? "word/document.xml" : "xl/worksheets/sheet1.xml"),
          xml, code));
      ASSERT_EQ(code, 0) << xml;
      // Word joins the lines of one paragraph with a blank; they are compared line by line.
      std::string texts = word ? ElementTexts(xml, "<w:t ", "</w:t>") : ElementTexts(xml, "<t ", "</t>");
      std::string wanted = lines;
      if (word) {
        std::replace(texts.begin(), texts.end(), '\n', ' ');
        std::replace(wanted.begin(), wanted.end(), '\n', ' ');
      }
      EXPECT_EQ(texts, wanted);
    }
  }
}

// A landscape page as most programs write one: a portrait /MediaBox turned by /Rotate 90 or 270,
// whose content is drawn turned the other way (through the text matrix or the graphics state), so
// its lines run left to right on the page as shown. `how` is "cm" or "Tm".
std::string MakeLandscapeByRotatePdf(int rotate, const std::string& how) {
  // The frame of the page as shown: 792 wide, 612 high, origin at its bottom left.
  const std::string frame = rotate == 90 ? "0 1 -1 0 612 0" : "0 -1 1 0 0 792";
  const std::pair<double, const char*> lines[] = {{24, "Quarterly sales by region"},
                                                  {11, "North and south grew by a third this year"},
                                                  {11, "The east kept its share of the market"}};
  std::string content = how == "cm" ? "q " + frame + " cm\n" : "";
  double y = 540;
  for (const auto& [size, text] : lines) {
    const std::string at = std::to_string(72) + " " + std::to_string(y);
    content += "BT /F1 " + std::to_string(static_cast<int>(size)) + " Tf ";
    if (how == "cm") {
      content += at + " Td";
    } else {
      // The frame's matrix with the line's start mapped through it.
      const double x = rotate == 90 ? 612 - y : y, yy = rotate == 90 ? 72 : 792 - 72;
      content += frame.substr(0, frame.rfind(' ', frame.rfind(' ') - 1)) + " " + std::to_string(x) + " " +
                 std::to_string(yy) + " Tm";
    }
    content += " (" + std::string(text) + ") Tj ET\n";
    y -= size * 2;
  }
  if (how == "cm") content += "Q\n";
  QPDF pdf;
  pdf.emptyPDF();
  // Helvetica with a blank as narrow as many office fonts have it (Calibri's is 0.226 of the size).
  const std::string widths =
      "[226 278 355 556 556 889 667 191 333 333 389 584 278 333 278 278 556 556 556 556 556 556 556 556 556 556 "
      "278 278 584 584 584 556 1015 667 667 722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 722 667 "
      "611 722 667 944 667 667 611 278 278 278 469 556 333 556 556 500 556 556 278 556 556 222 222 500 222 833 "
      "556 556 556 556 333 500 278 556 500 722 500 500 500 334 260 334 584]";
  QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths " + widths +
      " /Encoding /WinAnsiEncoding >>"));
  QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Page /MediaBox [0 0 612 792] /Rotate " + std::to_string(rotate) + " >>"));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/F1", font);
  page.replaceKey("/Resources", resources);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.write();
  std::shared_ptr<Buffer> buffer(writer.getBufferSharedPointer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The words of a landscape page made by /Rotate come out with their spaces, in Word and in Excel
// (read back with unzip), and in the text copied from the page, as on the page turned by the user.
TEST_F(OfficeExportJob, LandscapePagesMadeByRotateKeepTheSpacesBetweenWords) {
  const std::string wanted =
      "Quarterly sales by region\nNorth and south grew by a third this year\nThe east kept its share of the market\n";
  for (int rotate : {90, 270}) {
    for (const char* how : {"cm", "Tm"}) {
      SCOPED_TRACE("/Rotate " + std::to_string(rotate) + " drawn through " + how);
      const std::string pdf = MakeLandscapeByRotatePdf(rotate, how);
      const Source source = MakePdfSource(1, pdf, L"landscape", 1);
      const std::vector<TextChar> chars = PageCharsSync(source, 0);
      std::wstring copied = GetOrderedText(chars, 0, static_cast<int32_t>(chars.size()) - 1, 792.0f / 612);
      EXPECT_EQ(Narrow(copied), "Quarterly sales by region\r\nNorth and south grew by a third this year\r\n"
                                "The east kept its share of the market");
      for (JobKind kind : {JobKind::Word, JobKind::Excel}) {
        const bool word = kind == JobKind::Word;
        Job job;
        job.kind = kind;
        job.sources = {source};
        PageItem page = MakePage(10, 1, 0);
        page.widthPt = 792;  // the size as PDFium gives it, /Rotate applied
        page.heightPt = 612;
        job.pages = {page};
        job.output = folder_ + (word ? L"\\landscape.docx" : L"\\landscape.xlsx");
        Job done = RunJobSync(std::move(job));
        ASSERT_TRUE(done.ok) << Narrow(done.error);
        std::string xml;
        int code = -1;
        ASSERT_TRUE(RunHostCommand("unzip -p '" + HostPathOf(done.outputPath) + "' " +
                                       (word ? "word/document.xml" : "xl/worksheets/sheet1.xml"),
                                   xml, code));
        ASSERT_EQ(code, 0) << xml;
        // Word joins the lines of one paragraph with a blank; they are compared line by line.
        std::string texts = word ? ElementTexts(xml, "<w:t ", "</w:t>") : ElementTexts(xml, "<t ", "</t>");
        std::string lines = wanted;
        if (word) {
          std::replace(texts.begin(), texts.end(), '\n', ' ');
          std::replace(lines.begin(), lines.end(), '\n', ' ');
        }
        EXPECT_EQ(texts, lines);
      }
    }
  }
}

TEST_F(OfficeExportJob, ExcelPackageHasASheetPerPageWithTextAndNumbers) {
  Job done = RunJobSync(MakeJob(JobKind::Excel, L"table.xlsx"));
  ASSERT_TRUE(done.ok) << Narrow(done.error);
  std::string xlsx;
  ASSERT_TRUE(ReadTestFile(done.outputPath, xlsx));
  EXPECT_NE(xlsx.find("<sheet name=\"第 1 页\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"第 2 页\" sheetId=\"2\" "
                      "r:id=\"rId2\"/></sheets>"),
            std::string::npos);
  EXPECT_NE(xlsx.find("<c r=\"B2\"><v>1234.5</v></c>"), std::string::npos);
  EXPECT_NE(xlsx.find("<c r=\"B3\"><v>12</v></c>"), std::string::npos);
  CheckOnHost("xlsx", done.outputPath);

  Job again = RunJobSync(MakeJob(JobKind::Excel, L"again.xlsx"));
  std::string second;
  ASSERT_TRUE(again.ok && ReadTestFile(again.outputPath, second));
  EXPECT_TRUE(second == xlsx);

  Job empty = RunJobSync(MakeJob(JobKind::Excel, L"empty.xlsx", {2, 2}));
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, L"这几页上没有认得出的字，没有可以放进表格的内容。");
  EXPECT_EQ(GetFileAttributesW((folder_ + L"\\empty.xlsx").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OfficeExportJob, TurnedPagesGiveALandscapeSectionAndATurnedPicture) {
  Job job = MakeJob(JobKind::Word, L"turned.docx", {2, 0});
  job.pages[0].rotation = 1;
  Job done = RunJobSync(std::move(job));
  ASSERT_TRUE(done.ok) << Narrow(done.error);
  std::string docx;
  ASSERT_TRUE(ReadTestFile(done.outputPath, docx));
  EXPECT_NE(docx.find("<w:pgSz w:w=\"15840\" w:h=\"12240\"/>"), std::string::npos);
  size_t at = docx.find("word/media/page1.jpg");
  ASSERT_NE(at, std::string::npos);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ReadJpegSize(docx.substr(at + 20, 64 * 1024), width, height));
  EXPECT_EQ(width, 1600u);
  EXPECT_LT(height, width);
}

TEST_F(OfficeExportJob, WordKeepsTableRowsApartAndWordsBrokenAtALineEndWhole) {
  // A word broken at a line end with a hyphen, then a table whose rows stand close together.
  TestPage page;
  page.texts = {{72, 700, 11, "The long para-"}, {72, 687, 11, "graph goes on here."}};
  const char* cells[3][3] = {{"Item", "Qty", "Price"}, {"Apple", "3", "1,200.50"}, {"Pear", "5", "2.25"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) page.texts.push_back({72.0 + 170 * c, 640.0 - 14 * r, 11, cells[r][c]});
  TestPdfOptions options;
  options.pages = {page};
  const std::string bytes = MakeTestPdf(options);
  const std::wstring path = folder_ + L"\\prose.pdf";
  ASSERT_TRUE(WriteTestFile(path, bytes));
  auto job = [&](JobKind kind, const std::wstring& name) {
    Job j;
    j.kind = kind;
    j.sources = {MakePdfSource(1, bytes, L"prose", 1)};
    j.sources[0].path = path;
    PageItem p = MakePage(10, 1, 0);
    p.widthPt = 612;
    p.heightPt = 792;
    j.pages = {p};
    j.output = folder_ + L"\\" + name;
    return j;
  };
  const std::string tab = "</w:t><w:tab/><w:t xml:space=\"preserve\">";
  const std::string end = "</w:t></w:r></w:p>";
  Job word = RunJobSync(job(JobKind::Word, L"prose.docx"));
  ASSERT_TRUE(word.ok) << Narrow(word.error);
  std::string docx;
  ASSERT_TRUE(ReadTestFile(word.outputPath, docx));
  EXPECT_NE(docx.find(">The long paragraph goes on here." + end), std::string::npos) << docx;
  for (const std::string& row : {"Item" + tab + "Qty" + tab + "Price", "Apple" + tab + "3" + tab + "1,200.50",
                                 "Pear" + tab + "5" + tab + "2.25"})
    EXPECT_NE(docx.find("\">" + row + end), std::string::npos) << row;

  // In the spreadsheet the line keeps its hyphen, as printed.
  Job excel = RunJobSync(job(JobKind::Excel, L"prose.xlsx"));
  ASSERT_TRUE(excel.ok) << Narrow(excel.error);
  std::string xlsx;
  ASSERT_TRUE(ReadTestFile(excel.outputPath, xlsx));
  EXPECT_NE(xlsx.find(">The long para-</t>"), std::string::npos);
}

// Text drawn without space characters (words set apart by kerning and by moves of their own; a
// column of percentages beside a column of Chinese text) keeps its words apart in Word and its
// columns in cells of their own in Excel, read back with unzip; Chinese text gets no blanks.
TEST_F(OfficeExportJob, WordsAndCellsDrawnWithoutSpacesStayApart) {
  const std::string bytes = MakeSpacelessTextPdf();
  auto run = [&](JobKind kind, const std::wstring& name, const std::string& part) {
    Job job;
    job.kind = kind;
    job.sources = {MakePdfSource(1, bytes, L"spaceless", 2)};
    for (int i = 0; i < 2; ++i) {
      PageItem page = MakePage(10 + i, 1, i);
      page.widthPt = 612;
      page.heightPt = 792;
      job.pages.push_back(page);
    }
    job.output = folder_ + L"\\" + name;
    Job done = RunJobSync(std::move(job));
    EXPECT_TRUE(done.ok) << Narrow(done.error);
    std::string xml;
    int code = -1;
    EXPECT_TRUE(RunHostCommand("unzip -p '" + HostPathOf(done.outputPath) + "' " + part, xml, code));
    EXPECT_EQ(code, 0) << xml;
    return xml;
  };

  // Word: the paragraph's lines joined into one paragraph, every word apart; each table row a
  // paragraph whose Chinese text has no blank inside.
  std::string paragraph = SpacelessParagraphText();
  std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
  const std::string docx = ElementTexts(run(JobKind::Word, L"spaceless.docx", "word/document.xml"), "<w:t ", "</w:t>");
  std::string rows;
  for (const SpacelessRow& row : kSpacelessRows) rows += std::string(row.percent) + " " + row.text + "\n";
  EXPECT_EQ(docx, paragraph + "\n" + rows);

  // Excel: the percentages are numbers in a column of their own, the Chinese texts in the next.
  const std::string sheet = run(JobKind::Excel, L"spaceless.xlsx", "xl/worksheets/sheet2.xml");
  const char* values[] = {"0.217", "0.902", "0.085"};
  for (int r = 0; r < 3; ++r) {
    const std::string n = std::to_string(r + 1);
    EXPECT_NE(sheet.find("<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + values[r] + "</v></c><c r=\"B" + n +
                         "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + kSpacelessRows[r].text +
                         "</t></is></c></row>"),
              std::string::npos)
        << sheet;
  }
}

TEST_F(OfficeExportJob, RedactedTextReachesNeitherTextNorPicture) {
  Job job = MakeJob(JobKind::Word, L"redacted.docx", {0});
  MarkupObject box;
  box.kind = MarkupKind::Redaction;
  box.pageId = 10;
  box.rects = {FloatRect{0, 0, 1, 1}};
  job.marks = {box};
  Job done = RunJobSync(std::move(job));
  ASSERT_TRUE(done.ok) << Narrow(done.error);
  std::string docx;
  ASSERT_TRUE(ReadTestFile(done.outputPath, docx));
  EXPECT_EQ(docx.find("Quarterly"), std::string::npos);
  EXPECT_EQ(docx.find("media/page"), std::string::npos);
  EXPECT_NE(docx.find("<w:body><w:p/><w:sectPr>"), std::string::npos);
}

TEST_F(OfficeExportJob, FailuresReportAndKeepTheOldFile) {
  Job none = RunJobSync(MakeJob(JobKind::Word, L"none.docx", {}));
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, L"没有要转的页。");

  // A page whose source cannot be read fails the export instead of becoming an empty page.
  for (JobKind kind : {JobKind::Word, JobKind::Excel}) {
    Job broken = MakeJob(kind, L"broken.out", {0, 1});
    Source bad = MakePdfSource(2, "%PDF-1.7\nthis is not a document", L"bad", 1);
    bad.path = folder_ + L"\\bad.pdf";
    broken.sources.push_back(bad);
    broken.pages[1].sourceId = 2;
    broken.pages[1].pageIndex = 0;
    Job done = RunJobSync(std::move(broken));
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.error, L"第 2 页没能导出。");
    EXPECT_EQ(GetFileAttributesW((folder_ + L"\\broken.out").c_str()), INVALID_FILE_ATTRIBUTES);
  }

  // A target that cannot be replaced keeps its content, and no temporary file stays.
  const std::wstring kept = folder_ + L"\\kept.docx";
  ASSERT_TRUE(WriteTestFile(kept, "old content"));
  SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY);
  Job blocked = RunJobSync(MakeJob(JobKind::Word, L"kept.docx", {0}));
  SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.error, L"文件写不进去。可能这个文件正被别的软件（比如 Word）打开着，或者这个文件夹不让写入。");
  std::string content;
  ASSERT_TRUE(ReadTestFile(kept, content));
  EXPECT_EQ(content, "old content");
  Job missing = RunJobSync(MakeJob(JobKind::Excel, L"no such folder\\t.xlsx", {0}));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, L"文件写不进去。可能这个文件正被别的软件（比如 Excel）打开着，或者这个文件夹不让写入。");
  EXPECT_TRUE(ListFiles(folder_, L"*.tmp").empty());
}

}  // namespace
