// The page commands and the application of page-operation results on the window's real state,
// without a worker: turns, deletion, blank pages, undo and the caches it keeps or drops, the
// layout, crop and blank-scan results, failures, unknown operation ids, and an operation whose
// thread cannot start.
#include <gtest/gtest.h>

#include <windows.h>

#include "commands/DocumentCommands.h"
#include "commands/PageEditRules.h"
#include "commands/PageOperations.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "support/HiddenMainWindow.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/OutlinePanel.h"
#include "view/View.h"
#include "view/PageCaches.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "view/WorkerResults.h"

namespace {

class PageCommands : public testing::Test {
 protected:
  void SetUp() override {
    CreateHiddenMainWindow(L"PageCommandsTest");
    Reset();
  }
  void TearDown() override {
    Reset();
    DestroyHiddenMainWindow();
  }
  static void Reset() {
    ResetDocumentState();
    gPageJobs.clear();
    gPageRenders.clear();
    gPageAspects.clear();
  }
  // A document of `count` pages of one source (id 1, Letter), baseline taken, page 1 selected.
  static void Open(int count) {
    AddFile(1, count, L"C:\\docs\\a.pdf");
    gSavedState = CaptureEditSnapshot();
    SelectOnlyPage(0);
  }
  // Appends the `count` Letter pages of the source `id` read from `path`.
  static void AddFile(int32_t id, int count, const std::wstring& path) {
    Source s;
    s.id = id;
    s.pageCount = count;
    s.path = path;
    gDoc.sources.push_back(s);
    for (int i = 0; i < count; ++i) {
      PageItem p;
      p.id = gNextPageId++;
      p.sourceId = id;
      p.pageIndex = i;
      p.widthPt = 612;
      p.heightPt = 792;
      gDoc.pages.push_back(p);
    }
  }
  static int32_t Id(int index) { return gDoc.pages[static_cast<size_t>(index)].id; }
  static std::vector<int> Indexes() {  // page index in source per page, in list order
    std::vector<int> out;
    for (const PageItem& p : gDoc.pages) out.push_back(p.pageIndex);
    return out;
  }
  // Registers an operation as its starter does, without a thread.
  static int32_t Running(PageOpMode mode, std::vector<int32_t> ids, std::vector<FloatRect> boxes = {}) {
    auto op = std::make_shared<CropOp>();
    op->opMode = mode;
    op->pageIds = std::move(ids);
    op->boxes = std::move(boxes);
    op->trim = mode == PageOpMode::Crop && op->boxes.empty();
    op->originSourceId = 1;
    return BeginPageOperation(op, L"正在排版…", L"没能排版", [](int32_t) { return true; });
  }
  static LoadResult NewPdf(int32_t opId, int32_t sourceId, int pages, float w = 842, float h = 595) {
    LoadResult r;
    r.opId = opId;
    Source s;
    s.id = sourceId;
    s.pageCount = pages;
    r.sources.push_back(s);
    r.aspects.push_back(std::vector<float>(static_cast<size_t>(pages), w / h));
    r.sizes.push_back(std::vector<std::pair<float, float>>(static_cast<size_t>(pages), {w, h}));
    return r;
  }
};

TEST_F(PageCommands, TurnsAddUpAndFourOfThemGiveTheOriginal) {
  Open(3);
  struct Case {
    int step, times, rotation;
  } cases[] = {{1, 1, 1}, {1, 4, 0}, {-1, 1, 3}, {-1, 4, 0}, {1, 6, 2}};
  for (const Case& c : cases) {
    gDoc.pages[0].rotation = 0;
    for (int i = 0; i < c.times; ++i) RotatePages(c.step);
    EXPECT_EQ(gDoc.pages[0].rotation, c.rotation) << c.step << " x" << c.times;
    EXPECT_EQ(gDoc.pages[1].rotation, 0);
  }
  gDoc.pages[0].rotation = 0;
  for (int i = 0; i < 4; ++i) RotatePages(1);
  EXPECT_FALSE(gDoc.edited);  // back where it started

  // Nothing selected: the current page is turned and selected; in the contact sheet nothing.
  gSelection.clear();
  gCurrentPage = 2;
  RotatePages(1);
  EXPECT_EQ(gDoc.pages[2].rotation, 1);
  EXPECT_EQ(gSelection, std::set<int32_t>{Id(2)});
  gSelection.clear();
  gViewMode = ViewMode::Sheet;
  size_t undo = gUndo.size();
  RotatePages(1);
  EXPECT_EQ(gDoc.pages[2].rotation, 1);
  EXPECT_EQ(gUndo.size(), undo);
}

TEST_F(PageCommands, DeletionSelectsTheNextPageAndKeepsOne) {
  struct Case {
    const char* name;
    std::vector<int> selected;  // indexes
    std::vector<int> left;      // source page indexes left
    int selectedAfter;          // source page index of the one selected page
  } cases[] = {
      {"pages 2 and 3 of 5", {1, 2}, {0, 3, 4}, 3},
      {"the last page", {4}, {0, 1, 2, 3}, 3},
      {"the first page", {0}, {1, 2, 3, 4}, 1},
  };
  for (const Case& c : cases) {
    Reset();
    Open(5);
    gSelection.clear();
    for (int i : c.selected) gSelection.insert(Id(i));
    DeletePages();
    EXPECT_EQ(Indexes(), c.left) << c.name;
    ASSERT_EQ(gSelection.size(), 1u) << c.name;
    EXPECT_EQ(gDoc.pages[static_cast<size_t>(FindPageIndex(*gSelection.begin()))].pageIndex, c.selectedAfter)
        << c.name;
    EXPECT_EQ(gToast.text, L"已删除 " + std::to_wstring(c.selected.size()) + L" 页 · Ctrl+Z 撤销") << c.name;
    EXPECT_EQ(gDoc.sources.size(), 1u);
  }

  Reset();
  Open(3);
  SelectAllPages();
  DeletePages();
  EXPECT_EQ(gDoc.pages.size(), 3u);
  EXPECT_EQ(gToast.text, L"至少要留一页");
  EXPECT_TRUE(gUndo.empty());
}

TEST_F(PageCommands, UndoKeepsTheCachesOfPagesWhoseOriginStayed) {
  Open(5);
  gDoc.pages[1].rotation = 1;
  gSavedState = CaptureEditSnapshot();
  for (int i = 0; i < 5; ++i) {
    gPageRenders[Id(i)] = PageRenderEntry{};
    gPageAspects[Id(i)] = 0.77f;
  }
  const std::vector<PageItem> before = gDoc.pages;
  gSelection = {Id(1), Id(2)};
  DeletePages();
  UndoRedo(false);
  ASSERT_TRUE(SamePageLists(gDoc.pages, before));  // ids and turns back
  EXPECT_EQ(gPageRenders.size(), 5u);
  EXPECT_EQ(gPageAspects.size(), 5u);
  EXPECT_FALSE(gDoc.edited);
  UndoRedo(true);
  EXPECT_EQ(gDoc.pages.size(), 3u);
  UndoRedo(false);

  // Pages re-pointed to another source under the same ids (a crop) lose their caches on undo.
  PushUndo();
  gDoc.pages[0].sourceId = 7;
  gDoc.pages[0].pageIndex = 0;
  UndoRedo(false);
  EXPECT_EQ(gPageRenders.count(Id(0)), 0u);
  EXPECT_EQ(gPageAspects.count(Id(0)), 0u);
  EXPECT_EQ(gPageRenders.count(Id(1)), 1u);

  // The selection forgets pages that are gone and keeps the others.
  const int32_t first = Id(0), last = Id(4);
  gSelection = {first};
  InsertBlankPage();
  const int32_t blank = *gSelection.begin();
  gSelection = {first, blank, last};
  UndoRedo(false);
  EXPECT_EQ(gSelection, (std::set<int32_t>{first, last}));

  // An empty stack does nothing.
  gUndo.clear();
  UndoRedo(false);
  EXPECT_EQ(gDoc.pages.size(), 5u);
}

TEST_F(PageCommands, BlankPageTakesTheDisplayedSizeOfThePageBeforeIt) {
  Open(2);
  gDoc.pages[0].widthPt = 842;
  gDoc.pages[0].heightPt = 595;
  gDoc.pages[0].rotation = 1;  // shown portrait
  InsertBlankPage();
  ASSERT_EQ(gDoc.pages.size(), 3u);
  const PageItem& blank = gDoc.pages[1];
  EXPECT_EQ(blank.widthPt, 595);
  EXPECT_EQ(blank.heightPt, 842);
  EXPECT_EQ(blank.rotation, 0);
  EXPECT_EQ(gSelection, std::set<int32_t>{blank.id});
  const Source* source = FindSourceIn(gDoc.sources, blank.sourceId);
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->blank);
  EXPECT_EQ(source->displayName, L"空白页");
  InsertBlankPage();
  EXPECT_NE(gDoc.pages[2].id, gDoc.pages[1].id);
  EXPECT_NE(gDoc.pages[2].sourceId, gDoc.pages[1].sourceId);
  UndoRedo(false);
  UndoRedo(false);
  EXPECT_EQ(gDoc.pages.size(), 2u);
  EXPECT_EQ(gDoc.sources.size(), 3u);  // sources are not part of undo
}

