// The result handlers and the key dispatch on the window's real state, without a worker: opening
// into an empty window and adding to a document, a protected file answered after the others,
// results held back while busy, the reload of a saved file with edits made while it ran, and keys
// that move the view.
#include <gtest/gtest.h>

#include <windows.h>

#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "support/HiddenMainWindow.h"
#include "view/Document.h"
#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "view/PageCaches.h"
#include "view/RenderRequests.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "view/WorkerResults.h"

namespace {

std::unique_ptr<LoadResult> Result(int sourceId, int pages, const wchar_t* path = L"C:\\docs\\a.pdf") {
  auto r = std::make_unique<LoadResult>();
  Source s;
  s.id = sourceId;
  s.pageCount = pages;
  s.path = path;
  r->sources.push_back(s);
  r->aspects.push_back(std::vector<float>(pages, 0.7f));
  r->sizes.push_back(std::vector<std::pair<float, float>>(pages, {595.0f, 842.0f}));
  r->marks.emplace_back();
  r->outlines.push_back({OutlineItem{L"Start", 0, 0}});
  return r;
}

class ViewResults : public testing::Test {
 protected:
  void SetUp() override {
    CreateHiddenMainWindow(L"ViewResultsTest");
    Reset();
  }
  void TearDown() override {
    Reset();
    DestroyHiddenMainWindow();
  }
  static void Reset() {
    ResetDocumentState();
    gStateAtSave = EditSnapshot{};
    gCloseAfterSave = false;
    gBusy = false;
    gOpensInFlight = 0;
    gPageAspects.clear();
    gZoom = 1;
    gScrollTarget = gScrollYShown = 0;
  }
};

}  // namespace

TEST_F(ViewResults, FirstOpenMakesTheBaselineAndAddingIsOneUndoStep) {
  ViewOnLoaded(Result(1, 3));
  ASSERT_EQ(gDoc.pages.size(), 3u);
  EXPECT_EQ(gDoc.path, L"C:\\docs\\a.pdf");
  EXPECT_FALSE(gDoc.edited);
  EXPECT_TRUE(gUndo.empty());
  EXPECT_EQ(gDoc.outline.at(1).size(), 1u);
  EXPECT_EQ(gSelection, std::set<int32_t>{gDoc.pages[0].id});

  auto more = Result(2, 2, L"C:\\docs\\b.pdf");
  more->insertAt = 1;
  ViewOnLoaded(std::move(more));
  ASSERT_EQ(gDoc.pages.size(), 5u);
  EXPECT_EQ(gDoc.pages[1].sourceId, 2);
  EXPECT_EQ(gDoc.pages[2].sourceId, 2);
  EXPECT_EQ(gDoc.pages[3].sourceId, 1);
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_TRUE(gDoc.edited);
  EXPECT_EQ(gSelection, (std::set<int32_t>{gDoc.pages[1].id, gDoc.pages[2].id}));
  EXPECT_EQ(gDoc.path, L"C:\\docs\\a.pdf");  // adding keeps the document's file
}

TEST_F(ViewResults, TwoFilesIntoAnEmptyWindowLeaveNoPath) {
  auto r = Result(1, 1);
  Source second = r->sources[0];
  second.id = 2;
  r->sources.push_back(second);
  ViewOnLoaded(std::move(r));
  EXPECT_EQ(gDoc.pages.size(), 2u);
  EXPECT_TRUE(gDoc.path.empty());
}

// Takes the one open request the view posted.
bool TakeOpenRequest(OpenRequest& out) {
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  if (gWorkerQueues.openQueue.size() != 1) return false;
  out = std::move(gWorkerQueues.openQueue.front());
  gWorkerQueues.openQueue.clear();
  return true;
}

