// A save whose pages all come from one file writes that file with its page tree changed: which
// saves do, and what they write (pages turned, removed and repeated, with their links, named
// destinations and form, nothing left of a removed page), in memory near qpdf's own for the
// document (the tests run in a process of their own, so the peak memory read is the save's).
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "output/PagesInPlace.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/FullDocumentPdf.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // no window: nothing is posted

namespace {

Source Derived(int32_t id, int32_t parent) {
  Source s;
  s.id = id;
  s.parentId = parent;
  s.pageCount = 1;
  return s;
}

TEST(SaveInPlace, OnlyPagesOfOnePdfAreWrittenInPlace) {
  Source pdf;
  pdf.id = 1;
  pdf.pageCount = 4;
  Source other;
  other.id = 2;
  Source image;
  image.id = 3;
  image.isImage = true;
  const std::vector<Source> sources{pdf, other, image, MakeBlankSource(4, 595, 842), Derived(5, 1)};
  const struct Case {
    const char* name;
    std::vector<PageItem> pages;
    int32_t inPlace;
  } cases[] = {
      {"every page of one file", {MakePage(1, 1, 0), MakePage(2, 1, 1), MakePage(3, 1, 2), MakePage(4, 1, 3)}, 1},
      {"turned, reordered, half removed, one twice",
       {MakePage(1, 1, 2, 1), MakePage(2, 1, 0), MakePage(3, 1, 2, 3)},
       1},
      {"one page of four, even listed twice", {MakePage(1, 1, 3), MakePage(2, 1, 3)}, 0},
      {"pages of two files", {MakePage(1, 1, 0), MakePage(2, 2, 0)}, 0},
      {"a blank page inserted", {MakePage(1, 1, 0), MakePage(2, 4, 0)}, 0},
      {"an image", {MakePage(1, 3, 0)}, 0},
      {"a cropped page, whose file is made from another", {MakePage(1, 5, 0)}, 0},
      {"a page whose source is missing", {MakePage(1, 9, 0)}, 0},
      {"no pages", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(InPlaceSourceId(c.pages, sources), c.inPlace) << c.name;
}

// What one page of the saved file shows, by its content.
std::string Shows(QPDFPageObjectHelper page) {
  const std::string content = PageContent(page);
  for (int n = 1; n <= 4; ++n)
    if (content.find("(P" + std::to_string(n) + ")") != std::string::npos) return "P" + std::to_string(n);
  return "?";
}

TEST(SaveInPlace, TurnedRemovedAndRepeatedPagesKeepLinksAndNamesAndLeaveNothingOfTheRemovedPage) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"save-in-place");
  const std::wstring target = folder + L"\\turned.pdf";
  // Page 2 is removed, page 1 is listed twice (both turned once), page 4 turned twice.
  Job job = MakeSaveJob(target, {MakePage(1, 1, 0, 1), MakePage(2, 1, 2), MakePage(3, 1, 0, 1), MakePage(4, 1, 3, 2)},
                        {MakePdfSource(1, MakeFullDocumentPdf(), L"full")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(target), 0);

  auto saved = OpenSaved(target);
  std::vector<QPDFPageObjectHelper> out = QPDFPageDocumentHelper(*saved).getAllPages();
  ASSERT_EQ(out.size(), 4u);
  const char* shows[] = {"P1", "P3", "P1", "P4"};
  const int turns[] = {90, 0, 90, 180};
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(Shows(out[i]), shows[i]) << i;
    EXPECT_EQ(PageRotate(out[i]), turns[i]) << i;
  }
  EXPECT_NE(out[0].getObjectHandle().getObjGen(), out[2].getObjectHandle().getObjGen());

  // Page 1's link to page 4 leads to it on both copies of page 1; its link to "chap2" is kept, and
  // "chap2" leads to page 3, now the second page.
  for (size_t copy : {size_t{0}, size_t{2}}) {
    int toLast = 0, named = 0;
    for (QPDFObjectHandle annot : out[copy].getObjectHandle().getKey("/Annots").aitems()) {
      if (DestPage(annot.getKey("/Dest"), out) == 3) ++toLast;
      if (annot.getKey("/Dest").isString() && annot.getKey("/Dest").getUTF8Value() == "chap2") ++named;
    }
    EXPECT_EQ(toLast, 1) << copy;
    EXPECT_EQ(named, 1) << copy;
  }
  QPDFObjectHandle root = saved->getRoot();
  QPDFObjectHandle tree = root.getKey("/Names").getKey("/Dests").getKey("/Names");
  ASSERT_EQ(tree.getArrayNItems(), 2);
  EXPECT_EQ(tree.getArrayItem(0).getUTF8Value(), "chap2");
  EXPECT_EQ(DestPage(tree.getArrayItem(1), out), 1);
  EXPECT_EQ(DestPage(root.getKey("/Dests").getKey("/first"), out), 0);
  EXPECT_FALSE(root.getKey("/Dests").hasKey("/second")) << "it named the removed page";
  EXPECT_FALSE(root.hasKey("/OpenAction")) << "it opened at the removed page";
  EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "en-GB");
  EXPECT_TRUE(root.getKey("/Names").getKey("/EmbeddedFiles").isDictionary());
  // The form holds the fields of the pages written; the radio group of the removed page is gone.
  std::vector<std::string> fields;
  for (QPDFObjectHandle field : root.getKey("/AcroForm").getKey("/Fields").aitems())
    fields.push_back(field.getKey("/T").getUTF8Value());
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ(fields, (std::vector<std::string>{"agree", "city", "name", "note"}));
  EXPECT_FALSE(root.hasKey("/Outlines")) << "the job has no outline: the file's own is not written as it was";

