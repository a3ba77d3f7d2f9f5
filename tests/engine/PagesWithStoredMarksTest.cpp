// Telling the pages that hold stored marks from the rest without loading them, and opening with
// the marks found either way: by that answer, or by looking at every page when it is in doubt.
#include <gtest/gtest.h>

#include <algorithm>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>
#include <string>
#include <vector>

#include "WorkerHarness.h"
#include "engine/guards/Bounds.h"
#include "engine/MarkupRecord.h"
#include "engine/OnWorker.h"
#include "engine/guards/PageTreeDepth.h"
#include "engine/PdfiumApi.h"
#include "engine/PagesWithStoredMarks.h"
#include "engine/OpenThreads.h"
#include "engine/WorkerDoc.h"
#include "support/DamagedPdfs.h"
#include "support/HostileFiles.h"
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
// pages (after the link on a page holding both); encrypted when a password is given, its objects
// packed into object streams when `packed`.
std::string MakeMarkedPdf(const std::vector<int32_t>& markPages, const std::string& password = "",
                          bool packed = false) {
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
  if (packed) writer.setObjectStreamMode(qpdf_o_generate);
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

// The text of a stored free-text mark's annotation dictionary.
std::string StoredMarkText(const std::wstring& text) {
  MarkupRecord record;
  record.kind = static_cast<int32_t>(MarkupKind::FreeText);
  record.textSizePt = 12;
  record.text = text;
  return "<< /Type /Annot /Subtype /FreeText /Rect [ 40 40 200 80 ] /TessaroData " +
         PdfHexTextString(FormatMarkupRecord(record)) + " >>";
}

const char kPlainSquare[] = "<< /Type /Annot /Subtype /Square /Rect [ 40 200 100 260 ] /C [ 1 0 0 ] >>";

// Two pages whose second page's /Annots holds `entries` as they stand; objects 11 and 12 are a
// stored mark and a plain square, and object 13 a dictionary that is no annotation's.
std::string PdfWithAnnotEntries(const std::string& entries) {
  std::vector<RawPdfObject> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [ 4 0 R 5 0 R ] /Count 2 >>"},
      {4, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 300 300 ] >>"},
      {5, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 300 300 ] /Annots " + entries + " >>"},
      {11, StoredMarkText(L"eleven")},
      {12, kPlainSquare},
  };
  return WriteRawPdf(objects, 1);
}

TEST(PagesWithStoredMarks, FindsExactlyThePagesWithRecordsOrGivesUp) {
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
      // What qpdf reads as null or as no annotation, PDFium may read as one.
      {"a mark named with a wrong generation", PdfWithAnnotEntries("[ 11 1 R ]"), "", 2, false, {}},
      {"a wrong generation beside a mark", PdfWithAnnotEntries("[ 11 0 R 12 1 R ]"), "", 2, false, {}},
      {"a dangling entry", PdfWithAnnotEntries("[ 12 0 R 40 0 R ]"), "", 2, false, {}},
      {"a null entry", PdfWithAnnotEntries("[ null 12 0 R ]"), "", 2, false, {}},
      {"a number for an entry", PdfWithAnnotEntries("[ 12 0 R 7 ]"), "", 2, false, {}},
      {"/Annots naming a missing array", PdfWithAnnotEntries("40 0 R"), "", 2, false, {}},
      {"readable entries", PdfWithAnnotEntries("[ 12 0 R 11 0 R ]"), "", 2, true, {1}},
      {"a readable plain entry", PdfWithAnnotEntries("[ 12 0 R ]"), "", 2, true, {}},
      {"a page qpdf cannot read", MakeUnreadablePagePdf(UnreadablePage::HugeNumber), "", 3, false, {}},
      {"an annotation qpdf cannot read", MakeUnreadableAnnotationPdf(), "", 2, false, {}},
      {"pages in an object stream qpdf stops reading",
       MakeUnreadablePagePdf(UnreadablePage::BrokenObjectStream),
       "",
       3,
       false,
       {}},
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

// Loading tells the pages with marks when the same reading that looks for oversized streams can
// (a scan of the bytes that finds no record key at all, or qpdf's reading of a file the scan
// cannot read), and
// leaves them to the look otherwise; its answer must never miss a page that holds one.
TEST(PagesWithStoredMarks, LoadingTellsThePagesOnlyWhenSure) {
  const std::string packed = MakeMarkedPdf(kMarkedPages, "", true);
  // A record whose key is spelled with an escape is still the key.
  const std::string escaped = [] {
    std::string mark = StoredMarkText(L"escaped");
    mark.replace(mark.find("/TessaroData"), 12, "/Tessaro#44ata");
    return WriteRawPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [ 4 0 R 5 0 R ] /Count 2 >>"},
                        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 300 300 ] >>"},
                        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 300 300 ] /Annots [ 11 0 R ] >>"},
                        {11, mark}},
                       1);
  }();
  struct Case {
    const char* name;
    std::string pdf;
    std::string password;
    bool told;
    std::vector<int32_t> pages;
    int32_t of;
  } cases[] = {
      {"no record anywhere", MakeMarkedPdf({}), "", true, {}, -1},
      {"records: left to the look", MakeMarkedPdf(kMarkedPages), "", false, {}, -1},
      {"a record key spelled with an escape", escaped, "", false, {}, -1},
      {"packed, with records", packed, "", false, {}, -1},
      {"packed, no record", MakeMarkedPdf({}, "", true), "", true, {}, -1},
      // An encrypted file's object streams are read once decrypted with the password, as others are.
      {"packed and encrypted", MakeMarkedPdf(kMarkedPages, "lock", true), "lock", false, {}, -1},
      {"packed and encrypted, no record", MakeMarkedPdf({}, "lock", true), "lock", true, {}, -1},
      // Without its password neither the scan nor qpdf reads them: nothing is told.
      {"packed and encrypted, read without its password", MakeMarkedPdf(kMarkedPages, "lock", true), "", false, {},
       -1},
      {"packed and repaired", BreakCrossReference(packed), "", false, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OversizedStreams found =
        FindOversizedStreams(std::make_shared<const ByteVector>(Bytes(c.pdf)), c.password, true);
    ASSERT_EQ(found.markPages.has_value(), c.told);
    if (found.markPages) {
      EXPECT_EQ(*found.markPages, c.pages);
      EXPECT_EQ(found.markPagesOf, c.of);
    }
  }
}

