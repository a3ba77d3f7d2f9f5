// A save keeps what the file held: a document with an outline, a form, an attachment, metadata,
// page labels and named destinations, opened by the worker as the program opens it, saved
// unchanged, reordered, with a page removed and combined with another file; read back with qpdf
// and by the worker. The files are left for the host tools' check (check_kept_parts.py).
#include <gtest/gtest.h>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <algorithm>
#include <set>
#include <tuple>

#include "../engine/WorkerHarness.h"
#include "SaveTestSupport.h"
#include "output/CatalogCarryOver.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/FullDocumentPdf.h"
#include "support/TestPdfs.h"

namespace {

using SaveKeeps = WorkerTest;
using Outline = std::vector<std::tuple<std::wstring, int32_t, int32_t>>;  // title, depth, page

Outline OutlineOf(const std::vector<OutlineItem>& items) {
  Outline out;
  for (const OutlineItem& i : items) out.emplace_back(i.title, i.depth, i.page);
  return out;
}

// The index of the output page whose content shows `text`, or -1.
int PageShowing(const std::vector<QPDFPageObjectHelper>& pages, const std::string& text) {
  for (size_t i = 0; i < pages.size(); ++i)
    if (PageContent(pages[i]).find("(" + text + ")") != std::string::npos) return static_cast<int>(i);
  return -1;
}

// Field full name -> value (a name for buttons, the text otherwise), over the output's form.
std::map<std::string, std::string> FieldValues(QPDF& pdf) {
  std::map<std::string, std::string> values;
  QPDFAcroFormDocumentHelper forms(pdf);
  for (QPDFFormFieldObjectHelper field : forms.getFormFields()) {
    QPDFObjectHandle value = field.getValue();
    values[field.getFullyQualifiedName()] = value.isName() ? value.getName() : field.getValueAsString();
  }
  return values;
}

// Label of each page as style + number ("/r1"), "" for a page without one, or nothing at all.
std::vector<std::string> Labels(QPDF& pdf) {
  std::vector<std::string> labels;
  QPDFPageLabelDocumentHelper helper(pdf);
  if (!helper.hasPageLabels()) return labels;
  for (size_t i = 0; i < pdf.getAllPages().size(); ++i) {
    QPDFObjectHandle label = helper.getLabelForPage(static_cast<long long>(i));
    std::string text = label.getKey("/S").isName() ? label.getKey("/S").getName() : "";
    long long start = label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1;
    labels.push_back(text + std::to_string(start));
  }
  return labels;
}

// The job the save command makes of the opened file: its pages in `order`, its outline.
Job SaveJobOf(const LoadResult& opened, const std::vector<int32_t>& order, const std::wstring& output) {
  std::vector<PageItem> pages;
  for (size_t i = 0; i < order.size(); ++i)
    pages.push_back(MakePage(static_cast<int32_t>(i + 1), opened.sources[0].id, order[i]));
  Job job = MakeSaveJob(output, pages, {opened.sources[0]});
  job.outline[opened.sources[0].id] = opened.outlines.at(0);
  return job;
}

TEST_F(SaveKeeps, OutlineFormAttachmentMetadataLabelsAndDestinationsFollowThePages) {
  std::wstring fixture = WriteFixture(folder_, L"keepsake.pdf", MakeFullDocumentPdf());
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 1u);
  ASSERT_EQ(OutlineOf(opened->outlines.at(0)), (Outline{{L"Chapter 1", 0, 0}, {L"Section 1.1", 1, 1},
                                                        {L"Chapter 2", 0, 2}, {L"Section 2.1", 1, 3}}));

  const std::map<std::string, std::string> allFields{
      {"name", "Alice"}, {"agree", "/Yes"}, {"choice", "/B"}, {"city", "Rome"}, {"note", "Last"}};
  struct Case {
    const wchar_t* file;
    std::vector<int32_t> order;  // source page per output page
    Outline outline;             // as the worker reads the saved file back
    std::vector<std::string> labels;
    int opensAt;                 // output page of the open action; -1: none
    std::map<std::string, std::string> fields;
  } cases[] = {
      {L"unchanged.pdf", {0, 1, 2, 3},
       {{L"Chapter 1", 0, 0}, {L"Section 1.1", 1, 1}, {L"Chapter 2", 0, 2}, {L"Section 2.1", 1, 3}},
       {"/r1", "/r2", "/D1", "/D2"}, 1, allFields},
      {L"reordered.pdf", {2, 3, 0, 1},
       {{L"Chapter 1", 0, 2}, {L"Section 1.1", 1, 3}, {L"Chapter 2", 0, 0}, {L"Section 2.1", 1, 1}},
       {}, -1, allFields},
      {L"removed.pdf", {0, 2, 3},
       {{L"Chapter 1", 0, 0}, {L"Chapter 2", 0, 1}, {L"Section 2.1", 1, 2}},
       {"/r1", "/D1", "/D2"}, -1,
       {{"name", "Alice"}, {"agree", "/Yes"}, {"city", "Rome"}, {"note", "Last"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file));
    Job job = SaveJobOf(*opened, c.order, SharedOutputFolder(L"keep") + L"\\" + c.file);
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(job.output), 0);

    auto reopened = OpenPaths({job.output});
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->outlines.size(), 1u);
    EXPECT_EQ(OutlineOf(reopened->outlines[0]), c.outline);