TEST_F(ViewResults, AProtectedFileTakesItsPlaceOnceItsPasswordIsGiven) {
  const std::wstring b = L"C:\\docs\\b.pdf";
  // a (two pages), b (protected) and c opened together into the empty window.
  auto r = Result(1, 2, L"C:\\docs\\a.pdf");
  auto c = Result(2, 1, L"C:\\docs\\c.pdf");
  r->sources.push_back(c->sources[0]);
  r->aspects.push_back(c->aspects[0]);
  r->sizes.push_back(c->sizes[0]);
  r->marks.emplace_back();
  r->outlines.emplace_back();
  r->needPassword = {b};
  r->wrongPassword = {false};
  r->passwordAfter = {1};
  ViewOnLoaded(std::move(r));
  ASSERT_EQ(gDoc.pages.size(), 3u);
  EXPECT_TRUE(gDoc.path.empty());  // three files, not one: saving asks where
  ASSERT_TRUE(gDialogs.open && gDialogEdit);
  EXPECT_EQ(gDialogs.spec.title, L"「b」设了密码");

  // A wrong password first: asked again, for the same place.
  AcceptDialogWithText(L"no");
  OpenRequest request;
  ASSERT_TRUE(TakeOpenRequest(request));
  EXPECT_EQ(request.paths, std::vector<std::wstring>{b});
  EXPECT_EQ(request.passwords.at(b), "no");
  EXPECT_NE(request.passwordSlot, 0);
  auto wrong = std::make_unique<LoadResult>();
  wrong->passwordSlot = request.passwordSlot;
  wrong->insertAt = request.insertAt;
  wrong->needPassword = {b};
  wrong->wrongPassword = {true};
  wrong->passwordAfter = {0};
  ViewOnLoaded(std::move(wrong));
  ASSERT_TRUE(gDialogs.open && !gDialogs.closing && gDialogEdit);
  EXPECT_EQ(gDialogs.spec.message, L"密码不对，再输一次。");
  AcceptDialogWithText(L"pw");
  OpenRequest again;
  ASSERT_TRUE(TakeOpenRequest(again));
  EXPECT_EQ(again.passwordSlot, request.passwordSlot);

  auto opened = Result(3, 1, b.c_str());
  opened->passwordSlot = again.passwordSlot;
  ViewOnLoaded(std::move(opened));
  ASSERT_EQ(gDoc.pages.size(), 4u);
  std::vector<int32_t> order;
  for (const PageItem& p : gDoc.pages) order.push_back(p.sourceId);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 1, 3, 2}));  // a, b, c as given, not a, c, b
  EXPECT_TRUE(gDoc.path.empty());
  gDialogs = DialogState{};
}

TEST_F(ViewResults, ResultsWaitWhileBusyAndArriveInOrder) {
  gBusy = true;
  ViewOnLoaded(Result(1, 1));
  ViewOnLoaded(Result(2, 2));
  EXPECT_TRUE(gDoc.pages.empty());
  EXPECT_EQ(gDeferredResults.size(), 2u);
  gBusy = false;
  DrainDeferredResults();
  ASSERT_EQ(gDoc.pages.size(), 3u);
  EXPECT_EQ(gDoc.pages[0].sourceId, 1);
  EXPECT_EQ(gDoc.pages[2].sourceId, 2);
  EXPECT_TRUE(gDeferredResults.empty());
}

TEST_F(ViewResults, ReloadAfterASaveRepointsThePages) {
  ViewOnLoaded(Result(1, 3));
  gDoc.pages[1].rotation = 1;
  UpdateEditedFlag();
  ASSERT_TRUE(gDoc.edited);
  RememberSaveForReload(gDoc.pages, gDoc.marks, gDoc.settings, gDoc.outline, L"C:\\docs\\a.pdf", true);
  gBusy = true;
  auto reload = Result(7, 3);
  reload->reloadAfterSave = true;
  ViewOnLoaded(std::move(reload));
  EXPECT_FALSE(gBusy);
  EXPECT_FALSE(gDoc.edited);
  ASSERT_EQ(gDoc.sources.size(), 1u);
  EXPECT_EQ(gDoc.sources[0].id, 7);
  EXPECT_EQ(gDoc.pages[1].sourceId, 7);
  EXPECT_EQ(gDoc.pages[1].rotation, 0);  // burnt into the saved file
  EXPECT_TRUE(gUndo.empty());
}

