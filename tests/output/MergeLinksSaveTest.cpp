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

#include <algorithm>
#include <cctype>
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
  // "string" or "name": a /Dest; "goto-string", "goto-name": a go-to action; "page": [page /Fit] as a
  // /Dest, "goto-page" the same in a go-to action
  std::string form;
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
  // Destinations name their page by its number ([2 /XYZ 0 0 null]), as some producers write them
  // and as PDFium reads them: a page of the destination's own file.
  bool numbered = false;
  std::vector<std::pair<std::string, int>> outline;  // bookmarks: title, page (the last through a go-to action)
};

OH FitDest(OH page) {
  OH dest = OH::newArray();
  dest.appendItem(page);
  dest.appendItem(OH::newName("/Fit"));
  return dest;
}

// The manual's destination of its page `index`: the page object, or its number.
OH DestTo(const Manual& m, const std::vector<OH>& pages, int index) {
  if (!m.numbered) return FitDest(pages[size_t(index)]);
  return OH::parse("[" + std::to_string(index) + " /XYZ 0 0 null]");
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
    OH target = l.form.find("page") != l.form.npos  ? DestTo(m, pages, std::stoi(l.target))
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
    for (const auto& [name, page] : m.tree) tree.insert(name, DestTo(m, pages, page));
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
    // The old dictionary's last destination is held under /D of a dictionary of its own.
    for (const auto& [name, page] : m.dictionary) {
      OH dest = DestTo(m, pages, page);
      if (&name == &m.dictionary.back().first) dest = OH::parse("<< >>"), dest.replaceKey("/D", DestTo(m, pages, page));
      dests.replaceKey("/" + name, dest);
    }
    root.replaceKey("/Dests", pdf.makeIndirectObject(dests));
  }
  if (!m.outline.empty()) {
    OH outlines = pdf.makeIndirectObject(OH::parse("<< /Type /Outlines >>"));
    OH previous;
    for (const auto& [title, page] : m.outline) {
      OH item = pdf.makeIndirectObject(OH::newDictionary());
      item.replaceKey("/Title", OH::newUnicodeString(title));
      item.replaceKey("/Parent", outlines);
      if (&title == &m.outline.back().first) {
        OH action = OH::parse("<< /S /GoTo >>");
        action.replaceKey("/D", DestTo(m, pages, page));
        item.replaceKey("/A", action);
      } else {
        item.replaceKey("/Dest", DestTo(m, pages, page));
      }
      if (previous.isInitialized()) {
        previous.replaceKey("/Next", item);
        item.replaceKey("/Prev", previous);
      } else {
        outlines.replaceKey("/First", item);
      }
      previous = item;
    }
    outlines.replaceKey("/Last", previous);
    outlines.replaceKey("/Count", OH::newInteger(int(m.outline.size())));
    root.replaceKey("/Outlines", outlines);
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
// index of its page (named by the page object, or by its number as PDFium reads it), or nothing.
// Names are looked up in the tree first, then the old dictionary.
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
  if (page.isInteger()) {
    if (page.getIntValue() >= 0 && size_t(page.getIntValue()) < pages.size()) return int(page.getIntValue());
    return std::nullopt;
  }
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

// What the window reads of a file's outline: per bookmark, its title and page (-1: none).
std::vector<std::pair<std::wstring, int32_t>> WindowOutline(const std::wstring& path) {
  return OnWorker<std::vector<std::pair<std::wstring, int32_t>>>([&] {
    std::vector<std::pair<std::wstring, int32_t>> rows;
    WorkerDoc doc;
    std::vector<OutlineItem> items;
    if (LoadDocument(doc, path, std::nullopt).empty()) ReadOutline(doc.document, nullptr, 0, items);
    CloseWorkerDoc(doc);
    for (const OutlineItem& item : items) rows.emplace_back(item.title, item.page);
    return rows;
  });
}

// The manuals of a series of merges, written to a folder and read as qpdf and the window read them.
struct MergedManuals {
  std::vector<const Manual*> manuals;
  std::vector<std::string> bytes;
  std::vector<std::wstring> paths;
  std::vector<std::unique_ptr<QPDF>> read;
  std::vector<std::vector<WindowPageLinks>> window;
  std::vector<std::vector<OutlineItem>> outlines;  // as the window reads them, for the save job
};

// The manual's file: its tag in small letters (as "a.pdf").
std::string FileNameOf(const Manual& manual) {
  std::string name = manual.tag;
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name + ".pdf";
}

MergedManuals WriteManuals(const std::wstring& folder, const std::vector<const Manual*>& manuals) {
  MergedManuals m;
  m.manuals = manuals;
  for (const Manual* manual : manuals) {
    m.bytes.push_back(MakeManual(*manual));
    m.paths.push_back(folder + L"\\" + FromUtf8(FileNameOf(*manual)));
    EXPECT_TRUE(WriteTestFile(m.paths.back(), m.bytes.back()));
    m.read.push_back(std::make_unique<QPDF>());
    m.read.back()->processMemoryFile("manual", m.bytes.back().data(), m.bytes.back().size());
    m.window.push_back(WindowLinks(m.paths.back(), manual->pages));
    std::vector<OutlineItem> items;
    for (const auto& [title, page] : WindowOutline(m.paths.back())) items.push_back({title, 0, page});
    m.outlines.push_back(std::move(items));
  }
  return m;
}

// One merge of the manuals (source id: the manual's place from 1).
struct MergeCase {
  const wchar_t* file;
  std::vector<std::pair<int, int>> pages;  // per output page: manual and page index
  bool kept;  // through documents kept for a series of saves, which all stay open to the end
  bool labelled = true;  // each page keeps its label (a save of one file's pages in another order has none)
};

// The list the host tools' check (check_merged_links.py) reads beside the manuals: per merge its
// file, then file:page per output page. It checks the merges of more than one file.
void WriteManifest(const std::wstring& folder, const MergedManuals& m, const std::vector<MergeCase>& cases) {
  std::string manifest;
  for (const MergeCase& c : cases) {
    if (std::all_of(c.pages.begin(), c.pages.end(), [&](const auto& p) { return p.first == c.pages[0].first; }))
      continue;
    manifest += ToUtf8(c.file);
    for (const auto& [manual, index] : c.pages)
      manifest += " " + FileNameOf(*m.manuals[size_t(manual)]) + ":" + std::to_string(index);
    manifest += "\n";
  }
  EXPECT_TRUE(WriteTestFile(folder + L"\\merges.txt", manifest));
}

// Saves the merge and checks that every link of it leads to the page it led to in its own file,
// read with qpdf and as the window reads it (PDFium); a link to a page left out leads nowhere.
// Every named destination leading to a page of the merge is there, each page keeps its label,
// each bookmark leads to its page and the first file's information comes along. `links` counts the
// links checked.
void SaveAndCheckMerge(const std::wstring& folder, const MergedManuals& m, const MergeCase& c, int& links) {
  SCOPED_TRACE(ToUtf8(c.file));
  std::vector<PageItem> pages;
  for (const auto& [manual, index] : c.pages) pages.push_back(MakePage(int32_t(pages.size() + 1), manual + 1, index));
  std::vector<Source> sources;
  for (size_t k = 0; k < m.manuals.size(); ++k) {
    const std::string& tag = m.manuals[k]->tag;
    sources.push_back(MakePdfSource(int32_t(k + 1), m.bytes[k], std::wstring(tag.begin(), tag.end())));
  }
  Job job = MakeSaveJob(folder + L"\\" + c.file, pages, sources);
  for (size_t k = 0; k < m.manuals.size(); ++k)
    if (!m.outlines[k].empty()) job.outline[int32_t(k + 1)] = m.outlines[k];
  std::shared_ptr<KeptSources> kept = c.kept ? KeepSourcesFor(pages, false) : nullptr;
  WritePdf(job, kept.get());
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  // The first output page showing page `index` of manual `manual`.
  auto shownAt = [&](int manual, int index) -> std::optional<int> {
    for (size_t j = 0; j < c.pages.size(); ++j)
      if (c.pages[j] == std::make_pair(manual, index)) return int(j);
    return std::nullopt;
  };

  auto out = OpenSaved(job.output);
  ASSERT_EQ(out->getAllPages().size(), c.pages.size());
  for (size_t i = 0; i < c.pages.size(); ++i) {
    SCOPED_TRACE("output page " + std::to_string(i + 1));
    QPDF& source = *m.read[size_t(c.pages[i].first)];
    const int index = c.pages[i].second;
    EXPECT_EQ(LabelOf(*out, int(i)), c.labelled ? LabelOf(source, index) : "no label");
    std::vector<std::optional<int>> before = LinkTargets(source, index), after = LinkTargets(*out, int(i));
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k) {
      SCOPED_TRACE("link " + std::to_string(k));
      ++links;
      // Where the link led, if that page is in the merge: any output page showing it will do.
      if (before[k] && after[k]) {
        EXPECT_EQ(c.pages[size_t(*after[k])], std::make_pair(c.pages[i].first, *before[k]));
        continue;
      }
      EXPECT_EQ(after[k], before[k] ? shownAt(c.pages[i].first, *before[k]) : std::nullopt);
    }
  }

  // Every destination that leads to a page of the merge is there, under its name or a new one.
  size_t carried = 0;
  for (size_t k = 0; k < m.read.size(); ++k)
    for (const auto& [name, page] : NamedPages(*m.read[k]))
      if (page && shownAt(int(k), *page)) ++carried;
  EXPECT_EQ(NamedPages(*out).size(), carried);

  // The window finds each link that leads to a page of the merge, and leads there.
  const std::vector<WindowPageLinks> window = WindowLinks(job.output, int32_t(c.pages.size()));
  ASSERT_EQ(window.size(), c.pages.size());
  for (size_t i = 0; i < c.pages.size(); ++i) {
    SCOPED_TRACE("in the window, output page " + std::to_string(i + 1));
    const WindowPageLinks& before = m.window[size_t(c.pages[i].first)][size_t(c.pages[i].second)];
    WindowPageLinks expected;  // the first output page showing the page each led to
    for (const auto& [row, target] : before)
      if (std::optional<int> at = shownAt(c.pages[i].first, int(target))) expected[row] = int32_t(*at);
    EXPECT_EQ(window[i], expected);
  }

  // Each bookmark of a page in the merge leads to its first output page (the window's reading).
  std::map<std::wstring, int32_t> saved;
  for (const auto& [title, page] : WindowOutline(job.output)) saved[title] = page;
  for (size_t k = 0; k < m.outlines.size(); ++k)
    for (const OutlineItem& item : m.outlines[k]) {
      SCOPED_TRACE("bookmark " + ToUtf8(item.title));
      std::optional<int> at = item.page >= 0 ? shownAt(int(k), item.page) : std::nullopt;
      if (at) {
        EXPECT_EQ(saved.count(item.title) ? saved[item.title] : -2, *at);
      } else {
        EXPECT_EQ(saved.count(item.title), 0u);
      }
    }

  OH info = out->getTrailer().getKey("/Info");
  ASSERT_TRUE(info.isDictionary());  // the last check of a merge
  const Manual& first = *m.manuals[size_t(c.pages.front().first)];
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), first.title);
  EXPECT_EQ(info.getKey("/Author").getUTF8Value(), first.author);
}

class MergeLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWorker(); }
  static void TearDownTestSuite() { StopWorker(); }
  WicScope com;
};

TEST_F(MergeLinks, EveryLinkLeadsWhereItLedInItsOwnFile) {
  const std::wstring folder = SharedOutputFolder(L"merge-links");
  const MergedManuals manuals = WriteManuals(folder, {&kFirst, &kSecond});
  // Page 4 of the first left out, a page of the second twice, the first's last page between.
  const std::vector<MergeCase> cases = {
      {L"merged-ab.pdf", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {0, 4}, {1, 2}, {1, 3}, {1, 0}}, false},
      {L"merged-ba.pdf", {{1, 3}, {1, 0}, {0, 0}, {0, 4}, {0, 2}, {1, 1}}, false},
      {L"merged-kept.pdf", {{0, 0}, {1, 0}, {0, 2}, {1, 3}, {0, 4}, {1, 2}}, true},
  };
  WriteManifest(folder, manuals, cases);
  for (const MergeCase& c : cases) {
    int links = 0;
    SaveAndCheckMerge(folder, manuals, c, links);
    EXPECT_GT(links, 10);
  }
}

// Two manuals whose destinations name their pages by number: links (a /Dest, a go-to action),
// named destinations (the tree, the old dictionary, one under /D of a dictionary) and bookmarks.
// Their numbers count pages of their own file; in a merge each leads to that page's copy.
const Manual kNumberedC{"C",
                        4,
                        "<< /Nums [0 << /S /D >>] >>",
                        {{"c-one", 0}, {"c-three", 2}, {"shared", 3}},
                        {{"cdict", 1}, {"clast", 3}},
                        {{0, "page", "3"}, {0, "goto-page", "2"}, {1, "string", "c-three"}, {1, "name", "cdict"},
                         {2, "goto-string", "shared"}, {3, "goto-name", "clast"}, {3, "page", "0"}, {2, "page", "1"},
                         {1, "string", "c-one"}},
                        "Manual C",
                        "Cy",
                        0,
                        true,
                        {{"C start", 0}, {"C third", 2}, {"C last", 3}}};