    auto pdf = OpenSaved(job.output);
    auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    ASSERT_EQ(pages.size(), c.order.size());
    auto outputOf = [&](int32_t sourcePage) {
      auto at = std::find(c.order.begin(), c.order.end(), sourcePage);
      return at == c.order.end() ? -1 : static_cast<int>(at - c.order.begin());
    };
    QPDFObjectHandle root = pdf->getRoot();

    // The form: fields of the kept pages with their values, one /Fields entry per field.
    EXPECT_EQ(FieldValues(*pdf), c.fields);
    EXPECT_EQ(root.getKey("/AcroForm").getKey("/Fields").getArrayNItems(), int(c.fields.size()));
    EXPECT_TRUE(root.getKey("/AcroForm").getKey("/DR").getKey("/Font").hasKey("/Helv"));

    // Attachment, metadata and the document's way of opening, whatever the pages.
    auto files = QPDFEmbeddedFileDocumentHelper(*pdf).getEmbeddedFiles();
    ASSERT_EQ(files.count("notes.txt"), 1u);
    auto data = files["notes.txt"]->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), "kept notes");
    auto xmp = root.getKey("/Metadata").getStreamData(qpdf_dl_all);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(xmp->getBuffer()), xmp->getSize()).find("Keepsake"),
              std::string::npos);
    EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "en-GB");
    EXPECT_TRUE(root.getKey("/PageMode").isNameAndEquals("/UseOutlines"));
    EXPECT_TRUE(root.getKey("/PageLayout").isNameAndEquals("/OneColumn"));
    EXPECT_TRUE(root.getKey("/ViewerPreferences").getKey("/DisplayDocTitle").getBoolValue());
    // The layer listed is the one the first page's content uses.
    QPDFObjectHandle layer = root.getKey("/OCProperties").getKey("/OCGs").getArrayItem(0);
    QPDFObjectHandle used = pages[size_t(outputOf(0))].getObjectHandle().getKey("/Resources")
                                .getKey("/Properties").getKey("/L1");
    EXPECT_EQ(layer.getObjGen(), used.getObjGen());

    // Named destination, links, open action and labels follow their pages.
    QPDFObjectHandle dests = root.getKey("/Names").getKey("/Dests").getKey("/Names");
    ASSERT_EQ(dests.getArrayNItems(), 2);
    EXPECT_EQ(dests.getArrayItem(0).getStringValue(), "chap2");
    EXPECT_EQ(DestPage(dests.getArrayItem(1), pages), outputOf(2));
    QPDFObjectHandle oldDests = root.getKey("/Dests");  // those of a page left out stay behind
    EXPECT_EQ(DestPage(oldDests.getKey("/first"), pages), outputOf(0));
    EXPECT_EQ(oldDests.hasKey("/second") ? DestPage(oldDests.getKey("/second"), pages) : -1, outputOf(1));
    QPDFObjectHandle annots = pages[size_t(PageShowing(pages, "P1"))].getObjectHandle().getKey("/Annots");
    int links = 0;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (!annot.getKey("/Subtype").isNameAndEquals("/Link")) continue;
      ++links;
      QPDFObjectHandle dest = annot.getKey("/Dest");
      if (dest.isString())
        EXPECT_EQ(dest.getStringValue(), "chap2");
      else
        EXPECT_EQ(DestPage(dest, pages), PageShowing(pages, "P4")) << "the link to the last page";
    }
    EXPECT_EQ(links, 2);
    EXPECT_EQ(root.hasKey("/OpenAction") ? DestPage(root.getKey("/OpenAction"), pages) : -1, c.opensAt);
    EXPECT_EQ(Labels(*pdf), c.labels);
  }
}