// A save that burnt a redaction into page 1 reloads in place: the thumbnail cached from before
// stays on screen only until the saved file's own is made; the worker is asked for every page's
// thumbnail again, from the saved file.
TEST_F(ViewResults, ThumbnailsAreMadeAgainFromTheSavedFile) {
  ViewOnLoaded(Result(1, 3));
  const int32_t first = gDoc.pages[0].id;
  gDoc.thumbs[first] = ThumbEntry{nullptr, 0, 1};
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.thumbDone.insert(first);
  }
  MarkupObject redaction;
  redaction.id = gNextMarkId++;
  redaction.kind = MarkupKind::Redaction;
  redaction.pageId = first;
  redaction.rects.push_back(FloatRect{0.1f, 0.1f, 0.6f, 0.2f});
  gDoc.marks.push_back(redaction);
  UpdateEditedFlag();
  RememberSaveForReload(gDoc.pages, gDoc.marks, gDoc.settings, gDoc.outline, L"C:\\docs\\a.pdf", true);
  gBusy = true;
  auto reload = Result(7, 3);
  reload->reloadAfterSave = true;
  ViewOnLoaded(std::move(reload));
  ASSERT_EQ(gDoc.pages[0].sourceId, 7);
  EXPECT_TRUE(gDoc.marks.empty());       // burnt into the file
  EXPECT_EQ(gDoc.thumbs.count(first), 1u);  // stands in meanwhile
  RequestThumbnails(0, 2);
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  EXPECT_EQ(gWorkerQueues.thumbDone.count(first), 0u);
  ASSERT_EQ(gWorkerQueues.thumbWishList.size(), 3u);
  EXPECT_EQ(gWorkerQueues.thumbWishList[0].pageId, first);
  EXPECT_EQ(gWorkerQueues.thumbWishList[0].sourceId, 7);
  gWorkerQueues.thumbWishList.clear();
}

TEST_F(ViewResults, EditsMadeWhileSavingAreKept) {
  ViewOnLoaded(Result(1, 3));
  gDoc.settings.watermarkText = L"DRAFT";
  UpdateEditedFlag();
  RememberSaveForReload(gDoc.pages, gDoc.marks, gDoc.settings, gDoc.outline, L"C:\\docs\\a.pdf", true);
  const EditSnapshot whatWasSaved = CaptureEditSnapshot();
  gBusy = true;
  // While the save runs the user adds a mark.
  PushUndo();
  MarkupObject mark;
  mark.id = gNextMarkId++;
  mark.pageId = gDoc.pages[0].id;
  mark.rects.push_back(FloatRect{0.1f, 0.1f, 0.3f, 0.2f});
  gDoc.marks.push_back(mark);
  UpdateEditedFlag();

  auto reload = Result(7, 3);
  reload->reloadAfterSave = true;
  ViewOnLoaded(std::move(reload));
  EXPECT_FALSE(gBusy);
  ASSERT_EQ(gDoc.marks.size(), 1u);        // the new mark is still there
  EXPECT_EQ(gDoc.settings.watermarkText, L"DRAFT");
  EXPECT_EQ(gDoc.pages[0].sourceId, 1);    // the pages stay on their sources
  EXPECT_TRUE(gDoc.edited);                // the mark is not saved yet
  EXPECT_TRUE(gSavedState.marks.empty());  // the baseline is what was saved
  EXPECT_EQ(gSavedState.settings.watermarkText, whatWasSaved.settings.watermarkText);
  EXPECT_EQ(gDoc.path, L"C:\\docs\\a.pdf");
  // Undoing the mark returns to the saved state.
  gDoc.marks.clear();
  UpdateEditedFlag();
  EXPECT_FALSE(gDoc.edited);
}

