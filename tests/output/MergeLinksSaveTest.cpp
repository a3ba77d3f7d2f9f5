// A merge of two small manuals that both use named destinations (some of the same names), page
// labels, links to names and document information: every link of the merge leads to the page it
// led to in its own file, read with qpdf and as the window reads it (PDFium), each page keeps its
// label and the first file's information comes along. The sources and the merges are left for the
// host tools' check (check_merged_links.py).
#include <gtest/gtest.h>

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <map>
#include <optional>

#include "OutputTestImages.h"
#include "SaveTestSupport.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted by these tests

namespace {

using OH = QPDFObjectHandle;

// One link of a manual: on page `on`, to `target` written as `form`.
struct Link {
  int on;
  std::string form;  // "string" or "name": a /Dest; "goto-string", "goto-name": a go-to action; "page": [page /Fit]
  std::string target;  // a name, or for "page" the page index
};

struct Manual {
  std::string tag;     // the pages show <tag>1, <tag>2, ...
  int pages;
  std::string labels;  // the /PageLabels dictionary
  std::vector<std::pair<std::string, int>> tree;        // /Names /Dests: name, page
  std::vector<std::pair<std::string, int>> dictionary;  // the old /Dests: name, page
  std::vector<Link> links;
  std::string title, author;
  int moreNames = 0;  // further tree names "n000", "n001", ... leading to the pages in turn
};

OH FitDest(OH page) {
  OH dest = OH::newArray();
  dest.appendItem(page);
  dest.appendItem(OH::newName("/Fit"));
  return dest;
}

std::string MakeManual(const Manual& m) {
  QPDF pdf;
  pdf.emptyPDF();
  OH font = pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  std::vector<OH> pages;
  for (int i = 0; i < m.pages; ++i) {
    OH page = OH::parse("<< /Type /Page /MediaBox [0 0 612 792] /Annots [] /Resources << /Font << >> >> >>");
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Contents",
                    OH::newStream(&pdf, "BT /F1 24 Tf 72 700 Td (" + m.tag + std::to_string(i + 1) + ") Tj ET\n"));
    pages.push_back(pdf.makeIndirectObject(page));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pages.back()), false);
  }
  int row = 0;
  for (const Link& l : m.links) {
    OH link = OH::parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] >>");
    link.replaceKey("/Rect", OH::newArray(QPDFObjectHandle::Rectangle(72, 600 - 24 * row, 300, 620 - 24 * row)));
    ++row;
    OH target = l.form == "page"                    ? FitDest(pages[size_t(std::stoi(l.target))])
                : l.form.find("name") != l.form.npos ? OH::newName("/" + l.target)
                                                     : OH::newString(l.target);
    if (l.form.rfind("goto", 0) == 0) {
      OH action = OH::parse("<< /S /GoTo >>");
      action.replaceKey("/D", target);
      link.replaceKey("/A", action);
    } else {
      link.replaceKey("/Dest", target);
    }
    pages[size_t(l.on)].getKey("/Annots").appendItem(pdf.makeIndirectObject(link));
  }
  OH root = pdf.getRoot();
  if (!m.tree.empty()) {
    QPDFNameTreeObjectHelper tree = QPDFNameTreeObjectHelper::newEmpty(pdf);
    for (const auto& [name, page] : m.tree) tree.insert(name, FitDest(pages[size_t(page)]));
    for (int i = 0; i < m.moreNames; ++i) {
      char name[16];
      snprintf(name, sizeof name, "n%03d", i);
      tree.insert(name, pdf.makeIndirectObject(FitDest(pages[size_t(i % m.pages)])));
    }
    root.replaceKey("/Names", OH::newDictionary());
    root.getKey("/Names").replaceKey("/Dests", tree.getObjectHandle());
  }
  if (!m.dictionary.empty()) {
    OH dests = OH::newDictionary();
    for (const auto& [name, page] : m.dictionary) dests.replaceKey("/" + name, FitDest(pages[size_t(page)]));
    root.replaceKey("/Dests", pdf.makeIndirectObject(dests));
  }
  root.replaceKey("/PageLabels", OH::parse(m.labels));
  OH info = OH::newDictionary();
  info.replaceKey("/Title", OH::newUnicodeString(m.title));
  info.replaceKey("/Author", OH::newUnicodeString(m.author));
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
  return WritePdfBytes(pdf);
}

// The two manuals: both name "shared" and "common" (once in the old dictionary, once in the tree),
// and the second also holds "shared-2", a name a renamed "shared" could take. The first has
// hundreds of names more, more than one node of a name tree holds. Each links to its
// names in every written form; "a-late" leads to a page the merges leave out, and the second
// manual's "intro" is one it does not hold (the first does).
const Manual kFirst{"A",
                    5,
                    "<< /Nums [0 << /S /r >> 2 << /S /D >>] >>",
                    {{"intro", 0}, {"shared", 2}, {"a-late", 3}},
                    {{"legacy", 1}, {"common", 4}},
                    {{0, "string", "intro"}, {0, "string", "shared"}, {0, "goto-string", "shared"},
                     {0, "name", "legacy"}, {0, "goto-name", "common"}, {0, "string", "a-late"},
                     {0, "page", "4"}, {4, "string", "shared"}, {2, "goto-string", "intro"}},
                    "Manual A",
                    "Ann Author",
                    700};