const Manual kNumberedD{"D",
                        3,
                        "<< /Nums [0 << /S /R >>] >>",
                        {{"d-one", 0}, {"shared", 2}},
                        {{"ddict", 1}},
                        {{0, "page", "2"}, {0, "goto-page", "1"}, {1, "string", "shared"}, {2, "name", "ddict"},
                         {2, "page", "0"}, {1, "goto-string", "d-one"}},
                        "Manual D",
                        "Di",
                        0,
                        true,
                        {{"D start", 0}, {"D end", 2}}};

TEST_F(MergeLinks, PageNumbersInDestinationsLeadToTheirOwnFilesPages) {
  const std::wstring folder = SharedOutputFolder(L"merge-numbered-links");
  const MergedManuals manuals = WriteManuals(folder, {&kFirst, &kNumberedC, &kNumberedD});
  const std::vector<MergeCase> cases = {
      // The numbered files second and third, whole and in turn.
      {L"numbered-acd.pdf", {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}}, false},
      // Pages left out (C's third, D's second) and the rest reordered.
      {L"numbered-mixed.pdf", {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {2, 0}, {1, 0}, {0, 0}}, false},
      {L"numbered-kept.pdf", {{1, 1}, {0, 0}, {2, 2}, {1, 3}, {2, 0}, {1, 1}}, true},
      // One numbered file alone, reordered, one page left out (written in place); and one page of it
      // (copied).
      {L"numbered-c-alone.pdf", {{1, 3}, {1, 0}, {1, 1}}, false, false},
      {L"numbered-c-few.pdf", {{1, 3}}, false},
  };
  WriteManifest(folder, manuals, cases);
  for (const MergeCase& c : cases) {
    int links = 0;
    SaveAndCheckMerge(folder, manuals, c, links);
    EXPECT_GT(links, 1);
  }
}