TEST_F(PageCommands, PageNumbersToggleAsOneUndoStep) {
  Open(1);
  TogglePageNumbers();
  EXPECT_TRUE(gDoc.settings.pageNumbers);
  EXPECT_TRUE(gDoc.edited);
  UndoRedo(false);
  EXPECT_FALSE(gDoc.settings.pageNumbers);
  EXPECT_FALSE(gDoc.edited);
}

TEST_F(PageCommands, TwoUpOfThreePagesTakesThePlaceOfTheFirst) {
  Open(8);
  MarkupObject mark;
  mark.id = 1;
  mark.pageId = Id(4);
  gDoc.marks.push_back(mark);
  mark.id = 2;
  mark.pageId = Id(0);
  gDoc.marks.push_back(mark);
  // Bookmarks on pages 1, 2, 5 and 7 (indexes 0, 1, 4, 6) of the file.
  gDoc.outline[1] = {{L"kept", 0, 0}, {L"sheet 1", 0, 1}, {L"with page 2", 1, 4}, {L"sheet 2", 0, 6}};
  gSelection = {Id(1), Id(4), Id(6)};
  int32_t op = Running(PageOpMode::TwoUp, {Id(1), Id(4), Id(6)});
  ASSERT_TRUE(gBusy);
  ApplyPageJobResult(NewPdf(op, 50, 2));
  EXPECT_FALSE(gBusy);
  ASSERT_EQ(gDoc.pages.size(), 7u);
  std::vector<std::pair<int, int>> order;  // source, index
  for (const PageItem& p : gDoc.pages) order.emplace_back(p.sourceId, p.pageIndex);
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 0}, {50, 0}, {50, 1}, {1, 2}, {1, 3}, {1, 5}, {1, 7}}));
  EXPECT_EQ(gDoc.pages[1].widthPt, 842);
  EXPECT_EQ(gToast.text, L"已排成 2 页 · Ctrl+Z 撤销");
  EXPECT_TRUE(gSelection.empty());
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].id, 2);
  EXPECT_EQ(FindSourceIn(gDoc.sources, 50)->parentId, 1);
  // Every bookmark leads to the sheet that holds its page; the one of page 5 now names the origin
  // of its sheet.
  EXPECT_EQ(FindSourceIn(gDoc.sources, 50)->origins, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 6}}));
  std::vector<int> rows;
  for (const OutlineRow& row : BuildOutline()) rows.push_back(row.pageIndex);
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(gDoc.outline[1][2].page, 1);
  UndoRedo(false);
  EXPECT_EQ(gDoc.pages.size(), 8u);
  EXPECT_EQ(gDoc.marks.size(), 2u);
  EXPECT_EQ(gDoc.outline[1][2].page, 4);

  // Unify to A4 of every page: new pages with new ids.
  int32_t lastId = Id(7);
  op = Running(PageOpMode::UnifyA4, {Id(0), Id(1), Id(2), Id(3), Id(4), Id(5), Id(6), Id(7)});
  ApplyPageJobResult(NewPdf(op, 51, 8, 595, 842));
  ASSERT_EQ(gDoc.pages.size(), 8u);
  EXPECT_GT(gDoc.pages[0].id, lastId);
  EXPECT_EQ(gToast.text, L"已统一成 A4，共 8 页 · Ctrl+Z 撤销");
  rows.clear();
  for (const OutlineRow& row : BuildOutline()) rows.push_back(row.pageIndex);
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 4, 6}));
}