const Manual kSecond{"B",
                     4,
                     "<< /Nums [0 << /P (Cover) >> 1 << /S /D /P (B-) >>] >>",
                     {{"b-only", 0}, {"shared-2", 1}, {"common", 2}, {"shared", 3}},
                     {{"bdict", 2}},
                     {{0, "string", "shared"}, {0, "goto-string", "shared-2"}, {0, "string", "common"},
                      {0, "string", "b-only"}, {0, "name", "bdict"}, {0, "goto-name", "shared"},
                      {2, "string", "intro"}, {3, "goto-string", "common"}, {1, "page", "0"}},
                     "Manual B",
                     "Bob"};

// Where a destination (an array, a name or string, or a go-to action's /D) leads in `pdf`: the
// index of its page, or nothing. Names are looked up in the tree first, then the old dictionary.
std::optional<int> Resolve(QPDF& pdf, OH dest) {
  if (dest.isName() || dest.isString()) {
    std::string key = dest.isName() ? dest.getName().substr(1) : dest.getStringValue();
    OH root = pdf.getRoot();
    OH names = root.getKey("/Names"), dictionary = root.getKey("/Dests");
    OH found;
    if (names.isDictionary() && names.getKey("/Dests").isDictionary())
      QPDFNameTreeObjectHelper(names.getKey("/Dests"), pdf).findObject(key, found);
    if ((!found.isInitialized() || found.isNull()) && dictionary.isDictionary()) found = dictionary.getKey("/" + key);
    dest = found;
  }
  if (dest.isDictionary()) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
  OH page = dest.getArrayItem(0);
  auto pages = pdf.getAllPages();
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].getObjGen() == page.getObjGen()) return int(i);
  return std::nullopt;
}

// Every named destination of the file: name -> where it leads.
std::map<std::string, std::optional<int>> NamedPages(QPDF& pdf) {
  std::map<std::string, std::optional<int>> named;
  OH names = pdf.getRoot().getKey("/Names"), dictionary = pdf.getRoot().getKey("/Dests");
  if (names.isDictionary() && names.getKey("/Dests").isDictionary())
    for (auto [key, dest] : QPDFNameTreeObjectHelper(names.getKey("/Dests"), pdf)) named[key] = Resolve(pdf, dest);
  if (dictionary.isDictionary())
    for (auto [key, dest] : dictionary.ditems()) named.emplace(key.substr(1), Resolve(pdf, dest));
  return named;
}

// Where each link annotation of a page leads, in the page's order.
std::vector<std::optional<int>> LinkTargets(QPDF& pdf, int pageIndex) {
  std::vector<std::optional<int>> targets;
  OH page = pdf.getAllPages().at(size_t(pageIndex));
  OH annots = page.getKey("/Annots");
  if (!annots.isArray()) return targets;
  for (OH annot : annots.aitems()) {
    if (!annot.getKey("/Subtype").isNameAndEquals("/Link")) continue;
    OH action = annot.getKey("/A");
    targets.push_back(Resolve(pdf, action.isDictionary() ? action.getKey("/D") : annot.getKey("/Dest")));
  }
  return targets;
}

std::string LabelOf(QPDF& pdf, int pageIndex) {
  OH label = QPDFPageLabelDocumentHelper(pdf).getLabelForPage(pageIndex);
  if (!label.isDictionary()) return "no label";
  std::string text = label.getKey("/P").isString() ? label.getKey("/P").getStringValue() : "";
  if (label.getKey("/S").isName()) text += label.getKey("/S").getName() + std::to_string(
      label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1);
  return text;
}

// Per page, the links the window finds (those that lead somewhere), by where they are on the page
// (each link of the manuals has a row of its own): the page each leads to.
using WindowPageLinks = std::map<int, int32_t>;
std::vector<WindowPageLinks> WindowLinks(const std::wstring& path, int32_t pageCount) {
  return OnWorker<std::vector<WindowPageLinks>>([&] {
    std::vector<WindowPageLinks> pages;
    WorkerDoc doc;
    if (LoadDocument(doc, path, std::nullopt).empty()) {
      for (int32_t page = 0; page < pageCount; ++page) {
        std::vector<PageLink> links;
        ReadPageLinks(doc, page, links);
        pages.emplace_back();
        for (const PageLink& link : links)
          if (!link.rects.empty()) pages.back()[int(link.rects[0].y0 * 1000 + 0.5f)] = link.destPage;
      }
    }
    CloseWorkerDoc(doc);
    return pages;
  });
}

class MergeLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWorker(); }
  static void TearDownTestSuite() { StopWorker(); }
  WicScope com;
};

