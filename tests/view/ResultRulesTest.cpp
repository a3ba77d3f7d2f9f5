// The decisions of the result handlers: routing, pages made from an open result (with indexes
// checked), the reload of a saved file, and which arriving bitmaps are kept.
#include <gtest/gtest.h>

#include "view/ResultRules.h"

namespace {

Source MakeSource(int id, int pages) {
  Source s;
  s.id = id;
  s.pageCount = pages;
  s.path = L"C:\\docs\\a.pdf";
  return s;
}

LoadResult OneSource(int id, int pages) {
  LoadResult r;
  r.sources.push_back(MakeSource(id, pages));
  r.aspects.push_back(std::vector<float>(pages, 0.5f));
  r.sizes.push_back(std::vector<std::pair<float, float>>(pages, {300.0f, 600.0f}));
  r.marks.emplace_back();
  r.outlines.emplace_back();
  return r;
}

StoredMarkup Stored(int pageIndex) {
  StoredMarkup m;
  m.pageIndex = pageIndex;
  m.markup.kind = MarkupKind::Note;
  m.markup.rects.push_back(FloatRect{0.1f, 0.1f, 0.2f, 0.2f});
  return m;
}

EditSnapshot Document3() {
  EditSnapshot s;
  for (int i = 0; i < 3; ++i) {
    PageItem p;
    p.id = 10 + i;
    p.sourceId = 1;
    p.pageIndex = i;
    s.pages.push_back(p);
  }
  MarkupObject m;
  m.id = 1;
  m.pageId = 11;
  s.marks.push_back(m);
  return s;
}

}  // namespace

TEST(ResultRules, Routing) {
  LoadResult r;
  EXPECT_EQ(RouteLoadResult(r, false), LoadRoute::Open);
  EXPECT_EQ(RouteLoadResult(r, true), LoadRoute::Defer);
  r.reloadAfterSave = true;
  EXPECT_EQ(RouteLoadResult(r, true), LoadRoute::Reload);
  r.opId = 4;
  EXPECT_EQ(RouteLoadResult(r, true), LoadRoute::PageOperation);
}

TEST(ResultRules, PagesAndMarksOfAnOpenResult) {
  LoadResult r = OneSource(5, 2);
  r.sources.push_back(MakeSource(6, 1));
  r.aspects.push_back({2.0f});
  r.sizes.push_back({{800.0f, 400.0f}});
  r.marks.push_back({Stored(0), Stored(3)});  // index 3 lies outside the one-page source
  r.marks[0].push_back(Stored(1));
  int32_t nextPage = 20, nextMark = 7;
  AdoptedPages a = MakePagesFromResult(r, nextPage, nextMark);
  ASSERT_EQ(a.pages.size(), 3u);
  EXPECT_EQ(a.pages[0].id, 20);
  EXPECT_EQ(a.pages[2].id, 22);
  EXPECT_EQ(a.pages[2].sourceId, 6);
  EXPECT_EQ(a.pages[2].pageIndex, 0);
  EXPECT_EQ(a.pages[2].aspect, 2.0f);
  EXPECT_EQ(a.pages[2].widthPt, 800.0f);
  EXPECT_EQ(nextPage, 23);
  ASSERT_EQ(a.marks.size(), 2u);
  EXPECT_EQ(a.marks[0].pageId, 21);  // page index 1 of source 5
  EXPECT_EQ(a.marks[0].id, 7);
  EXPECT_EQ(a.marks[1].pageId, 22);
  EXPECT_EQ(nextMark, 9);
}

TEST(ResultRules, ShortPerSourceListsAreNeverReadPastTheirEnd) {
  LoadResult r;
  r.sources.push_back(MakeSource(5, 3));
  r.aspects.push_back({0.5f});  // only the first page has an aspect, no sizes at all
  int32_t nextPage = 1, nextMark = 1;
  AdoptedPages a = MakePagesFromResult(r, nextPage, nextMark);
  ASSERT_EQ(a.pages.size(), 3u);
  EXPECT_EQ(a.pages[0].aspect, 0.5f);
  EXPECT_EQ(a.pages[1].widthPt, 595.0f);
  EXPECT_EQ(a.pages[1].heightPt, 842.0f);
  EXPECT_FLOAT_EQ(a.pages[1].aspect, 595.0f / 842.0f);
}

