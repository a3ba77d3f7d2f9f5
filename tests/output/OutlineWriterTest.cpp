// The outline writer: which entries a saved file's outline gets, how they nest, and the /Outlines
// tree written from them.
#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "output/OutlineWriter.h"
#include "output/TextUtf8.h"

namespace {

Source NamedSource(int32_t id, const std::wstring& name, bool image = false) {
  Source s;
  s.id = id;
  s.displayName = name;
  s.isImage = image;
  return s;
}

PageItem Page(int32_t sourceId, int32_t pageIndex) {
  PageItem p;
  p.sourceId = sourceId;
  p.pageIndex = pageIndex;
  return p;
}

// Entries as (title, depth, target page key or none) for comparison.
using Flat = std::vector<std::tuple<std::wstring, int32_t, std::optional<PageKey>>>;
// Keeps the order of the entries, so the comparison covers their sequence as well as their
// content.
Flat FlatOf(const std::vector<OutlineEntry>& entries) {
  Flat flat;
  for (const OutlineEntry& e : entries) flat.emplace_back(e.title, e.depth, e.target);
  return flat;
}

TEST(OutlineWriter, EntriesFollowTheSourcesAndPagesOfTheOutput) {
  // The key joins source id and page index, so the same page index in two sources gives two keys.
  const PageKey a0 = MakePageKey(1, 0), a2 = MakePageKey(1, 2), b0 = MakePageKey(2, 0), b1 = MakePageKey(2, 1);
  // Each item is a title, a depth and a page index of its source; -1 means that it leads to no
  // page.
  const std::vector<OutlineItem> outlineA{{L"A intro", 0, 0}, {L"A deleted", 1, 1}, {L"A end", 1, 2},
                                          {L"A nowhere", 0, -1}};
  const std::vector<OutlineItem> outlineB{{L"B one", 0, 1}};
  // With two or more outlined sources in use, each gets an entry with its display name at depth 0
  // and its own entries move one level down. That entry points to the source's first page in job
  // order: source 2 starts with page index 1, so "b" leads to b1. An image without an outline does
  // not count as a second source.
  struct Case {
    const char* name;
    std::vector<PageItem> pages;
    std::map<int32_t, std::vector<OutlineItem>> outline;
    std::set<PageKey> mapped;  // page keys in the output
    Flat expected;
  } cases[] = {
      {"one source: entries of pages left out and of no page are dropped",
       {Page(1, 0), Page(1, 2)}, {{1, outlineA}}, {a0, a2},
       {{L"A intro", 0, a0}, {L"A end", 1, a2}}},
      {"two outlined sources, in the order the pages first use them",
       {Page(2, 1), Page(1, 0), Page(2, 0), Page(1, 2)}, {{1, outlineA}, {2, outlineB}}, {a0, a2, b0, b1},
       {{L"b", 0, b1}, {L"B one", 1, b1}, {L"a", 0, a0}, {L"A intro", 1, a0}, {L"A end", 2, a2}}},
      {"one outlined source with an image: no file entry",
       {Page(1, 0), Page(3, 0)}, {{1, outlineA}, {3, {}}}, {a0, MakePageKey(3, 0)},
       {{L"A intro", 0, a0}}},
      {"a file entry whose first page is not in the map has no target",
       {Page(1, 1), Page(1, 0), Page(2, 1)}, {{1, outlineA}, {2, outlineB}}, {a0, b1},
       {{L"a", 0, std::nullopt}, {L"A intro", 1, a0}, {L"b", 0, b1}, {L"B one", 1, b1}}},
      {"an outline of a source that has no page in the job", {Page(2, 0)}, {{1, outlineA}}, {b0}, {}},
      {"page 2^24 of a source and a negative source id stay apart from their neighbours",
       {Page(1, 1 << 24), Page(-1, 0)}, {{1, {{L"far", 0, 1 << 24}, {L"first", 0, 0}}}, {-1, {{L"minus", 0, 0}}}},
       {MakePageKey(1, 1 << 24), MakePageKey(-1, 0)},
       {{L"a", 0, MakePageKey(1, 1 << 24)}, {L"far", 1, MakePageKey(1, 1 << 24)}, {L"m", 0, MakePageKey(-1, 0)},
        {L"minus", 1, MakePageKey(-1, 0)}}},
  };
  Job job;
  // Id 1 occurs twice on purpose. The expected title is "a", so the later source with an id
  // replaces the earlier one.
  job.sources = {NamedSource(1, L"stale"), NamedSource(1, L"a"), NamedSource(2, L"b"), NamedSource(3, L"pic", true),
                 NamedSource(-1, L"m")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job.pages = c.pages;
    job.outline = c.outline;
    EXPECT_EQ(FlatOf(FlattenOutline(job, c.mapped)), c.expected);
  }
}

// Parents are positions in the entry list, with -1 for the top level, and child counts cover
// direct children. An entry can be at most one level below the one before it: depths 0, 2, 2, 1
// become levels 0, 1, 2, 1, so the third entry hangs on the second and the last one on the first.
TEST(OutlineWriter, LevelsAreClampedToTheEntriesOpenAbove) {
  struct Case {
    const char* name;
    std::vector<int32_t> depths;
    std::vector<int32_t> parents;
    std::vector<int32_t> children;
    int32_t top;
  } cases[] = {
      {"two levels", {0, 1, 1, 0, 1}, {-1, 0, 0, -1, 3}, {2, 0, 0, 1, 0}, 2},
      {"deep first entry becomes top level", {3, 1}, {-1, 0}, {1, 0}, 1},
      {"children of a dropped entry hang on the one before", {0, 2, 2, 1}, {-1, 0, 1, 0}, {2, 1, 0, 0}, 1},
      {"a jump deeper is clamped one below", {0, 1, 2, 5, 0}, {-1, 0, 1, 2, -1}, {1, 1, 1, 0, 0}, 2},
      {"a negative depth is top level", {0, -2}, {-1, -1}, {0, 0}, 2},
      {"nothing", {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OutlineEntry> entries;
    // Title and target are the same throughout, as the nesting follows from the depths alone.
    for (int32_t d : c.depths) entries.push_back({L"x", d, std::nullopt});
    OutlineLinks links = PlanOutlineLinks(entries);
    EXPECT_EQ(links.parent, c.parents);
    EXPECT_EQ(links.childCount, c.children);
    EXPECT_EQ(links.topCount, c.top);
  }
}

TEST(OutlineWriter, WritesALinkedTreeWithNestedEntriesClosed) {
  QPDF out;
  out.emptyPDF();
  std::map<PageKey, QPDFObjectHandle> pageMap;
  for (int i = 0; i < 3; ++i) {
    // The page must be an indirect object, because /Dest refers to it and the check below compares
    // object numbers.
    auto page = out.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 9 9] >>"));
    // The false appends the page at the end, which keeps the pages in the order of their index.
    QPDFPageDocumentHelper(out).addPage(QPDFPageObjectHelper(page), false);
    pageMap[MakePageKey(5, i)] = page;
  }
  Job job;
  job.sources = {NamedSource(5, L"doc")};
  job.pages = {Page(5, 0), Page(5, 1), Page(5, 2)};
  job.outline[5] = {{L"第一章", 0, 0}, {L"1.1", 1, 1}, {L"1.2", 1, 2}, {L"Two", 0, 2}};
  WriteOutlines(out, job, pageMap);

  QPDFObjectHandle root = out.getRoot().getKey("/Outlines");
  // The entries point back to the root through /Parent, which takes an object with a number of its
  // own.
  ASSERT_TRUE(root.isIndirect());
  EXPECT_TRUE(root.getKey("/Type").isNameAndEquals("/Outlines"));
  // Counts the entries that show when the outline is opened: the two at the top, since nested ones
  // start closed.
  EXPECT_EQ(root.getKey("/Count").getIntValue(), 2);
  QPDFObjectHandle one = root.getKey("/First"), two = root.getKey("/Last");
  EXPECT_EQ(one.getKey("/Title").getUTF8Value(), ToUtf8(L"第一章"));
  // A negative count marks a closed entry; its size is the number of entries that opening it
  // reveals, here 1.1 and 1.2.
  EXPECT_EQ(one.getKey("/Count").getIntValue(), -2);
  // Comparing object numbers proves that the link leads to the very same object and not to an
  // equal copy.
  EXPECT_EQ(one.getKey("/Next").getObjGen(), two.getObjGen());
  EXPECT_EQ(two.getKey("/Prev").getObjGen(), one.getObjGen());
  // An entry without children has no count at all, not a count of 0.
  EXPECT_FALSE(two.hasKey("/Count"));
  EXPECT_EQ(two.getKey("/Parent").getObjGen(), root.getObjGen());
  QPDFObjectHandle first = one.getKey("/First"), last = one.getKey("/Last");
  EXPECT_EQ(first.getKey("/Title").getUTF8Value(), "1.1");
  EXPECT_EQ(first.getKey("/Next").getObjGen(), last.getObjGen());
  EXPECT_EQ(last.getKey("/Parent").getObjGen(), one.getObjGen());
  // The chain of siblings ends here, although "Two" comes next in the flat list; it belongs to the
  // level above.
  EXPECT_FALSE(last.hasKey("/Next"));
  QPDFObjectHandle dest = last.getKey("/Dest");
  // 1.2 leads to page index 2, so the destination must be the third page object, shown fitted to
  // the window.
  EXPECT_EQ(dest.getArrayItem(0).getObjGen(), pageMap[MakePageKey(5, 2)].getObjGen());
  EXPECT_TRUE(dest.getArrayItem(1).isNameAndEquals("/Fit"));

  // No entry left: no outline at all.
  QPDF empty;
  empty.emptyPDF();
  // Page index 7 is not in the map, so the one entry is dropped. That also keeps page handles of
  // `out` from being placed in `empty`, a different document.
  job.outline[5] = {{L"gone", 0, 7}};
  WriteOutlines(empty, job, pageMap);
  EXPECT_FALSE(empty.getRoot().hasKey("/Outlines"));
}

}  // namespace