TEST_F(ViewResults, KeysMoveTheView) {
  ViewOnLoaded(Result(1, 10));
  RECT rc;
  GetClientRect(gMainWnd, &rc);
  LayoutViewAreas(rc.right, rc.bottom);
  float height = gContentRect.bottom - gContentRect.top;
  ASSERT_GT(height, 100);
  LRESULT result = 0;
  gScrollTarget = 0;
  ASSERT_TRUE(ViewHandle(WM_KEYDOWN, VK_NEXT, 0, &result));
  EXPECT_DOUBLE_EQ(gScrollTarget, 0.9 * height);
  ASSERT_TRUE(ViewHandle(WM_KEYDOWN, VK_DOWN, 0, &result));
  EXPECT_DOUBLE_EQ(gScrollTarget, 0.9 * height + 60);

  ASSERT_TRUE(ViewHandle(WM_KEYDOWN, VK_END, 0, &result));
  EXPECT_EQ(gCurrentPage, 9);
  EXPECT_EQ(gSelection, std::set<int32_t>{gDoc.pages[9].id});
  ASSERT_TRUE(ViewHandle(WM_KEYDOWN, VK_LEFT, 0, &result));
  EXPECT_EQ(gCurrentPage, 8);
  ASSERT_TRUE(ViewHandle(WM_KEYDOWN, VK_HOME, 0, &result));
  EXPECT_EQ(gCurrentPage, 0);
  EXPECT_DOUBLE_EQ(gScrollTarget, 8);  // the first page 12 px below the view's top

  EXPECT_FALSE(ViewHandle(WM_KEYDOWN, 'X', 0, &result));

  // Ctrl+wheel zooms about the pointer, within 25 % .. 500 %.
  POINT centre{static_cast<LONG>((gContentRect.left + gContentRect.right) / 2), 300};
  ClientToScreen(gMainWnd, &centre);
  double before = GetZoomPercent();
  ASSERT_TRUE(ViewHandle(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), MAKELPARAM(centre.x, centre.y), &result));
  EXPECT_NEAR(GetZoomPercent(), before * 1.1, 1e-6);
  for (int i = 0; i < 40; ++i) ViewHandle(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), MAKELPARAM(centre.x, centre.y), &result);
  EXPECT_NEAR(GetZoomPercent(), 500, 1e-6);
}

TEST_F(ViewResults, RequestListsAreSentOnlyWhenTheyChange) {
  ViewOnLoaded(Result(1, 30));
  gCurrentPage = 7;
  gLastRenderWish.clear();
  PageLayout layout = ComputePageLayout();
  RequestPageRenders(layout, 2, 4);
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    ASSERT_EQ(gWorkerQueues.renderQueue.size(), 6u);
    EXPECT_EQ(gWorkerQueues.renderQueue.front().pageIndex, 7);
    gWorkerQueues.renderQueue.pop_front();  // the worker took one
  }
  RequestPageRenders(layout, 2, 4);  // the same list: the queue is left alone
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    EXPECT_EQ(gWorkerQueues.renderQueue.size(), 5u);
  }
  RequestPageRenders(layout, 20, 22);  // a new range replaces the whole queue
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    ASSERT_EQ(gWorkerQueues.renderQueue.size(), 6u);
    EXPECT_EQ(gWorkerQueues.renderQueue[1].pageIndex, 20);
    gWorkerQueues.renderQueue.clear();
  }

  gLastThumbWish.clear();
  RequestThumbnails(5, 6);
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    ASSERT_EQ(gWorkerQueues.thumbWishList.size(), 30u);
    EXPECT_EQ(gWorkerQueues.thumbWishList[2].pageIndex, 7);
    EXPECT_EQ(gWorkerQueues.thumbWishList[3].pageIndex, 4);
    gWorkerQueues.thumbWishList.clear();
  }
  RequestThumbnails(5, 6);  // unchanged: nothing is sent
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    EXPECT_TRUE(gWorkerQueues.thumbWishList.empty());
  }
  // Without pages the wish list is emptied once.
  gDoc = Document{};
  RequestThumbnails(0, 0);
  EXPECT_TRUE(gLastThumbWish.empty());
}

namespace {

StoredMarkup Stored(int32_t page, const wchar_t* text) {
  StoredMarkup s;
  s.pageIndex = page;
  s.markup.kind = MarkupKind::FreeText;
  s.markup.text = text;
  s.markup.rects.push_back(FloatRect{0.1f, 0.1f, 0.3f, 0.2f});
  return s;
}

std::vector<std::wstring> MarkTexts(const std::vector<MarkupObject>& marks) {
  std::vector<std::wstring> texts;
  for (const MarkupObject& m : marks) texts.push_back(m.text);
  return texts;
}

}  // namespace