// A go-to of another file names a page of that file by number (as manuals link their companion
// manuals): the merge leaves it as it is.
TEST_F(MergeLinks, APageNumberOfAnotherFileStaysAsItIs) {
  QPDF pdf;
  pdf.emptyPDF();
  OH page = pdf.makeIndirectObject(OH::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
  page.replaceKey("/Annots", OH::newArray({pdf.makeIndirectObject(OH::parse(
                                 "<< /Type /Annot /Subtype /Link /Rect [72 600 300 620] "
                                 "/A << /S /GoToR /F (companion.pdf) /D [0 /Fit] >> >>"))}));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  const std::string remote = WritePdfBytes(pdf), first = MakeManual(kFirst);
  const std::wstring folder = SharedOutputFolder(L"merge-numbered-links");
  Job job = MakeSaveJob(folder + L"\\remote-second.pdf", {MakePage(1, 1, 1), MakePage(2, 2, 0)},
                        {MakePdfSource(1, first, L"a"), MakePdfSource(2, remote, L"remote")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  auto out = OpenSaved(job.output);
  OH savedPage = out->getAllPages().at(1);
  OH action = savedPage.getKey("/Annots").getArrayItem(0).getKey("/A");
  EXPECT_TRUE(action.getKey("/S").isNameAndEquals("/GoToR"));
  EXPECT_EQ(action.getKey("/D").unparse(), "[ 0 /Fit ]");
}

}  // namespace
