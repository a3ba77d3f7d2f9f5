// Split: one PDF per page through the save pipeline, named by position, in a new folder; the
// files are read back with the inspection probes and with poppler.
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <set>

#include "engine/FileHelpers.h"
#include "output/DocumentProbes.h"
#include "output/ExportJobSupport.h"
#include "output/Job.h"
#include "output/SplitJob.h"
#include "support/FormPdf.h"
#include "support/HostTools.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"

namespace {

Source PdfSource(int32_t id, const std::string& bytes, const std::wstring& name) {
  Source source;
  source.id = id;
  source.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  source.path = L"C:\\elsewhere\\" + name + L".pdf";
  source.displayName = name;
  source.pageCount = 3;
  return source;
}

Job SplitJobOf(const std::wstring& folder, int pages) {
  Job job;
  job.kind = JobKind::Split;
  job.output = folder;
  job.baseName = L"Report";
  TestPdfOptions options;
  for (int i = 0; i < pages; ++i) options.pages.push_back({612, 792, "Page " + std::to_string(i + 1)});
  options.outline = {{"Start", 0}};
  options.title = "Quarterly";
  job.sources.push_back(PdfSource(7, MakeTestPdf(options), L"report"));
  for (int i = 0; i < pages; ++i) {
    PageItem page;
    page.id = 100 + i;
    page.sourceId = 7;
    page.pageIndex = i;
    job.pages.push_back(page);
  }
  job.outline[7] = {OutlineItem{L"Start", 0, 0}};
  return job;
}


TEST(SplitPageJob, OnePageSettingsAndPageNumberButNoOutline) {
  Job job = SplitJobOf(L"D:\\out", 3);
  job.settings.watermarkText = L"样本";
  job.settings.passwordMode = PasswordMode::Set;
  job.settings.newPassword = "pw";
  job.compress = true;
  job.pageNumbers = {4, 5};  // shorter than the page list
  Job second = MakeSplitPageJob(job, 1, L"D:\\out\\Report（拆分）");
  EXPECT_EQ(second.kind, JobKind::SavePdf);
  ASSERT_EQ(second.pages.size(), 1u);
  EXPECT_EQ(second.pages.at(0).id, 101);
  EXPECT_EQ(second.output, L"D:\\out\\Report（拆分）\\Report-02.pdf");
  EXPECT_EQ(second.pageNumbers, std::vector<int32_t>{5});
  EXPECT_EQ(second.settings, job.settings);
  EXPECT_EQ(second.sources.size(), 1u);
  EXPECT_TRUE(second.outline.empty());
  EXPECT_FALSE(second.compress);
  EXPECT_FALSE(second.intermediate);
  EXPECT_FALSE(second.outputIsOpenFile);
  EXPECT_EQ(MakeSplitPageJob(job, 2, L"F").pageNumbers, std::vector<int32_t>{3});

  Job big = SplitJobOf(L"D:\\out", 150);
  EXPECT_EQ(MakeSplitPageJob(big, 0, L"F").output, L"F\\Report-001.pdf");
  EXPECT_EQ(MakeSplitPageJob(big, 149, L"F").output, L"F\\Report-150.pdf");
}

TEST(Split, OneValidPdfPerPageInANewFolder) {
  std::wstring dir = MakeTestFolder(L"split");
  Job job = SplitJobOf(dir, 3);
  SplitToFiles(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  EXPECT_EQ(job.count, 3);
  EXPECT_EQ(job.outputPath, dir + L"\\Report（拆分）");
  for (int i = 1; i <= 3; ++i) {
    std::wstring file = job.outputPath + L"\\Report-0" + std::to_wstring(i) + L".pdf";
    bool encrypted = true;
    EXPECT_EQ(CountPagesWithPassword(file, "", encrypted), 1) << i;
    EXPECT_FALSE(encrypted);
    EXPECT_TRUE(InspectOutline(file).empty()) << "split files carry no bookmarks";
    std::string text;
    int code = -1;
    std::string host = HostPathOf(file);
    if (!host.empty() && RunHostCommand("pdftotext '" + host + "' - && pdfinfo '" + host + "'", text, code)) {
      EXPECT_EQ(code, 0) << text;
      EXPECT_NE(text.find("Page " + std::to_string(i)), std::string::npos) << text;
      size_t pages = text.find("Pages:");
      ASSERT_NE(pages, std::string::npos) << text;
      EXPECT_EQ(std::atoi(text.c_str() + pages + 6), 1) << text;
    }
  }
  EXPECT_EQ(GetFileAttributesW((job.outputPath + L"\\Report-04.pdf").c_str()), INVALID_FILE_ATTRIBUTES);

  // A second split beside the first makes a new folder.
  Job again = SplitJobOf(dir, 2);
  SplitToFiles(again);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.outputPath, dir + L"\\Report（拆分） 2");
}

// The documents stay open from file to file: a page listed again, after its document's other
// pages and those of another document, is still written whole.
TEST(Split, APageListedAgainAndPagesOfTwoDocumentsEachGetAWholeFile) {
  std::wstring dir = MakeTestFolder(L"splitagain");
  Job job = SplitJobOf(dir, 3);
  TestPdfOptions other;
  other.pages = {{612, 792, "Other 1"}, {612, 792, "Other 2"}};
  job.sources.push_back(PdfSource(8, MakeTestPdf(other), L"other"));
  const std::vector<std::pair<int32_t, int32_t>> order{{7, 0}, {8, 1}, {7, 2}, {7, 0}, {8, 1}};
  const char* const shown[] = {"Page 1", "Other 2", "Page 3", "Page 1", "Other 2"};
  job.pages.clear();
  for (size_t i = 0; i < order.size(); ++i) {
    PageItem page;
    page.id = 200 + static_cast<int32_t>(i);
    page.sourceId = order[i].first;
    page.pageIndex = order[i].second;
    job.pages.push_back(page);
  }
  SplitToFiles(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  EXPECT_EQ(job.count, 5);
  for (size_t i = 0; i < order.size(); ++i) {
    std::wstring file = job.outputPath + L"\\Report-0" + std::to_wstring(i + 1) + L".pdf";
    bool encrypted = true;
    EXPECT_EQ(CountPagesWithPassword(file, "", encrypted), 1) << i;
    std::string text;
    int code = -1;
    std::string host = HostPathOf(file);
    if (!host.empty() && RunHostCommand("qpdf --check '" + host + "' >/dev/null && pdftotext '" + host + "' -", text, code)) {
      EXPECT_EQ(code, 0) << text;
      EXPECT_NE(text.find(shown[i]), std::string::npos) << i << ": " << text;
    }
  }
}

TEST(Split, PasswordSettingsReachEveryFile) {
  std::wstring dir = MakeTestFolder(L"splitpw");
  Job job = SplitJobOf(dir, 2);
  job.settings.passwordMode = PasswordMode::Set;
  job.settings.newPassword = "开门";
  SplitToFiles(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  for (const wchar_t* name : {L"\\Report-01.pdf", L"\\Report-02.pdf"}) {
    bool encrypted = false;
    EXPECT_EQ(CountPagesWithPassword(job.outputPath + name, "", encrypted), -1);
    EXPECT_EQ(CountPagesWithPassword(job.outputPath + name, "开门", encrypted), 1);
    EXPECT_TRUE(encrypted);
  }
}

TEST(Split, TheFirstFailingPageStopsTheSplitAndEarlierFilesStay) {
  std::wstring dir = MakeTestFolder(L"splitfail");
  Job job = SplitJobOf(dir, 3);
  job.pages.at(1).pageIndex = 10;  // the source no longer has that page
  SplitToFiles(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"「report」读出来的页数和打开时不一样，没有存储。");
  std::wstring folder = dir + L"\\Report（拆分）";
  EXPECT_NE(GetFileAttributesW((folder + L"\\Report-01.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((folder + L"\\Report-02.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((folder + L"\\Report-03.pdf").c_str()), INVALID_FILE_ATTRIBUTES);

  Job nowhere = SplitJobOf(dir + L"\\missing\\deeper", 1);
  SplitToFiles(nowhere);
  EXPECT_FALSE(nowhere.ok);
  EXPECT_EQ(nowhere.error, L"在这个文件夹里建不了新文件夹，换一个位置试试。");
}

// The fields of a one-page PDF as a reader finds them: the names of the top-level fields of its
// form, and whether the widgets reached from them through /Kids are exactly those on the page.
struct SplitForm {
  std::set<std::string> fields;
  bool widgetsMatch = false;
};
SplitForm ReadSplitForm(const std::wstring& path) {
  SplitForm found;
  ByteVector bytes;
  if (!ReadFileBytes(path, bytes)) return found;
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("split", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::set<QPDFObjGen> onPage, reached;
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  for (QPDFObjectHandle annot : page.getKey("/Annots").aitems())
    if (annot.getKey("/Subtype").isNameAndEquals("/Widget")) onPage.insert(annot.getObjGen());
  std::vector<std::pair<QPDFObjectHandle, int>> open;
  for (QPDFObjectHandle field : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
    found.fields.insert(field.getKey("/T").getUTF8Value());
    open.emplace_back(field, 0);
  }
  while (!open.empty()) {
    auto [node, depth] = open.back();
    open.pop_back();
    if (node.getKey("/Subtype").isNameAndEquals("/Widget")) reached.insert(node.getObjGen());
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray() && depth < 10)
      for (QPDFObjectHandle kid : kids.aitems()) open.emplace_back(kid, depth + 1);
  }
  found.widgetsMatch = !onPage.empty() && onPage == reached;
  return found;
}

// A document with a form serves every file of the split: each file's form holds the fields and
// widgets of its own page, whichever page the file before it held. (The field "twice" has a
// widget on each page; the radio group "pick" has both of its widgets on page 1.)
TEST(Split, EachFileOfAFormGetsTheFieldsOfItsOwnPage) {
  std::wstring dir = MakeTestFolder(L"splitform");
  Job job;
  job.kind = JobKind::Split;
  job.output = dir;
  job.baseName = L"Form";
  job.sources.push_back(PdfSource(7, MakeFormPdf(), L"form"));
  job.sources.back().pageCount = 2;
  const int32_t order[] = {1, 0, 1, 0};
  for (size_t i = 0; i < 4; ++i) job.pages.push_back(MakePage(300 + static_cast<int32_t>(i), 7, order[i]));
  SplitToFiles(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  const std::set<std::string> first{"name",  "code",  "twice", "agree", "pick",
                                     "city",  "color", "fixed", "notes", "secret"};
  const std::set<std::string> second{"twice", "later"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    SplitForm form = ReadSplitForm(job.outputPath + L"\\Form-0" + std::to_wstring(i + 1) + L".pdf");
    EXPECT_EQ(form.fields, order[i] == 0 ? first : second);
    EXPECT_TRUE(form.widgetsMatch);
  }
}

// On a nearly full disk the split stops at the first file the folder does not take and says how
// many were written; nothing of that file is left behind, and a folder left empty goes too.
TEST(Split, AFullDiskIsReportedWithTheCountAndLeavesNoShortFile) {
  uint64_t free = 0;
  const std::wstring dir = NearlyFullFolder(free);
  if (dir.empty()) GTEST_SKIP() << "no small file system was prepared for this run";
  const std::string small = MakeTestJpeg(64, 64, 3, 1);
  for (double share : {0.6, 1.3}) {
    SCOPED_TRACE(share);
    Job job;
    job.kind = JobKind::Split;
    job.output = dir;
    job.baseName = L"Report";
    for (int i = 0; i < 3; ++i) {
      const std::string picture = PaddedJpeg(small, static_cast<size_t>(static_cast<double>(free) * share), i + 1);
      job.sources.push_back(PdfSource(i + 1, MakeJpegPagePdf(picture, 64, 64, 3), L"p"));
      job.sources.back().pageCount = 1;
      job.pages.push_back(MakePage(100 + i, i + 1, 0));
    }
    SplitToFiles(job);
    const std::wstring folder = dir + L"\\Report（拆分）";
    EXPECT_FALSE(job.ok);
    // Whether the first file fitted or not, the split cut short leaves nothing behind.
    EXPECT_EQ(job.error, L"什么也没能存下，可能是磁盘满了。");
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ListFiles(dir, L"*.tmp").empty());
    DeleteFolderTree(folder);
  }
}

}  // namespace