// Sizes measured after the open reach the pages of their source only, by page index; a page the
// worker could not measure takes A4, and one past the lists keeps what it had.
TEST(ResultRules, LaterSizesAndOutlineOfOneSource) {
  std::vector<PageItem> pages(5);
  const int32_t sources[5] = {1, 2, 1, 1, 1};
  const int32_t indexes[5] = {1, 1, 0, 2, 3};
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].sourceId = sources[i];
    pages[i].pageIndex = indexes[i];
    pages[i].aspect = 0.5f;
    pages[i].widthPt = 100;
    pages[i].heightPt = 200;
  }
  SetLaterPageSizes(pages, 1, {0.5f, 2.0f, 0.0f}, {{100, 200}, {400, 200}, {0, 0}});
  const float expected[5][3] = {{2.0f, 400, 200}, {0.5f, 100, 200}, {0.5f, 100, 200}, {595.0f / 842.0f, 595, 842},
                                {0.5f, 100, 200}};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_FLOAT_EQ(pages[i].aspect, expected[i][0]) << i;
    EXPECT_EQ(pages[i].widthPt, expected[i][1]) << i;
    EXPECT_EQ(pages[i].heightPt, expected[i][2]) << i;
  }

  OutlineMap outline{{1, {}}, {2, {}}, {3, {OutlineItem{L"made since", 0, 0}}}};
  const std::vector<OutlineItem> read = {OutlineItem{L"read", 0, 1}};
  for (int32_t id : {1, 3, 4}) SetLaterOutline(outline, id, read);
  EXPECT_EQ(outline.at(1).size(), 1u);
  EXPECT_TRUE(outline.at(2).empty());
  EXPECT_EQ(outline.at(3)[0].title, L"made since");
  EXPECT_EQ(outline.count(4), 0u) << "a state from before the open gets no entry";
}

TEST(ResultRules, SmallRules) {
  EXPECT_EQ(ClampInsertPosition(-1, 5), 5);
  EXPECT_EQ(ClampInsertPosition(9, 5), 5);
  EXPECT_EQ(ClampInsertPosition(2, 5), 2);
  EXPECT_EQ(PasswordDialogTitle(L"C:\\x.y\\a.b.pdf"), L"「a.b」设了密码");
  EXPECT_EQ(PasswordDialogTitle(L"C:\\x.y\\noext"), L"「noext」设了密码");
  EXPECT_EQ(AddedPagesToast(12), L"已加入 12 页 · Ctrl+Z 撤销");
}