// The stored marks of the later pages, coming after their result, join the document and its saved
// state in page order, so the file is not edited; until they came it counts as still opening.
// Marks that came while their result waited (the window was busy) join it when it is taken.
TEST_F(ViewResults, LaterStoredMarksJoinTheDocumentAndItsSavedState) {
  gOpensInFlight = 1;  // the open request
  auto r = Result(1, 4);
  r->marks[0].push_back(Stored(0, L"first"));
  r->marksFollow = {1};
  ViewOnLoaded(std::move(r));
  EXPECT_EQ(gOpensInFlight.load(), 1) << "the later marks are still on their way";
  auto later = std::make_unique<LaterStoredMarks>();
  later->sourceId = 1;
  later->marks = {Stored(2, L"third"), Stored(3, L"fourth")};
  OnLaterStoredMarks(std::move(later));
  EXPECT_EQ(gOpensInFlight.load(), 0);
  const std::vector<std::wstring> expected = {L"first", L"third", L"fourth"};
  EXPECT_EQ(MarkTexts(gDoc.marks), expected);
  ASSERT_EQ(gDoc.marks.size(), 3u);
  EXPECT_EQ(gDoc.marks[1].pageId, gDoc.pages[2].id);
  EXPECT_EQ(gDoc.marks[2].pageId, gDoc.pages[3].id);
  EXPECT_EQ(MarkTexts(gSavedState.marks), expected);
  UpdateEditedFlag();
  EXPECT_FALSE(gDoc.edited);

  Reset();
  gOpensInFlight = 1;
  gBusy = true;
  auto waiting = Result(5, 2, L"C:\\docs\\b.pdf");
  waiting->marksFollow = {5};
  ViewOnLoaded(std::move(waiting));
  EXPECT_TRUE(gDoc.pages.empty());
  auto early = std::make_unique<LaterStoredMarks>();
  early->sourceId = 5;
  early->marks = {Stored(1, L"second page")};
  OnLaterStoredMarks(std::move(early));
  EXPECT_TRUE(gDoc.marks.empty());
  gBusy = false;
  DrainDeferredResults();
  EXPECT_EQ(gOpensInFlight.load(), 0);
  ASSERT_EQ(gDoc.pages.size(), 2u);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].pageId, gDoc.pages[1].id);
  EXPECT_EQ(MarkTexts(gSavedState.marks), MarkTexts(gDoc.marks));
  UpdateEditedFlag();
  EXPECT_FALSE(gDoc.edited);

  // Two files in one open: the first one's later marks go before the second one's, in page order.
  Reset();
  auto two = Result(7, 2);
  Source second = two->sources[0];
  second.id = 8;
  second.pageCount = 1;
  two->sources.push_back(second);
  two->aspects.push_back({0.7f});
  two->sizes.push_back({{595.0f, 842.0f}});
  two->marks.push_back({Stored(0, L"eight")});
  two->outlines.emplace_back();
  two->marksFollow = {7};
  ViewOnLoaded(std::move(two));
  auto seven = std::make_unique<LaterStoredMarks>();
  seven->sourceId = 7;
  seven->marks = {Stored(1, L"seven")};
  OnLaterStoredMarks(std::move(seven));
  const std::vector<std::wstring> inPageOrder = {L"seven", L"eight"};
  EXPECT_EQ(MarkTexts(gDoc.marks), inPageOrder);
  EXPECT_EQ(MarkTexts(gSavedState.marks), inPageOrder);
}

