// The outline panel's rows over combined files, copied and deleted pages and derived sources, its
// hit test and current row; the bookmark actions; the page context menus as data; the window
// title.
#include <gtest/gtest.h>

#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Translate.h"
#include "view/ContextMenu.h"
#include "view/Document.h"
#include "view/OutlinePanel.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"

namespace {

// Sets just the three fields the outline and selection tests look at; the rest keep their
// defaults. The order matters, as all three are plain integers: the page's own id, the id of its
// source, then its index inside that source, counted from 0.
PageItem Page(int32_t id, int32_t sourceId, int32_t index) {
  PageItem p;
  p.id = id;
  p.sourceId = sourceId;
  p.pageIndex = index;
  return p;
}

Source Named(int32_t id, const wchar_t* name) {
  Source s;
  s.id = id;
  s.displayName = name;
  return s;
}

using Row = std::tuple<std::wstring, int32_t, int32_t, int32_t, int32_t>;  // title, level, page, source, item
// Flattens the rows to tuples, so a whole outline can be compared with one EXPECT_EQ and a failure
// prints against the full expected list.
std::vector<Row> RowsOf(const Document& doc) {
  std::vector<Row> rows;
  for (const OutlineRow& r : BuildOutline(doc)) rows.emplace_back(r.title, r.level, r.pageIndex, r.sourceId, r.itemIndex);
  return rows;
}

TEST(OutlinePanel, RowsFollowThePagesOfEverySource) {
  // Each item is a title, a depth and a page index within its own source; -1 stands for an entry
  // that leads to no page.
  const std::vector<OutlineItem> a{{L"A1", 0, 0}, {L"A1.1", 1, 1}, {L"A2", 0, 2}, {L"Nowhere", 0, -1}};
  const std::vector<OutlineItem> b{{L"B1", 0, 0}};
  // origins is indexed by the derived source's own pages: its page 0 comes from source 1, page 2,
  // and its page 1 from source 2, page 0.
  Source derived = Named(9, L"cropped");  // a crop of a's page 2 and b's page 0
  derived.parentId = 1;
  derived.origins = {{1, 2}, {2, 0}};
  // A single page made from two: origins holds the first page it came from and moreOrigins the
  // further ones, so page 0 of the sheet has to be found under both files.
  Source sheet = Named(8, L"sheet");  // a two-up sheet of a's page 2 and b's page 0
  sheet.origins = {{1, 2}};
  sheet.moreOrigins = {{{2, 0}}};
  // In the expected rows the page is a position in the document's list, not in the source. With
  // the pages of the combined case, A2 wants page 2 of source 1, which stands third, so its row
  // says 2; A1.1 wants page 1, which is not in the list, so it says -1. File rows carry -1 for
  // both source and item.
  struct Case {
    const char* name;
    std::vector<PageItem> pages;
    std::map<int32_t, std::vector<OutlineItem>> outline;
    std::vector<Row> rows;
  } cases[] = {
      {"one file: no file rows, depths as they are",
       {Page(1, 1, 0), Page(2, 1, 1), Page(3, 1, 2)},
       {{1, a}},
       {{L"A1", 0, 0, 1, 0}, {L"A1.1", 1, 1, 1, 1}, {L"A2", 0, 2, 1, 2}, {L"Nowhere", 0, -1, 1, 3}}},
      {"two files combined: a row per file at its first page, entries one level deeper",
       {Page(1, 2, 0), Page(2, 1, 0), Page(3, 1, 2)},
       {{1, a}, {2, b}},
       {{L"b", 0, 0, -1, -1}, {L"B1", 1, 0, 2, 0}, {L"a", 0, 1, -1, -1}, {L"A1", 1, 1, 1, 0},
        {L"A1.1", 2, -1, 1, 1}, {L"A2", 1, 2, 1, 2}, {L"Nowhere", 1, -1, 1, 3}}},
      {"a page shown twice leads to its first place; a deleted page to none",
       {Page(1, 1, 2), Page(2, 1, 0), Page(3, 1, 2)},
       {{1, a}},
       {{L"A1", 0, 1, 1, 0}, {L"A1.1", 1, -1, 1, 1}, {L"A2", 0, 0, 1, 2}, {L"Nowhere", 0, -1, 1, 3}}},
      {"pages of a derived source count as their origins",
       {Page(1, 9, 0), Page(2, 9, 1)},
       {{1, a}, {2, b}},
       {{L"a", 0, 0, -1, -1}, {L"A1", 1, -1, 1, 0}, {L"A1.1", 2, -1, 1, 1}, {L"A2", 1, 0, 1, 2},
        {L"Nowhere", 1, -1, 1, 3}, {L"b", 0, 1, -1, -1}, {L"B1", 1, 1, 2, 0}}},
      {"a sheet of two files' pages counts as both",
       {Page(1, 1, 0), Page(2, 8, 0)},
       {{1, a}, {2, b}},
       {{L"a", 0, 0, -1, -1}, {L"A1", 1, 0, 1, 0}, {L"A1.1", 2, -1, 1, 1}, {L"A2", 1, 1, 1, 2},
        {L"Nowhere", 1, -1, 1, 3}, {L"b", 0, 1, -1, -1}, {L"B1", 1, 1, 2, 0}}},
      {"an outline whose file has no page left, and an empty outline, give no rows",
       {Page(1, 2, 0), Page(2, 3, 0)},
       {{1, a}, {3, {}}},
       {}},
      {"source ids far apart and page numbers past 2^24 stay apart",
       {Page(1, 1, 1 << 24), Page(2, -4, 0)},
       {{1, {{L"far", 0, 1 << 24}, {L"first", 0, 0}}}, {-4, {{L"minus", 0, 0}}}},
       {{L"a", 0, 0, -1, -1}, {L"far", 1, 0, 1, 0}, {L"first", 1, -1, 1, 1}, {L"", 0, 1, -1, -1},
        {L"minus", 1, 1, -4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    // Every case gets the same sources, used or not. Source -4 of the last case is not among them,
    // which is why its file row is expected with an empty title.
    doc.sources = {Named(1, L"a"), Named(2, L"b"), Named(3, L"pic"), derived, sheet};
    doc.pages = c.pages;
    doc.outline = c.outline;
    EXPECT_EQ(RowsOf(doc), c.rows);
  }
}

TEST(OutlinePanel, HitTestAndCurrentRow) {
  // At scale 1 the second row starts at y 140, 40 below the panel's top. At scale 2, y 170 is 70
  // below the top, or 35 unscaled, so it still falls in row 0. x 240 equals the right edge and is
  // already outside.
  const D2D1_RECT_F panel = D2D1::RectF(0, 100, 240, 600);
  struct Hit {
    POINT at;
    double scroll;
    float scale;
    int row;
  } hits[] = {
      {{20, 139}, 0, 1, 0}, {{20, 140}, 0, 1, 1}, {{20, 105}, 0, 1, -1}, {{20, 140}, 30, 1, 2},
      {{240, 140}, 0, 1, -1}, {{20, 170}, 0, 2, 0}, {{20, 599}, 0, 1, -1} /* past the last row */,
  };
  for (const Hit& h : hits) EXPECT_EQ(OutlineRowAt(h.at, panel, h.scroll, h.scale, 5), h.row) << h.at.y;

  std::vector<OutlineRow> rows{{L"file", 0, 0, -1, -1}, {L"one", 1, 0, 1, 0}, {L"gone", 1, -1, 1, 1},
                               {L"three", 1, 2, 1, 2}, {L"also three", 1, 2, 1, 3}, {L"five", 1, 4, 1, 4}};
  // The row "gone" has page -1, which is also below 0: a search for the last row at or before page
  // 0 has to skip it, or it would answer 2.
  EXPECT_EQ(CurrentOutlineRow(rows, 0), 1);  // the later of two rows of the same page
  // No entry leads to page 3, so the nearest earlier page with entries, 2, decides, and the later
  // of its rows 3 and 4 wins.
  EXPECT_EQ(CurrentOutlineRow(rows, 3), 4);
  EXPECT_EQ(CurrentOutlineRow(rows, 9), 5);
  EXPECT_EQ(CurrentOutlineRow({{L"late", 0, 3, 1, 0}}, 1), -1);  // before the first entry's page
}

TEST(Bookmarks, DeleteTakesTheSubEntriesAndRenameNeedsANewText) {
  // The span is the entry itself plus the deeper ones right after it, ending at the first entry of
  // the same or a lesser depth.
  EXPECT_EQ(BookmarkSpan({{L"a", 0, 0}, {L"a1", 1, 0}, {L"a2", 1, 0}, {L"b", 0, 0}}, 0), 3u);
  EXPECT_EQ(BookmarkSpan({{L"a", 0, 0}, {L"a1", 1, 0}, {L"a11", 2, 0}, {L"a2", 1, 0}}, 1), 2u);
  EXPECT_EQ(BookmarkSpan({{L"a", 0, 0}, {L"b", 0, 0}}, 1), 1u);
  // An index past the end spans nothing.
  EXPECT_EQ(BookmarkSpan({{L"a", 0, 0}}, 3), 0u);

  // The document and the undo list are globals shared with other tests, so both are emptied before
  // the undo steps are counted. The counts below build on each other.
  gDoc = Document();
  gUndo.clear();
  gDoc.pages = {Page(1, 5, 0)};
  gDoc.outline[5] = {{L"a", 0, 0}, {L"a1", 1, 0}, {L"a2", 1, 0}, {L"b", 0, 0}};
  // Removes a, a1 and a2 as one undo step, which leaves b at index 0 for the calls below.
  DeleteBookmark(5, 0);
  ASSERT_EQ(gDoc.outline[5].size(), 1u);
  EXPECT_EQ(gDoc.outline[5][0].title, L"b");
  EXPECT_EQ(gUndo.size(), 1u);
  DeleteBookmark(5, 4);  // gone: nothing
  DeleteBookmark(6, 0);
  EXPECT_EQ(gUndo.size(), 1u);

  ApplyBookmarkRename(5, 0, L"b");  // unchanged
  ApplyBookmarkRename(5, 0, L"");   // empty
  ApplyBookmarkRename(5, 1, L"x");  // gone
  EXPECT_EQ(gUndo.size(), 1u);
  ApplyBookmarkRename(5, 0, L"Bee");
  EXPECT_EQ(gDoc.outline[5][0].title, L"Bee");
  EXPECT_EQ(gUndo.size(), 2u);
  EXPECT_TRUE(gDoc.edited);

  // Renaming only fills in gDialogs, so the test plays the user by setting the input and calling
  // onClose with a button's index: 0 cancels, 1 changes.
  RenameBookmark(5, 0);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"书签改名");
  EXPECT_EQ(gDialogs.spec.buttons, (std::vector<std::wstring>{L"取消", L"更改"}));
  EXPECT_EQ(gDialogs.spec.editText, L"Bee");
  EXPECT_FALSE(gDialogs.spec.password);
  gDialogs.input = L"Renamed";
  gDialogs.spec.onClose(0);  // cancelled
  EXPECT_EQ(gDoc.outline[5][0].title, L"Bee");
  // The same input as for the cancelled call, so only the button can account for the new title.
  gDialogs.spec.onClose(1);
  EXPECT_EQ(gDoc.outline[5][0].title, L"Renamed");
  // Leaves no open dialog behind for the tests that follow.
  gDialogs = DialogState();
}

// Actions cannot be compared, so they are checked here instead: a command must have one and a
// separator none. The rest of each item becomes a comparable tuple.
std::vector<std::tuple<std::wstring, std::wstring, bool, bool>> Shape(const std::vector<MenuItem>& items) {
  std::vector<std::tuple<std::wstring, std::wstring, bool, bool>> out;
  for (const MenuItem& i : items) {
    EXPECT_FALSE(i.checked);
    EXPECT_EQ(static_cast<bool>(i.action), !i.separator);
    out.emplace_back(i.label, i.shortcut, i.enabled, i.separator);
  }
  return out;
}

TEST(ContextMenus, EmptySpaceAndPageMenus) {
  using S = std::vector<std::tuple<std::wstring, std::wstring, bool, bool>>;
  // Separators count as enabled, hence the true in their third field.
  EXPECT_EQ(Shape(EmptySpaceMenuItems(false, false)),
            (S{{L"添加文件…", L"Ctrl+O", true, false}, {L"全选", L"Ctrl+A", false, false}, {L"", L"", true, true},
               {L"存储…", L"Ctrl+S", false, false}, {L"压缩…", L"", false, false},
               {L"每一页存成单独的 PDF…", L"", false, false}, {L"导出为图片…", L"", false, false}}));
  // Positions include the separator at 2: 0 adds files, 1 selects all, 3 stores and 6 exports
  // pictures. With both flags set, selecting all stays available while adding and storing do not.
  S busy = Shape(EmptySpaceMenuItems(true, true));
  EXPECT_FALSE(std::get<2>(busy[0]));
  EXPECT_TRUE(std::get<2>(busy[1]));
  EXPECT_FALSE(std::get<2>(busy[3]));
  EXPECT_TRUE(std::get<2>(Shape(EmptySpaceMenuItems(true, false))[6]));

  EXPECT_EQ(Shape(PageMenuItems(1, false)),
            (S{{L"向左转", L"Ctrl+L", true, false}, {L"向右转", L"Ctrl+R", true, false}, {L"", L"", true, true},
               {L"把这一页存为新 PDF…", L"", true, false}, {L"把这一页导出为图片…", L"", true, false},
               {L"", L"", true, true}, {L"在后面插入空白页", L"", true, false}, {L"删除", L"Delete", true, false}}));
  S three = Shape(PageMenuItems(3, true));
  EXPECT_EQ(std::get<0>(three[3]), L"把选中的 3 页存为新 PDF…");
  EXPECT_EQ(std::get<0>(three[4]), L"把选中的 3 页导出为图片…");
  // Separators are passed over because they stay enabled even when every command is off.
  for (const auto& item : three) {
    if (!std::get<3>(item)) {
      EXPECT_FALSE(std::get<2>(item));
    }
  }
}

TEST(ContextMenus, ARightClickOnAnUnselectedPageSelectsOnlyIt) {
  gDoc = Document();
  for (int i = 0; i < 4; ++i) gDoc.pages.push_back(Page(i + 1, 5, i));
  gSelection = {1, 2, 3};
  // The menu takes a position in the list, while the selection holds page ids: position 3 is page
  // 4, which is not selected, so it replaces the selection. Position 1 below is page 2, which is
  // selected, so all three stay.
  ContextMenu(POINT{10, 10}, 3);
  EXPECT_EQ(gSelection, (std::set<int32_t>{4}));
  gSelection = {1, 2, 3};
  ContextMenu(POINT{10, 10}, 1);
  EXPECT_EQ(gSelection.size(), 3u);
}

// The file's name goes into the title as it is, after the program's own words are translated.
TEST(WindowTitle, NameEditedMarkAndProgram) {
  // Taken from the translation table, so the expected titles hold in whichever language the test
  // runs.
  const std::wstring edited = Translate(L"（已编辑）");
  // With no document open, both the name and the edited mark are ignored.
  EXPECT_EQ(MakeWindowTitle(false, L"x", true), L"Tessaro");
  EXPECT_EQ(MakeWindowTitle(true, L"合同", false), L"合同 - Tessaro");
  EXPECT_EQ(MakeWindowTitle(true, L"report", true), L"report" + edited + L" - Tessaro");
  EXPECT_EQ(MakeWindowTitle(true, L"目录", false), L"目录 - Tessaro");
  // This file name is also the label of a menu command, so translating the finished title instead
  // of its parts could change it.
  EXPECT_EQ(MakeWindowTitle(true, L"删除", true), L"删除" + edited + L" - Tessaro");
}

}  // namespace