struct MarkedFile {
  std::wstring name;
  std::string pdf;
  std::string password;
};

// The marked PDF plain, encrypted, and damaged so that PDFium repairs it, each also with its
// objects in object streams (names with the prefix).
std::vector<MarkedFile> MarkedFiles(const std::vector<int32_t>& markPages, const std::wstring& prefix) {
  const std::string marked = MakeMarkedPdf(markPages);
  const std::string packed = MakeMarkedPdf(markPages, "", true);
  return {{prefix + L"plain.pdf", marked, ""},
          {prefix + L"locked.pdf", MakeMarkedPdf(markPages, "lock"), "lock"},
          {prefix + L"damaged.pdf", BreakCrossReference(marked), ""},
          {prefix + L"packed.pdf", packed, ""},
          {prefix + L"packed-locked.pdf", MakeMarkedPdf(markPages, "lock", true), "lock"},
          {prefix + L"packed-damaged.pdf", BreakCrossReference(packed), ""}};
}

OpenRequest OpenRequestFor(const std::wstring& path, const std::string& password, bool marksMayFollow) {
  OpenRequest request;
  request.paths = {path};
  request.marksMayFollow = marksMayFollow;
  if (!password.empty()) request.passwords[path] = password;
  return request;
}

using StoredMarkOpen = WorkerTest;

// Opening gives the same marks whichever way the pages were found.
// A page tree deeper than qpdf may walk is measured without recursion and never handed to qpdf's
// own walk (which would overflow the stack): the look gives up and the pages are read by PDFium.
TEST(PagesWithStoredMarks, PageTreesDeeperThanTheBoundAreNotWalked) {
  struct Case {
    int depth;
    bool within;
  } cases[] = {{kMaxPageTreeDepth - 1, true}, {kMaxPageTreeDepth + 1, false}, {10000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string pdf = MakeDeepPageTreePdf(c.depth);
    ASSERT_FALSE(pdf.empty());
    QPDF read;
    read.setSuppressWarnings(true);
    read.processMemoryFile("deep", pdf.data(), pdf.size());
    EXPECT_EQ(PageTreeWithinDepth(read), c.within);
    const ByteVector bytes(pdf.begin(), pdf.end());
    auto found = PagesWithStoredMarks(bytes, "", 1);
    EXPECT_EQ(found.has_value(), c.within);
    if (found) {
      EXPECT_TRUE(found->empty());
    }
  }
}

TEST_F(StoredMarkOpen, MarksComeBackFromMarkedPagesPlainEncryptedAndDamaged) {
  for (const MarkedFile& c : MarkedFiles(kMarkedPages, L"")) {
    SCOPED_TRACE(Narrow(c.name));
    auto result = OpenAndWait(OpenRequestFor(WriteFixture(folder_, c.name, c.pdf), c.password, false));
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

// The first message among a page's render, page information, search hits and later marks.
bool NextPageMessage(MSG& msg) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 20000) {
    if (PeekMessageW(&msg, gMainWnd, WM_APP_PAGE_RENDER, WM_APP_STORED_MARKS, PM_REMOVE)) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE);
  }
  return false;
}

// The stored marks the open document still holds as annotations on page p.
int AnnotationsWithRecords(int32_t sourceId, int p) {
  return OnWorker<int>([&]() {
    FPDF_PAGE page = gPdf.FPDF_LoadPage(gOpenDocs[sourceId].document, p);
    if (!page) return -1;
    int found = 0;
    for (int k = 0; k < gPdf.FPDFPage_GetAnnotCount(page); ++k) {
      FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, k);
      if (!annot) continue;
      if (gPdf.FPDFAnnot_HasKey(annot, "TessaroData")) ++found;
      gPdf.FPDFPage_CloseAnnot(annot);
    }
    gPdf.FPDF_ClosePage(page);
    return found;
  });
}