// The file a save wrote is reopened as an open reads a file: the window is free once the first
// page is read, and the later pages' marks and sizes join the document and its saved state as they
// come, so nothing counts as an edit. What the look at the saved file tells is not told again.
TEST_F(ViewResults, AReloadTakesTheSavedFilesLaterPagesAsTheyCome) {
  // Ids no other test uses: the window remembers which files' later facts came.
  ViewOnLoaded(Result(30, 3));
  gDoc.pages[2].rotation = 1;
  gDoc.pages[1].widthPt = 400;
  gDoc.pages[1].heightPt = 200;
  UpdateEditedFlag();
  RememberSaveForReload(gDoc.pages, gDoc.marks, gDoc.settings, gDoc.outline, L"C:\\docs\\a.pdf", true);
  gBusy = true;
  gOpensInFlight = 1;  // the reload's request
  auto reload = Result(31, 3);
  reload->reloadAfterSave = true;
  reload->outlines[0].clear();
  reload->marks[0].push_back(Stored(0, L"first"));
  reload->marksFollow = {31};
  reload->pagesFollow = {31};
  ViewOnLoaded(std::move(reload));
  EXPECT_FALSE(gBusy);
  EXPECT_EQ(gOpensInFlight.load(), 2) << "the later marks and pages are still on their way";
  EXPECT_EQ(gDoc.pages[1].widthPt, 400);  // its own size till the measured one comes
  EXPECT_EQ(gDoc.pages[2].widthPt, 842);  // turned by the save
  auto later = std::make_unique<LaterStoredMarks>();
  later->sourceId = 31;
  later->marks = {Stored(2, L"third")};
  OnLaterStoredMarks(std::move(later));
  LaterNotices measured;
  measured.sourceId = 31;
  measured.pages = true;
  measured.aspects = {0.7f, 2.0f, 1.4f};
  measured.sizes = {{595.0f, 842.0f}, {400.0f, 200.0f}, {842.0f, 595.0f}};
  measured.outline = {OutlineItem{L"Start", 0, 0}};
  OnLaterNotices(measured);
  gToast.visible = false;
  LaterNotices told;
  told.sourceId = 31;
  told.notices = {L"parts left out"};
  OnLaterNotices(told);
  EXPECT_FALSE(gToast.visible);
  EXPECT_EQ(gOpensInFlight.load(), 0);
  const std::vector<std::wstring> marks = {L"first", L"third"};
  EXPECT_EQ(MarkTexts(gDoc.marks), marks);
  EXPECT_EQ(MarkTexts(gSavedState.marks), marks);
  EXPECT_EQ(gDoc.pages[2].sourceId, 31);
  EXPECT_EQ(gDoc.pages[2].widthPt, 842);
  EXPECT_EQ(gDoc.outline.at(31).size(), 1u);
  UpdateEditedFlag();
  EXPECT_FALSE(gDoc.edited);
}

// A file the user opens comes with the first page's size on every page and no outline; the
// measured sizes and the outline come after it and join the document, its saved state and a result
// still waiting, so that they never count as an edit; until they came the file is still opening.
TEST_F(ViewResults, LaterPageSizesAndOutlineJoinTheDocumentAndItsSavedState) {
  LaterNotices measured;
  measured.pages = true;
  measured.aspects = {0.7f, 2.0f, 0.5f};
  measured.sizes = {{595.0f, 842.0f}, {400.0f, 200.0f}, {300.0f, 600.0f}};
  measured.outline = {OutlineItem{L"Start", 0, 0}, OutlineItem{L"Wide", 0, 1}};
  measured.outlineCut = true;
  auto opened = [](int32_t id) {
    auto r = Result(id, 3);
    r->outlines[0].clear();
    r->pagesFollow = {id};
    return r;
  };
  auto expectMeasured = [&](const std::vector<PageItem>& pages, size_t from, const char* where) {
    ASSERT_EQ(pages.size(), from + 3) << where;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(pages[from + i].aspect, measured.aspects[i]) << where << " page " << i;
      EXPECT_EQ(pages[from + i].widthPt, measured.sizes[i].first) << where << " page " << i;
      EXPECT_EQ(pages[from + i].heightPt, measured.sizes[i].second) << where << " page " << i;
    }
  };

  gOpensInFlight = 1;  // the open request
  ViewOnLoaded(opened(21));
  EXPECT_EQ(gOpensInFlight.load(), 1) << "the later pages are still on their way";
  measured.sourceId = 21;
  OnLaterNotices(measured);
  EXPECT_EQ(gOpensInFlight.load(), 0);
  expectMeasured(gDoc.pages, 0, "document");
  expectMeasured(gSavedState.pages, 0, "saved state");
  EXPECT_EQ(gDoc.outline.at(21).size(), 2u);
  EXPECT_TRUE(SameOutline(gDoc.outline, gSavedState.outline));
  ASSERT_EQ(gDoc.sources.size(), 1u);
  EXPECT_TRUE(gDoc.sources[0].outlineCut) << "the save keeps the bookmarks that were not read";
  UpdateEditedFlag();
  EXPECT_FALSE(gDoc.edited);

  // Added to a document: the step before the addition knows nothing of the file, and the baseline
  // gets no outline it never had.
  auto added = opened(22);
  ViewOnLoaded(std::move(added));
  measured.sourceId = 22;
  OnLaterNotices(measured);
  expectMeasured(gDoc.pages, 3, "added");
  EXPECT_EQ(gDoc.outline.at(22).size(), 2u);
  EXPECT_EQ(gSavedState.outline.count(22), 0u);
  ASSERT_EQ(gUndo.size(), 1u);
  EXPECT_EQ(gUndo[0].pages.size(), 3u);

  // While the window is busy the result waits, and takes them in.
  Reset();
  gBusy = true;
  ViewOnLoaded(opened(23));
  measured.sourceId = 23;
  OnLaterNotices(measured);
  EXPECT_TRUE(gDoc.pages.empty());
  gBusy = false;
  DrainDeferredResults();
  expectMeasured(gDoc.pages, 0, "after waiting");
  EXPECT_EQ(gDoc.outline.at(23).size(), 2u);
  UpdateEditedFlag();
  EXPECT_FALSE(gDoc.edited);
}