// Whole path components only: a sibling folder whose name merely begins like the temporary
// folder is not inside it.
TEST(ResultRules, InsideFolderComparesWholeComponents) {
  const std::wstring temp = L"C:\\Users\\u\\AppData\\Local\\Tessaro\\temp";
  struct Case {
    std::wstring path, folder;
    bool inside;
  } cases[] = {
      {L"C:\\Users\\u\\AppData\\Local\\TESSARO\\temp\\x.pdf", temp, true},  // case does not matter
      {temp + L"\\drag-1-2\\a.pdf", temp, true},
      {temp + L"/x.pdf", temp, true},
      {temp + L"\\x.pdf", temp + L"\\", true},  // the folder given with its separator
      {L"C:\\Users\\u\\AppData\\Local\\Tessaro\\temp2\\x.pdf", temp, false},
      {L"C:\\Users\\u\\AppData\\Local\\Tessaro\\temp.pdf", temp, false},
      {temp, temp, false},
      {temp + L"\\", temp, false},
      {L"D:\\x.pdf", temp, false},
      {L"C:\\x.pdf", L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << c.path << L" in " << c.folder;
}

TEST(ResultRules, ReloadInPlaceOnlyWhenNothingChangedSinceTheSave) {
  const EditSnapshot saved = Document3();
  const LoadResult fits = OneSource(2, 3);
  EXPECT_EQ(ChooseReloadBranch(fits, saved, saved, true), ReloadBranch::InPlace);
  EXPECT_EQ(ChooseReloadBranch(fits, saved, saved, false), ReloadBranch::InPlace);

  struct Case {
    const char* what;
    void (*edit)(EditSnapshot&);
  };
  const Case duringSave[] = {
      {"mark moved", [](EditSnapshot& s) { s.marks[0].rects.push_back(FloatRect{0, 0, 1, 1}); }},
      {"watermark set", [](EditSnapshot& s) { s.settings.watermarkText = L"DRAFT"; }},
      {"form value typed", [](EditSnapshot& s) { s.settings.formValues[L"1|name"] = L"x"; }},
      {"bookmark added", [](EditSnapshot& s) { s.outline[1].push_back(OutlineItem{L"B", 0, 1}); }},
  };
  for (const Case& c : duringSave) {
    EditSnapshot now = saved;
    c.edit(now);
    // The edits are kept whether or not the save overwrote a source of the document.
    EXPECT_EQ(ChooseReloadBranch(fits, now, saved, true), ReloadBranch::KeepSources) << c.what;
    EXPECT_EQ(ChooseReloadBranch(fits, now, saved, false), ReloadBranch::KeepSources) << c.what;
  }
}

TEST(ResultRules, ReloadThatCannotBeApplied) {
  const EditSnapshot saved = Document3();
  EditSnapshot turned = saved;
  turned.pages[0].rotation = 1;
  // Pages changed while saving over the document's own file: open the saved file afresh.
  EXPECT_EQ(ChooseReloadBranch(OneSource(2, 3), turned, saved, true), ReloadBranch::ClearAndReopen);
  // The reopened file does not match the page list (or did not open at all).
  EXPECT_EQ(ChooseReloadBranch(OneSource(2, 4), saved, saved, true), ReloadBranch::ClearAndReopen);
  EXPECT_EQ(ChooseReloadBranch(LoadResult{}, saved, saved, true), ReloadBranch::ClearAndReopen);
  // Saved elsewhere: the document keeps its sources.
  EXPECT_EQ(ChooseReloadBranch(OneSource(2, 3), turned, saved, false), ReloadBranch::KeepSources);
  EXPECT_EQ(ChooseReloadBranch(LoadResult{}, saved, saved, false), ReloadBranch::KeepSources);
}

TEST(ResultRules, RepointingKeepsCachedThumbnailsTurned) {
  std::vector<PageItem> pages = Document3().pages;
  pages[0].rotation = 1;
  pages[1].rotation = 3;
  pages[1].thumbTurns = 2;
  LoadResult r = OneSource(9, 3);
  r.sizes[0].pop_back();  // the last page has no size
  std::vector<int32_t> forget;
  RepointPages(pages, r, {true, true, false}, forget);
  EXPECT_EQ(pages[0].thumbTurns, 1);
  EXPECT_EQ(pages[1].thumbTurns, 1);  // (2 + 3) & 3
  EXPECT_EQ(pages[2].thumbTurns, 0);
  EXPECT_EQ(pages[2].aspect, 0.5f);
  EXPECT_EQ(forget, std::vector<int32_t>{12});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].rotation, 0);
    EXPECT_EQ(pages[i].sourceId, 9);
    EXPECT_EQ(pages[i].pageIndex, i);
  }
  EXPECT_EQ(pages[0].widthPt, 300.0f);
  EXPECT_EQ(pages[2].widthPt, 595.0f);  // unchanged
}