// When the marks of the later pages may follow, the first page's come with the result and the rest
// after it: a later page's own ahead of its render (alone, when the page was cleared before the
// look at the rest of the file answered; "more" then says the others still follow), and the others
// in one message without "more". The document no longer holds their annotations: together the same
// marks as when the open waits for all of them, each once.
TEST_F(StoredMarkOpen, LaterPagesMarksFollowAheadOfTheirRenders) {
  const std::vector<int32_t> markedPages = {0, 1, kPages - 1};
  for (const MarkedFile& c : MarkedFiles(markedPages, L"follow-")) {
    SCOPED_TRACE(Narrow(c.name));
    auto result = OpenAndWait(OpenRequestFor(WriteFixture(folder_, c.name, c.pdf), c.password, true));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    const int32_t id = result->sources[0].id;
    EXPECT_EQ(result->marksFollow, std::vector<int32_t>{id});
    ASSERT_EQ(result->marks.size(), 1u);
    ASSERT_EQ(result->marks[0].size(), 1u);
    EXPECT_EQ(result->marks[0][0].pageIndex, 0);
    EXPECT_EQ(result->marks[0][0].markup.text, L"page 1");

    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      gWorkerQueues.renderSizes.clear();
      gWorkerQueues.renderQueue.push_back(RenderRequest{900, id, kPages - 1, 200});
    }
    gWorkerCond.notify_all();
    MSG msg;
    std::vector<StoredMarkup> came;
    bool rendered = false, rest = false;
    while (!rendered || !rest) {
      ASSERT_TRUE(NextPageMessage(msg));
      if (msg.message == WM_APP_PAGE_RENDER) {
        ASSERT_FALSE(rendered);
        rendered = true;
        if (IWICBitmap* b = TakePageBitmap(msg.message, msg.wParam, msg.lParam)) b->Release();
        // The rendered page's own mark came before it.
        bool own = false;
        for (const StoredMarkup& m : came) own = own || m.pageIndex == kPages - 1;
        EXPECT_TRUE(own) << "the page's mark came after its render";
        continue;
      }
      ASSERT_EQ(msg.message, WM_APP_STORED_MARKS);
      auto later = TakeLaterStoredMarks(msg.wParam, msg.lParam);
      ASSERT_TRUE(later);
      EXPECT_EQ(later->sourceId, id);
      ASSERT_FALSE(rest) << "marks after the rest";
      rest = !later->more;
      came.insert(came.end(), later->marks.begin(), later->marks.end());
    }
    std::sort(came.begin(), came.end(),
              [](const StoredMarkup& a, const StoredMarkup& b) { return a.pageIndex < b.pageIndex; });
    ASSERT_EQ(came.size(), 2u);
    for (size_t i = 0; i < came.size(); ++i) {
      EXPECT_EQ(came[i].pageIndex, markedPages[i + 1]);
      EXPECT_EQ(came[i].markup.text, L"page " + std::to_wstring(markedPages[i + 1] + 1));
    }
    for (int32_t p : markedPages) EXPECT_EQ(AnnotationsWithRecords(id, p), 0) << "page " << p;
  }
}

// A mark whose annotation the page names with a wrong generation is shown by PDFium, so it comes
// back as a mark; pages qpdf cannot read at all are still all opened.
TEST_F(StoredMarkOpen, MarksNamedWithAWrongGenerationComeBack) {
  std::wstring path = WriteFixture(folder_, L"misnumbered.pdf",
                                   MakeMisnumberedAnnotationsPdf({kPlainSquare, StoredMarkText(L"wrong generation")}));
  auto result = OpenPaths({path});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_EQ(result->sources[0].pageCount, 2);
  ASSERT_EQ(result->marks.size(), 1u);
  ASSERT_EQ(result->marks[0].size(), 1u);
  EXPECT_EQ(result->marks[0][0].pageIndex, 1);
  EXPECT_EQ(result->marks[0][0].markup.text, L"wrong generation");

  for (UnreadablePage kind : {UnreadablePage::HugeNumber, UnreadablePage::BrokenObjectStream}) {
    auto opened = OpenPaths({WriteFixture(folder_, L"unreadable.pdf", MakeUnreadablePagePdf(kind))});
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->sources.size(), 1u);
    EXPECT_EQ(opened->sources[0].pageCount, 3);
  }

  // An annotation qpdf cannot read is one PDFium reads.
  auto opened = OpenPaths({WriteFixture(folder_, L"annotation.pdf", MakeUnreadableAnnotationPdf())});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 1u);
  const int32_t id = opened->sources[0].id;
  int subtype = OnWorker<int>([&]() {
    FPDF_PAGE page = gPdf.FPDF_LoadPage(gOpenDocs[id].document, 1);
    if (!page) return -1;
    FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, 0);
    int found = annot ? gPdf.FPDFAnnot_GetSubtype(annot) : -2;
    if (annot) gPdf.FPDFPage_CloseAnnot(annot);
    gPdf.FPDF_ClosePage(page);
    return found;
  });
  EXPECT_EQ(subtype, 5);  // a square (FPDF_ANNOT_SQUARE)
}

}  // namespace