TEST_F(SaveKeeps, CombinedFilesKeepTheFirstFilesPartsAndTheNamesAndLabelsOfTheirPages) {
  TestPdfOptions other;
  other.pages = {{612, 792, "Other"}};
  other.outline = {{"Other start", 0}};
  std::wstring first = WriteFixture(folder_, L"first.pdf", MakeFullDocumentPdf());
  std::wstring second = WriteFixture(folder_, L"second.pdf", MakeTestPdf(other));
  auto opened = OpenPaths({first, second});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 2u);
  const int32_t a = opened->sources[0].id, b = opened->sources[1].id;
  Job job = MakeSaveJob(SharedOutputFolder(L"keep") + L"\\combined.pdf",
                        {MakePage(1, a, 0), MakePage(2, b, 0), MakePage(3, a, 2)}, opened->sources);
  job.outline[a] = opened->outlines[0];
  job.outline[b] = opened->outlines[1];
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);

  // Each outlined file gets an entry of its own, its items one level deeper.
  auto reopened = OpenPaths({job.output});
  ASSERT_TRUE(reopened);
  EXPECT_EQ(OutlineOf(reopened->outlines.at(0)),
            (Outline{{L"first", 0, 0}, {L"Chapter 1", 1, 0}, {L"Chapter 2", 1, 2}, {L"second", 0, 1},
                     {L"Other start", 1, 1}}));

  auto pdf = OpenSaved(job.output);
  QPDFObjectHandle root = pdf->getRoot();
  EXPECT_EQ(QPDFEmbeddedFileDocumentHelper(*pdf).getEmbeddedFiles().count("notes.txt"), 1u);
  EXPECT_TRUE(root.getKey("/Metadata").isStream());
  EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "en-GB");
  EXPECT_TRUE(root.getKey("/OCProperties").isDictionary());
  EXPECT_TRUE(root.getKey("/ViewerPreferences").isDictionary());
  // Named destinations and labels follow the pages; the open action stays behind.
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  QPDFObjectHandle dests = root.getKey("/Names").getKey("/Dests").getKey("/Names");
  ASSERT_EQ(dests.getArrayNItems(), 2);
  EXPECT_EQ(dests.getArrayItem(0).getStringValue(), "chap2");
  EXPECT_EQ(DestPage(dests.getArrayItem(1), pages), 2);
  EXPECT_EQ(root.getKey("/Dests").getKeys(), std::set<std::string>{"/first"});  // page 2 is left out
  EXPECT_EQ(DestPage(root.getKey("/Dests").getKey("/first"), pages), 0);
  EXPECT_FALSE(root.hasKey("/OpenAction"));
  EXPECT_EQ(Labels(*pdf), (std::vector<std::string>{"/r1", "/D1", "/D1"}));  // the second file has none
  EXPECT_EQ(FieldValues(*pdf), (std::map<std::string, std::string>{
                                   {"name", "Alice"}, {"agree", "/Yes"}, {"city", "Rome"}}));

  // Clearing the document information leaves the metadata behind too.
  Job cleared = MakeSaveJob(folder_ + L"\\cleared.pdf", {MakePage(1, a, 0)}, opened->sources);
  cleared.settings.clearInfo = true;
  WritePdf(cleared);
  ASSERT_TRUE(cleared.ok) << ToUtf8(cleared.error);
  auto clearedPdf = OpenSaved(cleared.output);
  EXPECT_FALSE(clearedPdf->getRoot().hasKey("/Metadata"));
  EXPECT_FALSE(clearedPdf->getTrailer().hasKey("/Info"));
  EXPECT_EQ(clearedPdf->getRoot().getKey("/Lang").getUTF8Value(), "en-GB");
}