TEST_F(PageCommands, ASheetOfTwoFilesKeepsTheBookmarksOfBothThroughACropAndUndoPutsThemBack) {
  Open(2);
  AddFile(2, 3, L"C:\\docs\\b.pdf");
  gDoc.outline[1] = {{L"A1", 0, 0}, {L"A2", 0, 1}};
  gDoc.outline[2] = {{L"B1", 0, 0}, {L"B1.1", 1, 1}, {L"B3", 0, 2}};
  // Four-up of the last page of the first file and the first two of the second.
  ApplyPageJobResult(NewPdf(Running(PageOpMode::FourUp, {Id(1), Id(2), Id(3)}), 50, 1));
  ASSERT_EQ(gDoc.pages.size(), 3u);
  const Source* sheet = FindSourceIn(gDoc.sources, 50);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->origins, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
  EXPECT_EQ(sheet->moreOrigins, (std::vector<std::vector<std::pair<int32_t, int32_t>>>{{{2, 0}}}));
  EXPECT_EQ(gDoc.outline[2][1].page, 0);  // moved onto the second file's first page on the sheet
  std::vector<int> rows;                   // a, A1, A2, b, B1, B1.1, B3
  for (const OutlineRow& row : BuildOutline()) rows.push_back(row.pageIndex);
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 1, 1, 1, 2}));
  // A crop of the sheet still shows both files.
  ApplyPageJobResult(NewPdf(Running(PageOpMode::Crop, {Id(1)}, {FloatRect{0.1f, 0.1f, 0.9f, 0.9f}}), 51, 1));
  const Source* cropped = FindSourceIn(gDoc.sources, 51);
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->origins, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
  EXPECT_EQ(cropped->moreOrigins, (std::vector<std::vector<std::pair<int32_t, int32_t>>>{{{2, 0}}}));
  UndoRedo(false);
  UndoRedo(false);
  EXPECT_EQ(gDoc.pages.size(), 5u);
  EXPECT_EQ(gDoc.outline[2][1].page, 1);
}