  // Nothing written leads to the removed page or holds its content.
  for (QPDFObjectHandle object : saved->getAllObjects()) {
    if (object.isStream()) {
      std::shared_ptr<Buffer> data = object.getStreamData(qpdf_dl_all);
      const std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      EXPECT_EQ(text.find("(P2)"), std::string::npos) << "the removed page's content is in the file";
    }
    if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) {
      bool written = false;
      for (QPDFPageObjectHelper& page : out) written = written || page.getObjectHandle().getObjGen() == object.getObjGen();
      EXPECT_TRUE(written) << "a page object not in the page tree is in the file";
    }
  }
  saved.reset();

  if (UnderWine(target)) {
    const std::string path = "'" + HostPathOf(target) + "'";
    EXPECT_NE(HostCommand("qpdf --check " + path).find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_EQ(HostCommand("pdfinfo " + path + " | awk '/^Pages:/ {print $2}'"), "4\n");
    EXPECT_EQ(HostCommand("pdfinfo -f 1 -l 4 " + path + " | awk '/ rot:/ {print $NF}'"), "90\n0\n90\n180\n");
    EXPECT_EQ(HostCommand("pdftotext " + path + " - | tr -s ' \\n\\f' ' '"), "P1 P3 P1 P4 ");
  }
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

// Two pages under a middle node of the page tree, and one page object outside the tree; the first
// page's link leads to `linkTarget` ("outside": the page outside the tree, "middle": the middle
// node, else the second page), and with `pageEntry` names the middle node as its page.
std::string NestedTreeWithStrayTargets(const std::string& linkTarget, bool pageEntry) {
  QPDF pdf;
  pdf.emptyPDF();
  auto name = [](const char* n) { return QPDFObjectHandle::newName(n); };
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  QPDFObjectHandle middle = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  middle.replaceKey("/Type", name("/Pages"));
  middle.replaceKey("/Parent", root);
  std::vector<QPDFObjectHandle> pages;
  for (const char* text : {"(P1)", "(P2)", "(Stray)"}) {
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", name("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 200, 200)));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string("BT ") + text + " Tj ET"));
    page.replaceKey("/Parent", middle);
    pages.push_back(page);
  }
  middle.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{pages[0], pages[1]}));
  middle.replaceKey("/Count", QPDFObjectHandle::newInteger(2));
  root.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{middle}));
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(2));
  QPDFObjectHandle target = linkTarget == "outside" ? pages[2] : linkTarget == "middle" ? middle : pages[1];
  QPDFObjectHandle link = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  link.replaceKey("/Type", name("/Annot"));
  link.replaceKey("/Subtype", name("/Link"));
  link.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(10, 10, 50, 50)));
  link.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{target, name("/Fit")}));
  if (pageEntry) link.replaceKey("/P", middle);
  pages[0].replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{link}));
  return WritePdfBytes(pdf);
}

