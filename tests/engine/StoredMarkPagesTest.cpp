// Telling the pages that hold stored marks from the rest without loading them, and opening with
// the marks found either way: by that answer, or by looking at every page when it is in doubt.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>
#include <string>
#include <vector>

#include "WorkerHarness.h"
#include "engine/MarkupRecord.h"
#include "engine/StoredMarkPages.h"
#include "support/TestPdfs.h"

namespace {

constexpr int kPages = 40;
const std::vector<int32_t> kMarkedPages = {1, kPages - 1};

// A text string of UTF-16BE with its byte order mark, as the program writes its records.
std::string Utf16Be(const std::wstring& text) {
  std::string out = "\xfe\xff";
  for (wchar_t c : text) {
    out += static_cast<char>((c >> 8) & 0xff);
    out += static_cast<char>(c & 0xff);
  }
  return out;
}

QPDFObjectHandle StoredMark(QPDF& pdf, const std::wstring& text) {
  MarkupRecord record;
  record.kind = static_cast<int32_t>(MarkupKind::FreeText);
  record.textSizePt = 12;
  record.text = text;
  QPDFObjectHandle annot = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /FreeText /Rect [100 600 300 650] >>");
  annot.replaceKey("/TessaroData", QPDFObjectHandle::newString(Utf16Be(FormatMarkupRecord(record))));
  return pdf.makeIndirectObject(annot);
}

QPDFObjectHandle OrdinaryLink(QPDF& pdf) {
  return pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Link /Rect [50 50 150 80] /A << /S /URI /URI (https://example.com/) >> >>"));
}

// A text PDF of kPages pages with ordinary links on pages 1 and 4 and stored marks on the listed
// pages (after the link on a page holding both); encrypted when a password is given.
std::string MakeMarkedPdf(const std::vector<int32_t>& markPages, const std::string& password = "") {
  std::string plain = MakeSimplePdf(kPages);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  std::set<int32_t> marked(markPages.begin(), markPages.end());
  for (int32_t p = 0; p < kPages; ++p) {
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    if (p == 1 || p == 4) annots.appendItem(OrdinaryLink(pdf));
    if (marked.count(p)) annots.appendItem(StoredMark(pdf, L"page " + std::to_wstring(p + 1)));
    // One page keeps its array as an object of its own.
    if (annots.getArrayNItems() > 0) pages[p].replaceKey("/Annots", p == 1 ? pdf.makeIndirectObject(annots) : annots);
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  if (!password.empty()) {
    writer.setR6EncryptionParameters(password.c_str(), password.c_str(), true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
  }
  writer.write();
  Buffer* buffer = writer.getBuffer();
  std::string bytes(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  delete buffer;
  return bytes;
}

// The file with its cross-reference offset pointing nowhere: PDFium rebuilds the table.
std::string BreakCrossReference(std::string bytes) {
  size_t at = bytes.rfind("startxref");
  EXPECT_NE(at, std::string::npos);
  size_t digits = bytes.find_first_of("0123456789", at);
  bytes[digits] = bytes[digits] == '1' ? '2' : '1';
  return bytes;
}

ByteVector Bytes(const std::string& s) { return ByteVector(s.begin(), s.end()); }

TEST(StoredMarkPages, FindsExactlyThePagesWithRecordsOrGivesUp) {
  const std::string marked = MakeMarkedPdf(kMarkedPages);
  const std::string locked = MakeMarkedPdf(kMarkedPages, "lock 密");
  struct Case {
    const char* name;
    std::string pdf;
    std::string password;
    int32_t pageCount;
    bool answered;
    std::vector<int32_t> pages;
  } cases[] = {
      {"marks on the second and last pages", marked, "", kPages, true, kMarkedPages},
      {"ordinary annotations only", MakeMarkedPdf({}), "", kPages, true, {}},
      {"encrypted, with its password", locked, "lock 密", kPages, true, kMarkedPages},
      {"encrypted, without a password", locked, "", kPages, false, {}},
      {"encrypted, wrong password", locked, "lock", kPages, false, {}},
      {"another page count than PDFium's", marked, "", kPages - 1, false, {}},
      {"damaged cross-reference", BreakCrossReference(marked), "", kPages, false, {}},
      {"cut short", marked.substr(0, marked.size() / 2), "", kPages, false, {}},
      {"not a PDF", std::string(2000, 'x'), "", kPages, false, {}},
      {"empty", "", "", kPages, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pages = PagesWithStoredMarks(Bytes(c.pdf), c.password, c.pageCount);
    ASSERT_EQ(pages.has_value(), c.answered);
    if (pages) {
      EXPECT_EQ(*pages, c.pages);
    }
  }
}

using StoredMarkOpen = WorkerTest;

// Opening gives the same marks whichever way the pages were found.
TEST_F(StoredMarkOpen, MarksComeBackFromMarkedPagesPlainEncryptedAndDamaged) {
  const std::string marked = MakeMarkedPdf(kMarkedPages);
  struct Case {
    const wchar_t* name;
    std::string pdf;
    std::string password;
  } cases[] = {
      {L"plain.pdf", marked, ""},
      {L"locked.pdf", MakeMarkedPdf(kMarkedPages, "lock"), "lock"},
      {L"damaged.pdf", BreakCrossReference(marked), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    std::wstring path = WriteFixture(folder_, c.name, c.pdf);
    OpenRequest request;
    request.paths = {path};
    if (!c.password.empty()) request.passwords[path] = c.password;
    auto result = OpenAndWait(std::move(request));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    EXPECT_EQ(result->sources[0].pageCount, kPages);
    ASSERT_EQ(result->marks.size(), 1u);
    const std::vector<StoredMarkup>& marks = result->marks[0];
    ASSERT_EQ(marks.size(), kMarkedPages.size());
    for (size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].pageIndex, kMarkedPages[i]);
      EXPECT_EQ(marks[i].markup.kind, MarkupKind::FreeText);
      EXPECT_EQ(marks[i].markup.text, L"page " + std::to_wstring(kMarkedPages[i] + 1));
    }
  }
}

}  // namespace