TEST(PageEditRules, BookmarksFollowTheirPagesOntoSheets) {
  using Origins = std::vector<std::vector<std::pair<int32_t, int32_t>>>;
  // Four-up of pages 0, 3, 2 of file 1, page 5 of file 2 and page 3 of file 1 again; page 2 of
  // file 1 is also still in the document.
  std::map<int32_t, std::vector<OutlineItem>> outline;
  outline[1] = {{L"a", 0, 0}, {L"b", 0, 2}, {L"c", 0, 3}, {L"nowhere", 0, -1}};
  outline[2] = {{L"d", 0, 5}, {L"e", 1, 6}};
  Origins origins = FollowPagesOntoSheets({{{1, 0}}, {{1, 3}}, {{1, 2}}, {{2, 5}}, {{1, 3}}}, 4, {{1, 2}}, outline);
  EXPECT_EQ(origins, (Origins{{{1, 0}, {2, 5}}, {{1, 3}}}));  // the first sheet shows both files
  std::vector<int32_t> pages;
  for (const OutlineItem& item : outline[1]) pages.push_back(item.page);
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 2, 3, -1}));  // 3 has a sheet of its own, 2 is still shown
  EXPECT_EQ(outline[2][0].page, 5);
  origins = FollowPagesOntoSheets({{{1, 0}}, {{1, 3}}, {{1, 2}}}, 4, {}, outline);
  pages.clear();
  for (const OutlineItem& item : outline[1]) pages.push_back(item.page);
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 0, 0, -1}));

  // Two-up of two-up sheets: a sheet of files 1 and 2 next to pages 6 and 7 of file 2 keeps the
  // first page of each file, and the bookmark of page 6 moves onto file 2's first page there.
  origins = FollowPagesOntoSheets({{{1, 9}, {2, 5}}, {{2, 6}}, {{2, 7}}}, 2, {{2, 7}}, outline);
  EXPECT_EQ(origins, (Origins{{{1, 9}, {2, 5}}, {{2, 7}}}));
  EXPECT_EQ(outline[2][0].page, 5);
  EXPECT_EQ(outline[2][1].page, 5);
}