TEST(CatalogCarryOver, PlanFollowsWhereThePagesComeFrom) {
  std::vector<Source> sources{MakePdfSource(1, MakeSimplePdf(3), L"a"), MakePdfSource(2, MakeSimplePdf(1), L"b"),
                              MakeBlankSource(3, 595, 842), MakeImageSource(4, "x", L"C:\\p.jpg")};
  struct Case {
    const char* name;
    std::vector<PageItem> pages;
    CatalogCarryPlan plan;
  } cases[] = {
      {"all pages in order", {MakePage(1, 1, 0), MakePage(2, 1, 1), MakePage(3, 1, 2)}, {1, true, true}},
      {"one left out", {MakePage(1, 1, 0), MakePage(3, 1, 2)}, {1, true, true}},
      {"reordered", {MakePage(1, 1, 1), MakePage(2, 1, 0)}, {1, true, false}},
      {"a page twice", {MakePage(1, 1, 0), MakePage(2, 1, 0)}, {1, true, false}},
      {"with a blank page", {MakePage(1, 1, 0), MakePage(2, 3, 0)}, {1, false, false}},
      {"first PDF after an image", {MakePage(1, 4, 0), MakePage(2, 2, 0), MakePage(3, 1, 0)}, {2, false, false}},
      {"no PDF at all", {MakePage(1, 3, 0), MakePage(2, 4, 0)}, {0, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogCarryPlan plan = PlanCatalogCarryOver(c.pages, sources);
    EXPECT_EQ(plan.sourceId, c.plan.sourceId);
    EXPECT_EQ(plan.onlySource, c.plan.onlySource);
    EXPECT_EQ(plan.keepsOrder, c.plan.keepsOrder);
  }
}

// Each page's label as qpdf's page-label helper reads it: style, prefix and number ("/D|A-|5"); a
// page without a label reads as one without style or prefix, and without a style no number shows.
std::vector<std::string> LabelTexts(QPDF& pdf) {
  std::vector<std::string> texts;
  QPDFPageLabelDocumentHelper helper(pdf);
  for (size_t i = 0; i < pdf.getAllPages().size(); ++i) {
    QPDFObjectHandle label = helper.getLabelForPage(static_cast<long long>(i));
    if (!label.isDictionary()) label = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle style = label.getKey("/S"), prefix = label.getKey("/P"), start = label.getKey("/St");
    texts.push_back((style.isName() ? style.getName() : "") + "|" + (prefix.isString() ? prefix.getStringValue() : "") +
                    "|" + (style.isName() ? std::to_string(start.isInteger() ? start.getIntValue() : 1) : ""));
  }
  return texts;
}

// The labels of a file's pages follow them into a save of the whole file (written in place) and
// into a merge, however the file writes its label tree: ranges rising in one /Nums array (the
// usual way), pages before the first range, a range whose label is no dictionary, ranges out of
// order, and a tree of kids.
TEST(CatalogCarryOver, PageLabelsOfEveryTreeFollowTheirPages) {
  const struct {
    const char* name;
    const char* tree;
  } cases[] = {
      {"rising", "<< /Nums [0 << /S /r >> 2 << /S /D /St 5 /P (A-) >> 4 << /P (x) >> ] >>"},
      {"gap before the first", "<< /Nums [1 << /S /R /St 3 >> 3 << /S /a >> ] >>"},
      {"label no dictionary", "<< /Nums [0 << /S /D >> 2 7 3 << /S /A /St 2 >> ] >>"},
      {"out of order", "<< /Nums [3 << /S /r >> 0 << /S /D /St 9 >> ] >>"},
      {"kids", "<< /Kids [ << /Nums [0 << /S /D >>] /Limits [0 0] >> << /Nums [3 << /S /r /P (p) >>] "
               "/Limits [3 3] >> ] >>"},
  };
  const std::wstring folder = SharedOutputFolder(L"keep");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF made;
    const std::string plain = MakeSimplePdf(5);
    made.processMemoryFile("labels", plain.data(), plain.size());
    made.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse(c.tree));
    const std::string bytes = WritePdfBytes(made);
    QPDF source;
    source.processMemoryFile("source", bytes.data(), bytes.size());
    const std::vector<std::string> want = LabelTexts(source);
    for (const bool merged : {false, true}) {
      SCOPED_TRACE(merged ? "merged" : "alone");
      std::vector<PageItem> pages;
      for (int32_t i = 0; i < 5; ++i) pages.push_back(MakePage(i + 1, 1, i));
      std::vector<Source> sources = {MakePdfSource(1, bytes, L"labels")};
      if (merged) {
        pages.push_back(MakePage(6, 2, 0));
        sources.push_back(MakePdfSource(2, MakeSimplePdf(1), L"other"));
      }
      Job job = MakeSaveJob(folder + L"\\labels.pdf", pages, sources);
      WritePdf(job);
      ASSERT_TRUE(job.ok) << ToUtf8(job.error);
      auto saved = OpenSaved(job.output);
      std::vector<std::string> got = LabelTexts(*saved);
      if (merged) {
        EXPECT_EQ(got.back(), "/D||1");  // the other file has none: its page counts from 1
        got.pop_back();
      }
      EXPECT_EQ(got, want);
    }
  }
}

TEST(CatalogCarryOver, PageLabelRangesStartWhereCountingBreaks) {
  using Ranges = std::vector<std::pair<int32_t, PageLabel>>;
  PageLabel r1{"/r", "", 1}, r2{"/r", "", 2}, d1{"/D", "", 1}, d2{"/D", "", 2}, d5{"/D", "", 5};
  PageLabel a1{"/D", "A-", 1}, plain{"", "Cover", 1}, plain2{"", "Cover", 2};
  EXPECT_EQ(CompactPageLabels({r1, r2, d1, d2}), (Ranges{{0, r1}, {2, d1}}));
  EXPECT_EQ(CompactPageLabels({r1, d1, d2}), (Ranges{{0, r1}, {1, d1}}));  // page ii left out
  EXPECT_EQ(CompactPageLabels({d1, d5}), (Ranges{{0, d1}, {1, d5}}));      // pages 2 to 4 left out
  EXPECT_EQ(CompactPageLabels({d1, a1}), (Ranges{{0, d1}, {1, a1}}));      // a new prefix
  EXPECT_EQ(CompactPageLabels({plain, plain2}), (Ranges{{0, plain}}));     // unnumbered: one range
  EXPECT_TRUE(CompactPageLabels({}).empty());
}

}  // namespace