// A reload whose later pages are still being measured shows them at their own size, turned as the
// save turned them, never at the first page's size that the result carries for them.
TEST(ResultRules, RepointingWhileLaterPagesFollowKeepsTheirOwnSizes) {
  std::vector<PageItem> pages = Document3().pages;
  for (PageItem& p : pages) {
    p.widthPt = 200;
    p.heightPt = 100;
    p.aspect = 2;
  }
  pages[2].rotation = 1;
  LoadResult r = OneSource(9, 3);  // every page carries the first page's 300 x 600
  r.pagesFollow = {9};
  std::vector<int32_t> forget;
  RepointPages(pages, r, {false, false, false}, forget);
  const float expected[3][3] = {{300, 600, 0.5f}, {200, 100, 2}, {100, 200, 0.5f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].widthPt, expected[i][0]) << i;
    EXPECT_EQ(pages[i].heightPt, expected[i][1]) << i;
    EXPECT_EQ(pages[i].aspect, expected[i][2]) << i;
    EXPECT_EQ(pages[i].rotation, 0);
  }
}

// A thumbnail cached before a save reloaded the pages in place stands in for the saved file's own
// (which may differ: a redaction burnt in) only until that one arrives: the page is wished for
// again, a thumbnail of the old file still in flight is turned away, the new one ends the wish.
TEST(ResultRules, ThumbnailsCachedBeforeASaveAreMadeAgainFromTheSavedFile) {
  std::vector<PageItem> pages = Document3().pages;
  std::map<int32_t, ThumbEntry> thumbs;
  thumbs[10] = ThumbEntry{nullptr, 5, 1};  // rendered from the file as it was
  thumbs[11] = ThumbEntry{nullptr, 5, 1};
  EXPECT_FALSE(ThumbnailWanted(pages[0], thumbs));
  EXPECT_TRUE(ThumbnailWanted(pages[2], thumbs));  // none cached
  std::vector<int32_t> forget;
  RepointPages(pages, OneSource(9, 3), {true, true, false}, forget);
  for (const PageItem& p : pages) EXPECT_TRUE(ThumbnailWanted(p, thumbs)) << p.id;
  // A thumbnail of the old file that lands after the reload is not the page's.
  EXPECT_EQ(JudgeBitmap(false, false, 0, pages[0].sourceId, 1), BitmapVerdict::Stale);
  thumbs[10].sourceId = 9;  // the saved file's own arrived
  EXPECT_FALSE(ThumbnailWanted(pages[0], thumbs));
  EXPECT_TRUE(ThumbnailWanted(pages[1], thumbs));
}

TEST(ResultRules, MarksOfTheReopenedFileFollowTheirPages) {
  std::vector<PageItem> pages = Document3().pages;
  LoadResult r = OneSource(9, 3);
  r.marks[0] = {Stored(2), Stored(5), Stored(-1), Stored(0)};
  int32_t next = 40;
  std::vector<MarkupObject> marks = MarksOfReopenedSource(r, pages, next);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].pageId, 12);
  EXPECT_EQ(marks[0].id, 40);
  EXPECT_EQ(marks[1].pageId, 10);
  EXPECT_EQ(next, 42);
  EXPECT_TRUE(MarksOfReopenedSource(LoadResult{}, pages, next).empty());
}

TEST(ResultRules, ArrivingBitmaps) {
  EXPECT_EQ(JudgeBitmap(true, false, 2, 5, 5), BitmapVerdict::WrongMode);
  EXPECT_EQ(JudgeBitmap(false, false, -1, 0, 5), BitmapVerdict::Stale);
  EXPECT_EQ(JudgeBitmap(false, false, 2, 6, 5), BitmapVerdict::Stale);
  EXPECT_EQ(JudgeBitmap(true, true, 2, 5, 5), BitmapVerdict::Accept);
  EXPECT_TRUE(ReplacesCachedRender(1600, 1200));
  EXPECT_FALSE(ReplacesCachedRender(1200, 1600));
  EXPECT_TRUE(ReplacesCachedRender(1200, 0));
  std::vector<EditSnapshot> undo{Document3()};
  EXPECT_TRUE(UndoStackHoldsPage(undo, 11, 1));
  EXPECT_FALSE(UndoStackHoldsPage(undo, 11, 2));
  EXPECT_FALSE(UndoStackHoldsPage(undo, 99, 1));
}