TEST_F(PageCommands, CropReexpressesMarkupInTheCroppedPage) {
  Open(2);
  gDoc.pages[0].rotation = 3;
  MarkupObject hl;
  hl.id = 9;
  hl.pageId = Id(0);
  hl.rects = {FloatRect{0.5f, 0.5f, 0.6f, 0.6f}};
  hl.points = {{0.25f, 0.75f}};
  hl.strokeWidth = 0.01f;
  hl.textSize = 0.02f;
  gDoc.marks.push_back(hl);
  gSavedState = CaptureEditSnapshot();
  gPageRenders[Id(0)] = PageRenderEntry{};
  gPageRenders[Id(1)] = PageRenderEntry{};
  int32_t id0 = Id(0);
  int32_t op = Running(PageOpMode::Crop, {id0}, {FloatRect{0.25f, 0.25f, 0.75f, 0.75f}});
  ApplyPageJobResult(NewPdf(op, 60, 1, 306, 396));
  ASSERT_EQ(gDoc.pages.size(), 2u);
  const PageItem& page = gDoc.pages[0];
  EXPECT_EQ(page.id, id0);
  EXPECT_EQ(page.rotation, 3);
  EXPECT_EQ(page.sourceId, 60);
  EXPECT_EQ(page.widthPt, 306);
  const MarkupObject& m = gDoc.marks[0];
  EXPECT_FLOAT_EQ(m.rects[0].x0, 0.5f);
  EXPECT_FLOAT_EQ(m.rects[0].y0, 0.5f);
  EXPECT_FLOAT_EQ(m.rects[0].x1, 0.7f);
  EXPECT_FLOAT_EQ(m.rects[0].y1, 0.7f);
  EXPECT_FLOAT_EQ(m.points[0].first, 0.0f);
  EXPECT_FLOAT_EQ(m.points[0].second, 1.0f);
  EXPECT_FLOAT_EQ(m.strokeWidth, 0.02f);
  EXPECT_FLOAT_EQ(m.textSize, 0.04f);
  EXPECT_EQ(gToast.text, L"已裁剪 · Ctrl+Z 撤销");
  EXPECT_EQ(gPageRenders.count(id0), 0u);  // its content changed
  EXPECT_EQ(gPageRenders.count(Id(1)), 1u);
  const Source* cropped = FindSourceIn(gDoc.sources, 60);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->origins, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));

  // Cropping the cropped page again records the page of the first file as its origin.
  op = Running(PageOpMode::Crop, {id0}, {FloatRect{0, 0, 0.5f, 0.5f}});
  ApplyPageJobResult(NewPdf(op, 61, 1));
  EXPECT_EQ(FindSourceIn(gDoc.sources, 61)->origins, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
  UndoRedo(false);
  UndoRedo(false);
  EXPECT_EQ(gDoc.pages[0].sourceId, 1);
  EXPECT_FLOAT_EQ(gDoc.marks[0].rects[0].x1, 0.6f);
  EXPECT_FALSE(gDoc.edited);
}

TEST_F(PageCommands, BlankScanRemovesWhatItFoundButNeverEveryPage) {
  struct Case {
    const char* name;
    int pages;
    std::vector<int> blank;  // indexes found blank
    std::vector<int> left;
    const wchar_t* toast;
  } cases[] = {
      {"the middle one of three", 3, {1}, {0, 2}, L"已删除 1 张空白页 · Ctrl+Z 撤销"},
      {"five blank pages", 5, {0, 1, 2, 3, 4}, {0}, L"已删除 4 张空白页 · Ctrl+Z 撤销"},
      {"none", 3, {}, {0, 1, 2}, L"没有找到空白页"},
  };
  for (const Case& c : cases) {
    Reset();
    Open(c.pages);
    int32_t op = Running(PageOpMode::BlankScan, {});
    LoadResult r;
    r.opId = op;
    for (int i : c.blank) r.pageIds.push_back(Id(i));
    ApplyPageJobResult(r);
    EXPECT_FALSE(gBusy) << c.name;
    EXPECT_EQ(Indexes(), c.left) << c.name;
    EXPECT_EQ(gToast.text, c.toast) << c.name;
    EXPECT_EQ(gUndo.size(), c.blank.empty() ? 0u : 1u) << c.name;
  }
}