TEST_F(MergeLinks, EveryLinkLeadsWhereItLedInItsOwnFile) {
  const std::wstring folder = SharedOutputFolder(L"merge-links");
  const std::string first = MakeManual(kFirst), second = MakeManual(kSecond);
  ASSERT_TRUE(WriteTestFile(folder + L"\\a.pdf", first));
  ASSERT_TRUE(WriteTestFile(folder + L"\\b.pdf", second));
  QPDF sources[2];
  sources[0].processMemoryFile("a", first.data(), first.size());
  sources[1].processMemoryFile("b", second.data(), second.size());
  const std::vector<WindowPageLinks> windowSources[2] = {WindowLinks(folder + L"\\a.pdf", kFirst.pages),
                                                         WindowLinks(folder + L"\\b.pdf", kSecond.pages)};

  struct Case {
    const wchar_t* file;
    std::vector<std::pair<int, int>> pages;  // per output page: manual (0, 1) and page index
    std::string title, author;
    bool kept;  // through documents kept for a series of saves, which all stay open to the end
  } cases[] = {
      // Page 4 of the first left out, a page of the second twice, the first's last page between.
      {L"merged-ab.pdf", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {0, 4}, {1, 2}, {1, 3}, {1, 0}}, "Manual A",
       "Ann Author", false},
      {L"merged-ba.pdf", {{1, 3}, {1, 0}, {0, 0}, {0, 4}, {0, 2}, {1, 1}}, "Manual B", "Bob", false},
      {L"merged-kept.pdf", {{0, 0}, {1, 0}, {0, 2}, {1, 3}, {0, 4}, {1, 2}}, "Manual A", "Ann Author", true},
  };
  std::string manifest;  // per merge: its file, then manual:page per output page
  for (const Case& c : cases) {
    manifest += ToUtf8(c.file);
    for (const auto& [manual, index] : c.pages)
      manifest += std::string(manual == 0 ? " a.pdf:" : " b.pdf:") + std::to_string(index);
    manifest += "\n";
  }
  ASSERT_TRUE(WriteTestFile(folder + L"\\merges.txt", manifest));
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file));
    std::vector<PageItem> pages;
    for (const auto& [manual, index] : c.pages)
      pages.push_back(MakePage(int32_t(pages.size() + 1), manual + 1, index));
    Job job = MakeSaveJob(folder + L"\\" + c.file, pages,
                          {MakePdfSource(1, first, L"a"), MakePdfSource(2, second, L"b")});
    std::shared_ptr<KeptSources> kept = c.kept ? KeepSourcesFor(pages, false) : nullptr;
    WritePdf(job, kept.get());
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(job.output), 0);

    auto out = OpenSaved(job.output);
    ASSERT_EQ(out->getAllPages().size(), c.pages.size());
    int links = 0;
    for (size_t i = 0; i < c.pages.size(); ++i) {
      SCOPED_TRACE("output page " + std::to_string(i + 1));
      QPDF& source = sources[c.pages[i].first];
      const int index = c.pages[i].second;
      EXPECT_EQ(LabelOf(*out, int(i)), LabelOf(source, index));
      std::vector<std::optional<int>> before = LinkTargets(source, index), after = LinkTargets(*out, int(i));
      ASSERT_EQ(after.size(), before.size());
      for (size_t k = 0; k < before.size(); ++k) {
        SCOPED_TRACE("link " + std::to_string(k));
        ++links;
        // Where the link led, if that page is in the merge: any output page showing it will do.
        std::optional<int> expected;
        if (before[k] && after[k]) {
          EXPECT_EQ(c.pages[size_t(*after[k])], std::make_pair(c.pages[i].first, *before[k]));
          continue;
        }
        for (size_t j = 0; j < c.pages.size() && before[k]; ++j)
          if (c.pages[j] == std::make_pair(c.pages[i].first, *before[k])) expected = int(j);
        EXPECT_EQ(after[k], expected);
      }
    }
    EXPECT_GT(links, 10);

    // Every destination that leads to a page of the merge is there, under its name or a new one.
    size_t carried = 0;
    for (QPDF& source : sources)
      for (const auto& [name, page] : NamedPages(source))
        for (const auto& p : c.pages)
          if (page && p == std::make_pair(&source == &sources[0] ? 0 : 1, *page)) {
            ++carried;
            break;
          }
    EXPECT_EQ(NamedPages(*out).size(), carried);

    // The window finds each link that leads to a page of the merge, and leads there; a link to a
    // page left out leads nowhere.
    const std::vector<WindowPageLinks> window = WindowLinks(job.output, int32_t(c.pages.size()));
    ASSERT_EQ(window.size(), c.pages.size());
    for (size_t i = 0; i < c.pages.size(); ++i) {
      SCOPED_TRACE("in the window, output page " + std::to_string(i + 1));
      const WindowPageLinks& before = windowSources[c.pages[i].first][size_t(c.pages[i].second)];
      WindowPageLinks expected;  // the first output page showing the page each led to
      for (const auto& [row, target] : before)
        for (size_t j = 0; j < c.pages.size() && !expected.count(row); ++j)
          if (c.pages[j] == std::make_pair(c.pages[i].first, int(target))) expected[row] = int32_t(j);
      EXPECT_EQ(window[i], expected);
    }

    OH info = out->getTrailer().getKey("/Info");
    ASSERT_TRUE(info.isDictionary());  // the last check of a case
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), c.title);
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), c.author);
  }
}

}  // namespace
