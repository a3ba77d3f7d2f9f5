// A save lets go of each source page once its last copy is in the output: a very long document is
// written whole with its pages held once on the way, not once as read and again as copied (the
// tests run in a process of their own, so the peak memory read is the save's), and the links,
// destinations and open action that name pages let go of still lead to their copies.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/FullDocumentPdf.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // no window: nothing is posted

namespace {

TEST(LongSave, WritesEveryPageAndHoldsThePagesOnce) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  constexpr int kPages = 60000;
  // Each page has dictionaries of its own, so the pages are most of what a save holds.
  const std::string pdf = MakeSharedContentPagesPdf(kPages, true);
  const uint64_t start = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(start, 0u);

  // The yardstick: the document read with qpdf and its pages read, held once.
  uint64_t once = 0;
  {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("long", pdf.data(), pdf.size());
    ASSERT_EQ(QPDFPageDocumentHelper(doc).getAllPages().size(), static_cast<size_t>(kPages));
    once = PeakMemoryOf(GetCurrentProcess()) - start;
  }

  const std::wstring folder = MakeTestFolder(L"long-save");
  const std::wstring target = folder + L"\\long.pdf";
  std::vector<PageItem> pages;
  pages.reserve(kPages);
  for (int32_t i = 0; i < kPages; ++i) pages.push_back(MakePage(i + 1, 1, i));
  Job job = MakeSaveJob(target, std::move(pages), {MakePdfSource(1, pdf, L"long")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << std::string(job.error.begin(), job.error.end());
  const uint64_t peak = PeakMemoryOf(GetCurrentProcess()) - start;
  EXPECT_LT(peak, once * 3 / 2) << "the save took " << peak / (1024 * 1024) << " MB; the pages held once take "
                                << once / (1024 * 1024) << " MB";

  if (UnderWine(target)) {
    const std::string path = "'" + HostPathOf(target) + "'";
    EXPECT_NE(HostCommand("qpdf --check " + path).find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_EQ(HostCommand("qpdf --show-npages " + path), std::to_string(kPages) + "\n");
    EXPECT_NE(HostCommand("pdftotext -f " + std::to_string(kPages) + " -l " + std::to_string(kPages) + " " + path +
                          " - 2>/dev/null")
                  .find("Page"),
              std::string::npos);
  }
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

// A long document whose pages each reach a few hundred values of their own (each its own font with
// its widths, as documents that embed a font for every page have) reaches more all together than
// a single page may: a save of all of it, every page turned, is written whole, in memory near
// what qpdf holds for the document.
TEST(LongSavePastOnePage, PagesOfAFewHundredValuesEachSaveWhole) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  constexpr int kPages = 5000, kWidths = 300;
  static_assert(static_cast<uint64_t>(kPages) * kWidths > kMaxSavedPageValues);
  const std::string pdf = MakeSharedContentPagesPdf(kPages, true, kWidths);
  const uint64_t start = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(start, 0u);
  uint64_t once = 0;  // the document read with qpdf, every page's dictionaries with it
  {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("fonts", pdf.data(), pdf.size());
    ASSERT_EQ(QPDFPageDocumentHelper(doc).getAllPages().size(), static_cast<size_t>(kPages));
    once = PeakMemoryOf(GetCurrentProcess()) - start;
  }

  const std::wstring folder = MakeTestFolder(L"long-save-fonts");
  const std::wstring target = folder + L"\\fonts.pdf";
  std::vector<PageItem> pages;
  for (int32_t i = 0; i < kPages; ++i) pages.push_back(MakePage(i + 1, 1, i, 1));
  Job job = MakeSaveJob(target, std::move(pages), {MakePdfSource(1, pdf, L"fonts")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  const uint64_t peak = PeakMemoryOf(GetCurrentProcess()) - start;
  EXPECT_LT(peak, once * 3 / 2) << "the save took " << peak / (1024 * 1024) << " MB; the document read takes "
                            << once / (1024 * 1024) << " MB";
  {
    auto saved = OpenSaved(target);
    std::vector<QPDFPageObjectHelper> out = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(out.size(), static_cast<size_t>(kPages));
    for (size_t i : {size_t{0}, out.size() - 1}) {
      EXPECT_EQ(PageRotate(out[i]), 90) << i;
      QPDFObjectHandle widths = out[i].getObjectHandle().getKey("/Resources").getKey("/Font").getKey("/F1").getKey(
          "/Widths");
      ASSERT_TRUE(widths.isArray()) << i;
      EXPECT_EQ(widths.getArrayNItems(), kWidths) << i;
    }
  }
  if (UnderWine(target)) {
    const std::string path = "'" + HostPathOf(target) + "'";
    EXPECT_NE(HostCommand("qpdf --check " + path).find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_EQ(HostCommand("pdfinfo " + path + " | awk '/^Pages:/ {print $2}'"), std::to_string(kPages) + "\n");
    EXPECT_EQ(HostCommand("pdfinfo -f " + std::to_string(kPages) + " -l " + std::to_string(kPages) + " " + path +
                          " | awk '/ rot:/ {print $NF}'"),
              "90\n");
  }
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

// The document without its form: no /AcroForm and no widgets; the links stay.
std::string WithoutForm(const std::string& pdf) {
  QPDF doc;
  doc.processMemoryFile("full", pdf.data(), pdf.size());
  doc.getRoot().removeKey("/AcroForm");
  for (QPDFObjectHandle page : doc.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle annot : annots.aitems())
      if (!annot.getKey("/Subtype").isNameAndEquals("/Widget")) kept.appendItem(annot);
    if (kept.getArrayNItems() > 0)
      page.replaceKey("/Annots", kept);
    else
      page.removeKey("/Annots");
  }
  QPDFWriter writer(doc);
  return WritePdfBytes(writer);
}

TEST(LongSave, PagesLetGoOfStillLeadLinksAndDestinationsToTheirCopies) {
  // Pages 2 to 4 have no annotations and are let go of once copied; page 1 links to page 4.
  const std::string pdf = WithoutForm(MakeFullDocumentPdf());
  const std::wstring folder = MakeTestFolder(L"long-save-links");
  struct Case {
    const char* name;
    std::vector<int32_t> order;  // source page per output page
    int opensAt;                 // output page of the open action; -1: none
  } cases[] = {
      {"unchanged", {0, 1, 2, 3}, 1},
      {"last page twice", {0, 1, 2, 3, 3}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring target = folder + L"\\saved.pdf";
    std::vector<PageItem> pages;
    for (size_t i = 0; i < c.order.size(); ++i) pages.push_back(MakePage(static_cast<int32_t>(i + 1), 1, c.order[i]));
    Job job = MakeSaveJob(target, pages, {MakePdfSource(1, pdf, L"full")});
    WritePdf(job);
    ASSERT_TRUE(job.ok) << std::string(job.error.begin(), job.error.end());
    EXPECT_EQ(RunQpdfCheck(target), 0);

    auto saved = OpenSaved(target);
    std::vector<QPDFPageObjectHelper> out = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(out.size(), c.order.size());
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_NE(PageContent(out[i]).find("(P" + std::to_string(c.order[i] + 1) + ")"), std::string::npos) << i;
    QPDFObjectHandle root = saved->getRoot();
    QPDFObjectHandle named = root.getKey("/Names").getKey("/Dests").getKey("/Names");
    ASSERT_EQ(named.getArrayNItems(), 2);
    EXPECT_EQ(DestPage(named.getArrayItem(1), out), 2) << "chap2";
    EXPECT_EQ(DestPage(root.getKey("/Dests").getKey("/first"), out), 0);
    EXPECT_EQ(DestPage(root.getKey("/Dests").getKey("/second"), out), 1);
    int linksToLast = 0;
    for (QPDFObjectHandle annot : out[0].getObjectHandle().getKey("/Annots").aitems())
      if (DestPage(annot.getKey("/Dest"), out) == 3) ++linksToLast;
    EXPECT_EQ(linksToLast, 1);
    EXPECT_EQ(root.hasKey("/OpenAction") ? DestPage(root.getKey("/OpenAction"), out) : -1, c.opensAt);
    saved.reset();
    DeleteFileW(target.c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

// A merge closes each source once its last page is in the output. The source closed first still
// has its link to a later page of its own led to that page's copy, gives the parts of its catalog
// that name no page when it comes first, and its named destinations whichever comes first.
TEST(LongSave, SourceClosedOnceItsPagesAreInKeepsItsLinksAndCatalogParts) {
  const std::string full = WithoutForm(MakeFullDocumentPdf());
  const std::string other = MakeSimplePdf(2);
  const std::wstring folder = MakeTestFolder(L"long-save-merge");
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> order;  // (source, page) per output page
    size_t firstFull;                                // output page of the full document's page 1
    bool givesCatalog;  // the full document comes first: its catalog parts come along
  } cases[] = {
      {"full document first", {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}}, 0, true},
      {"full document last", {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring target = folder + L"\\merged.pdf";
    std::vector<PageItem> pages;
    for (size_t i = 0; i < c.order.size(); ++i)
      pages.push_back(MakePage(static_cast<int32_t>(i + 1), c.order[i].first, c.order[i].second));
    Job job = MakeSaveJob(target, pages, {MakePdfSource(1, full, L"full"), MakePdfSource(2, other, L"other")});
    WritePdf(job);
    ASSERT_TRUE(job.ok) << std::string(job.error.begin(), job.error.end());
    EXPECT_EQ(RunQpdfCheck(target), 0);

    auto saved = OpenSaved(target);
    std::vector<QPDFPageObjectHelper> out = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(out.size(), c.order.size());
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NE(PageContent(out[c.firstFull + i]).find("(P" + std::to_string(i + 1) + ")"), std::string::npos) << i;
    int linksToLast = 0;
    for (QPDFObjectHandle annot : out[c.firstFull].getObjectHandle().getKey("/Annots").aitems())
      if (DestPage(annot.getKey("/Dest"), out) == static_cast<int>(c.firstFull) + 3) ++linksToLast;
    EXPECT_EQ(linksToLast, 1);
    QPDFObjectHandle root = saved->getRoot();
    EXPECT_EQ(root.hasKey("/Lang") && root.getKey("/Lang").getUTF8Value() == "en-GB", c.givesCatalog);
    EXPECT_EQ(root.getKey("/ViewerPreferences").isDictionary(), c.givesCatalog);
    EXPECT_EQ(root.getKey("/Metadata").isStream(), c.givesCatalog);
    // Its named destinations follow its pages, whichever source comes first.
    EXPECT_EQ(DestPage(root.getKey("/Dests").getKey("/first"), out), static_cast<int>(c.firstFull));
    EXPECT_EQ(DestPage(root.getKey("/Dests").getKey("/second"), out), static_cast<int>(c.firstFull) + 1);
    QPDFObjectHandle tree = root.getKey("/Names").getKey("/Dests").getKey("/Names");
    ASSERT_EQ(tree.getArrayNItems(), 2);
    EXPECT_EQ(DestPage(tree.getArrayItem(1), out), static_cast<int>(c.firstFull) + 2);
    saved.reset();
    DeleteFileW(target.c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

// A file of very many named destinations saved alone, every page turned and kept in its order,
// holds about what qpdf holds writing the same file: its tree leads where it did and is kept as it
// is, not read into a list and written anew (260,000 names took such a save to 750 MB against qpdf's
// 550 MB under Wine and 464 MB native).
TEST(LongSaveNames, ManyNamedDestinationsSaveInMemoryNearQpdfsOwn) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  constexpr size_t kPerLeaf = 50, kNames = 100000;
  const std::string pdf = MakeManyNamesPdf(kNames / kPerLeaf, 0, kPerLeaf);
  const std::wstring folder = MakeTestFolder(L"long-save-names");
  const std::wstring target = folder + L"\\names.pdf";
  const uint64_t start = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(start, 0u);
  uint64_t qpdfTakes = 0;  // the yardstick: qpdf reading the file and writing it whole
  {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("names", pdf.data(), pdf.size());
    QPDFWriter writer(doc, ToUtf8(target).c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    qpdfTakes = PeakMemoryOf(GetCurrentProcess()) - start;
  }
  DeleteFileW(target.c_str());

  Job job = MakeSaveJob(target, {MakePage(1, 1, 0, 1), MakePage(2, 1, 1, 1)}, {MakePdfSource(1, pdf, L"names")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  const uint64_t peak = PeakMemoryOf(GetCurrentProcess()) - start;
  EXPECT_LT(peak, qpdfTakes * 13 / 10) << "the save took " << (peak >> 20) << " MB; qpdf writing the file takes "
                                       << (qpdfTakes >> 20) << " MB";
  {
    auto saved = OpenSaved(target);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(PageRotate(pages[1]), 90);
    QPDFNameTreeObjectHelper tree(saved->getRoot().getKey("/Names").getKey("/Dests"), *saved);
    size_t count = 0;
    for (auto& [key, dest] : tree) {
      // Each leads to one of the two pages, as it did in the file.
      ASSERT_TRUE(dest.isArray()) << key;
      const QPDFObjGen page = dest.getArrayItem(0).getObjGen();
      EXPECT_TRUE(page == pages[0].getObjectHandle().getObjGen() || page == pages[1].getObjectHandle().getObjGen())
          << key;
      ++count;
    }
    EXPECT_EQ(count, kNames);
  }
  if (UnderWine(target)) {
    EXPECT_NE(HostCommand("qpdf --check '" + HostPathOf(target) + "'").find("No syntax or stream encoding errors"),
              std::string::npos);
  }
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