TEST_F(PageCommands, FailuresAndStrangersLeaveTheDocumentAlone) {
  Open(3);
  // An id that names no running operation is ignored, even while another one runs.
  int32_t op = Running(PageOpMode::TwoUp, {Id(0)});
  ApplyPageJobResult(NewPdf(op + 100, 70, 1));
  EXPECT_TRUE(gBusy);
  EXPECT_EQ(gDoc.pages.size(), 3u);
  EXPECT_EQ(gPageJobs.size(), 1u);

  // A failed layout: the message, the busy flag cleared, no undo step.
  LoadResult failed;
  failed.opId = op;
  failed.messages.push_back(L"排版时出了问题。");
  ApplyPageJobResult(failed);
  EXPECT_FALSE(gBusy);
  EXPECT_TRUE(gPageJobs.empty());
  EXPECT_EQ(gDialogs.spec.title, L"没能排版");
  EXPECT_EQ(gDialogs.spec.message, L"排版时出了问题。");
  EXPECT_TRUE(gUndo.empty());

  // A trim that found nothing.
  op = Running(PageOpMode::Crop, {Id(0)});
  LoadResult nothing;
  nothing.opId = op;
  nothing.messages.push_back(L"-");
  ApplyPageJobResult(nothing);
  EXPECT_EQ(gToast.text, L"没有找到能裁掉的白边");
  EXPECT_TRUE(gUndo.empty());

  // An open that arrived while an operation ran is applied right after its result.
  op = Running(PageOpMode::BlankScan, {});
  auto open = std::make_unique<LoadResult>();
  Source s;
  s.id = 80;
  s.pageCount = 2;
  open->sources.push_back(s);
  open->aspects.push_back({0.7f, 0.7f});
  open->sizes.push_back({{595, 842}, {595, 842}});
  open->marks.emplace_back();
  open->outlines.emplace_back();
  ViewOnLoaded(std::move(open));
  EXPECT_EQ(gDoc.pages.size(), 3u);
  LoadResult scan;
  scan.opId = op;
  ViewOnLoaded(std::make_unique<LoadResult>(scan));
  EXPECT_EQ(gDoc.pages.size(), 5u);
  EXPECT_FALSE(gBusy);
}

TEST_F(PageCommands, AnOperationWhoseThreadCannotStartFreesTheWindow) {
  Open(2);
  auto op = std::make_shared<CropOp>();
  int32_t id = BeginPageOperation(op, L"正在排版…", L"没能排版", [](int32_t) { return false; });
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(gBusy);
  EXPECT_TRUE(gPageJobs.empty());
  EXPECT_FALSE(gToast.visible);
  EXPECT_EQ(gDialogs.spec.title, L"没能排版");
  EXPECT_EQ(gDialogs.spec.message, L"电脑的资源不够，没能开始。关掉一些程序再试。");
  // The next operation still starts, under a new id.
  EXPECT_GT(BeginPageOperation(op, L"正在排版…", L"没能排版", [](int32_t) { return true; }), 0);
  EXPECT_TRUE(gBusy);
}

TEST_F(PageCommands, StartersRefuseWhileBusyOrEmptyAndCropAsksForABox) {
  StartLayoutJob(2);
  StartBlankPageJob();
  TrimMargins();
  EXPECT_TRUE(gPageJobs.empty());
  Open(2);
  gBusy = true;
  StartLayoutJob(4);
  StartCropJob({Id(0)}, {FloatRect{0, 0, 1, 1}});
  EXPECT_TRUE(gPageJobs.empty());
  gBusy = false;
  StartCropJob({12345}, {FloatRect{0, 0, 1, 1}});  // a page that is gone
  EXPECT_TRUE(gPageJobs.empty());
  EXPECT_FALSE(gBusy);

  CropCommand();
  EXPECT_EQ(gTool, ToolKind::Crop);
  EXPECT_EQ(gToast.text, L"在页面上框出要留下的部分，再按回车");
}

TEST_F(PageCommands, PasswordStateIsOneUndoStepAndDecidesTheSavedFile) {
  Open(2);
  gDoc.sources[0].password = "open";
  EXPECT_TRUE(DocumentHasPassword());  // kept from the one source
  SetPasswordState(PasswordMode::Remove, "ignored");
  EXPECT_FALSE(DocumentHasPassword());
  EXPECT_TRUE(gDoc.settings.newPassword.empty());
  SetPasswordState(PasswordMode::Set, "new");
  EXPECT_TRUE(DocumentHasPassword());
  EXPECT_EQ(gDoc.settings.newPassword, "new");
  UndoRedo(false);
  EXPECT_EQ(gDoc.settings.passwordMode, PasswordMode::Remove);
  UndoRedo(false);
  EXPECT_EQ(gDoc.settings.passwordMode, PasswordMode::Keep);
  EXPECT_FALSE(gDoc.edited);
}

TEST(PageEditRules, OriginsOfDerivedSourcesLeadToTheirFile) {
  std::vector<Source> sources(3);
  sources[0].id = 1;
  sources[1].id = 2;
  sources[2].id = 3;
  sources[2].parentId = 1;  // a crop of file 1
  PageItem a, b, c;
  a.sourceId = 1;
  b.sourceId = 3;
  c.sourceId = 2;
  EXPECT_EQ(CommonOriginId({a, b}, sources), 1);
  EXPECT_EQ(CommonOriginId({a, b, c}, sources), 0);
  PageItem lost;
  lost.sourceId = 99;
  EXPECT_EQ(CommonOriginId({lost}, sources), 0);
}

}  // namespace