// A frame compares the pages with the kept aspects once; a page turned in place between frames
// and a size learned within a frame are laid out all the same.
TEST_F(ViewResults, KeptAspectsFollowPagesTurnedBetweenFrames) {
  ViewOnLoaded(Result(1, 3));
  const PageItem& second = gDoc.pages[1];
  const float upright = GetPageAspects()[1];
  {
    const PagesSteadyScope frame;
    EXPECT_EQ(GetPageAspects()[1], upright);
    gPageAspects[second.id] = 0.5f;  // learned from a bitmap
    ++gPageAspectsRevision;
    EXPECT_EQ(GetPageAspects()[1], 0.5f);
  }
  for (int turn : {1, 2, 3}) {
    gDoc.pages[1].rotation = turn;  // turned in place, between frames
    const PagesSteadyScope frame;
    const PagesSteadyScope inner;  // the page view inside the frame
    EXPECT_EQ(GetPageAspects()[1], GetPageAspect(second)) << "turn " << turn;
    EXPECT_EQ(ComputePageLayout().heights.size(), 3u);
  }
  EXPECT_EQ(GetPageAspects()[1], 2.0f);
}

// Files added to a document (through the menu, or dropped between the thumbnails) are one undo
// step: undoing it returns the document to its saved state, whatever the added file brought (an
// outline, an empty one, none, stored marks, marks of later pages still on their way), and redo
// adds it again.
TEST_F(ViewResults, UndoingAddedFilesReturnsToTheSavedState) {
  struct Case {
    const char* what;
    int insertAt;
    void (*shape)(LoadResult&);
  };
  const Case cases[] = {
      {"menu, with an outline", -1, [](LoadResult&) {}},
      {"drop, with an outline", 1, [](LoadResult&) {}},
      {"menu, empty outline", -1, [](LoadResult& r) { r.outlines[0].clear(); }},
      {"drop, image without outline", 0,
       [](LoadResult& r) {
         r.sources[0].isImage = true;
         r.outlines.clear();
       }},
      {"drop, stored marks", 2, [](LoadResult& r) { r.marks[0].push_back(Stored(0, L"added")); }},
      {"menu, later marks", -1,
       [](LoadResult& r) {
         r.marks[0].push_back(Stored(0, L"added"));
         r.marksFollow = {r.sources[0].id};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ViewOnLoaded(Result(1, 3));
    ASSERT_FALSE(gDoc.edited);
    const EditSnapshot opened = CaptureEditSnapshot();

    auto added = Result(2, 2, L"C:\\docs\\b.pdf");
    added->insertAt = c.insertAt;
    c.shape(*added);
    const bool later = !added->marksFollow.empty();
    ViewOnLoaded(std::move(added));
    if (later) {
      auto marks = std::make_unique<LaterStoredMarks>();
      marks->sourceId = 2;
      marks->marks = {Stored(1, L"later")};
      OnLaterStoredMarks(std::move(marks));
    }
    ASSERT_EQ(gDoc.pages.size(), 5u);
    EXPECT_TRUE(gDoc.edited);

    UndoRedo(false);
    EXPECT_FALSE(gDoc.edited);
    EXPECT_TRUE(SamePageLists(gDoc.pages, opened.pages));
    EXPECT_TRUE(SameOutline(gDoc.outline, opened.outline));
    EXPECT_TRUE(SameMarks(gDoc.marks, opened.marks));
    EXPECT_TRUE(gUndo.empty());

    UndoRedo(true);
    EXPECT_EQ(gDoc.pages.size(), 5u);
    EXPECT_TRUE(gDoc.edited);
    UndoRedo(false);
    EXPECT_FALSE(gDoc.edited);
  }
}