// Every page is written, but something written leads to a page or page-tree node that is not: that
// reference is made null as when a page is removed, and nothing of the node is written.
TEST(SaveInPlace, AllPagesWrittenLeaveNoReferenceToAPageNodeTheyDoNotWrite) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"save-in-place-stray");
  const std::wstring target = folder + L"\\turned.pdf";
  struct Case {
    const char* linkTarget;
    bool pageEntry;
    bool linkKept;  // the link still leads to a page (the second)
  };
  for (const Case& c : {Case{"outside", false, false}, Case{"middle", false, false}, Case{"second", true, true},
                        Case{"second", false, true}}) {
    SCOPED_TRACE(std::string(c.linkTarget) + (c.pageEntry ? " with /P" : ""));
    Job job = MakeSaveJob(target, {MakePage(1, 1, 0, 1), MakePage(2, 1, 1, 1)},
                          {MakePdfSource(1, NestedTreeWithStrayTargets(c.linkTarget, c.pageEntry), L"nested")});
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    auto saved = OpenSaved(target);
    std::vector<QPDFPageObjectHelper> out = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(PageRotate(out[0]), 90);
    QPDFObjectHandle link = out[0].getObjectHandle().getKey("/Annots").getArrayItem(0);
    EXPECT_FALSE(link.hasKey("/P")) << "the annotation leads to a node of the old tree";
    EXPECT_EQ(DestPage(link.getKey("/Dest"), out), c.linkKept ? 1 : -1);
    const QPDFObjGen tree = saved->getRoot().getKey("/Pages").getObjGen();
    for (QPDFObjectHandle object : saved->getAllObjects()) {
      if (!object.isDictionary()) continue;
      if (object.getKey("/Type").isNameAndEquals("/Pages")) {
        EXPECT_EQ(object.getObjGen(), tree) << "an old tree node";
      }
      if (object.getKey("/Type").isNameAndEquals("/Page")) {
        EXPECT_TRUE(object.getObjGen() == out[0].getObjectHandle().getObjGen() ||
                    object.getObjGen() == out[1].getObjectHandle().getObjGen())
            << "a page object not in the page tree is in the file";
      }
    }
    saved.reset();
    DeleteFileW(target.c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

// A long document whose pages each have dictionaries of their own, every page turned: the save
// holds about what qpdf holds of the document read whole, not that and a copy of it.
TEST(SaveInPlace, ALongDocumentTurnedHoldsItsObjectsOnce) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  constexpr int kPages = 60000;
  const std::string pdf = MakeSharedContentPagesPdf(kPages, true);
  const uint64_t start = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(start, 0u);
  uint64_t once = 0;  // the document read with qpdf, every page with it
  {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("long", pdf.data(), pdf.size());
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(doc).getAllPages()) page.getObjectHandle().getKeys();
    once = PeakMemoryOf(GetCurrentProcess()) - start;
  }

  const std::wstring folder = MakeTestFolder(L"save-in-place-long");
  const std::wstring target = folder + L"\\long.pdf";
  std::vector<PageItem> pages;
  for (int32_t i = 0; i < kPages; ++i) pages.push_back(MakePage(i + 1, 1, i, 1));
  Job job = MakeSaveJob(target, std::move(pages), {MakePdfSource(1, pdf, L"long")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  const uint64_t peak = PeakMemoryOf(GetCurrentProcess()) - start;
  printf("the save took %llu MB; the document read takes %llu MB\n",
         static_cast<unsigned long long>(peak >> 20), static_cast<unsigned long long>(once >> 20));
  EXPECT_LT(peak, once * 6 / 5) << "the save took " << (peak >> 20) << " MB; the document read takes " << (once >> 20)
                                << " MB";
  {
    auto saved = OpenSaved(target);
    const std::vector<QPDFPageObjectHelper> out = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(out.size(), static_cast<size_t>(kPages));
    EXPECT_EQ(PageRotate(out.front()), 90);
    EXPECT_EQ(PageRotate(out.back()), 90);
  }
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
