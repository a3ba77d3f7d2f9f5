// The page-list gesture in the process, on a hidden window with a five-page document: a drag
// moves the selected pages with one undo step; a drag cannot start while a job runs, and a drag
// that began before a save started is dropped at the release instead of changing the order the
// save is writing; a press on one of several selected pages narrows the selection at the release;
// pages released over the top bars (the tab strip, the toolbar) stay where they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "shell/AppState.h"
#include "shell/TabGroups.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/Panels.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

class PageListMouse : public ::testing::Test {
 protected:
  ThumbLayout layout;
  void SetUp() override {
    gScale = 1;
    gMainWnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1200, 800, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(gMainWnd);
    gDoc = Document{};
    gUndo.clear();
    gRedo.clear();
    gDoc.pages.assign(5, PageItem{});
    for (int i = 0; i < 5; ++i) {
      gDoc.pages[i].id = i + 1;
      gDoc.pages[i].aspect = 0.77f;
    }
    gSavedState = CaptureEditSnapshot();
    gSelection.clear();
    gAnchorPageId = -1;
    gViewMode = ViewMode::Thumbnails;
    gBusy = false;
    gPress = 0;
    LayoutViewAreas(1200, 800);
    layout = ComputeThumbLayout(gThumbStrip);
  }
  void TearDown() override {
    gBusy = false;
    DestroyWindow(gMainWnd);
    gMainWnd = nullptr;
    gDoc = Document{};
    gSelection.clear();
  }
  LPARAM Centre(int i) {
    int x = static_cast<int>(layout.originX + layout.cellWidth / 2);
    int y = static_cast<int>(i * (layout.cellHeight + layout.rowGap) + layout.originY + layout.cellWidth / 2);
    return MAKELPARAM(x, y);
  }
  LPARAM Above(int i) {
    int x = static_cast<int>(layout.originX + layout.cellWidth / 2);
    int y = static_cast<int>(i * (layout.cellHeight + layout.rowGap) + layout.originY - layout.rowGap / 2);
    return MAKELPARAM(x, y);
  }
  void Mouse(UINT message, WPARAM keys, LPARAM at) { HandleBarsAndListMouse(message, keys, at, layout); }
  std::vector<int32_t> Order() {
    std::vector<int32_t> ids;
    for (const PageItem& p : gDoc.pages) ids.push_back(p.id);
    return ids;
  }
};

}  // namespace

TEST_F(PageListMouse, DragMovesThePageWithOneUndoStep) {
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(2));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, Above(0));
  EXPECT_EQ(gPress, 2);
  EXPECT_EQ(gPageDropIndex, 0);
  Mouse(WM_LBUTTONUP, 0, Above(0));
  EXPECT_EQ(Order(), (std::vector<int32_t>{3, 1, 2, 4, 5}));
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_TRUE(gDoc.edited);
  EXPECT_EQ(gPress, 0);
  // Back onto its own place: no change and no undo entry.
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(0));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, Above(1));
  Mouse(WM_LBUTTONUP, 0, Above(1));
  EXPECT_EQ(Order(), (std::vector<int32_t>{3, 1, 2, 4, 5}));
  EXPECT_EQ(gUndo.size(), 1u);
}

TEST_F(PageListMouse, ARunningJobHoldsTheOrder) {
  gBusy = true;  // no drag starts
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(2));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, Above(0));
  EXPECT_EQ(gPress, 1);
  Mouse(WM_LBUTTONUP, 0, Above(0));
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(gSelection, (std::set<int32_t>{3}));  // selecting still works
  gBusy = false;
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(2));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, Above(0));
  ASSERT_EQ(gPress, 2);
  gBusy = true;  // a save starts during the drag (Ctrl+S)
  Mouse(WM_LBUTTONUP, 0, Above(0));
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(gUndo.empty());
  EXPECT_EQ(gPress, 0);
}

TEST_F(PageListMouse, PressOnASelectedPageNarrowsAtTheRelease) {
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(1));
  Mouse(WM_LBUTTONUP, 0, Centre(1));
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Centre(3));
  Mouse(WM_LBUTTONUP, MK_SHIFT, Centre(3));
  EXPECT_EQ(gSelection, (std::set<int32_t>{2, 3, 4}));
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(2));
  EXPECT_EQ(gSelection, (std::set<int32_t>{2, 3, 4}));
  Mouse(WM_LBUTTONUP, 0, Centre(2));
  EXPECT_EQ(gSelection, (std::set<int32_t>{3}));
  // After a drag the whole selection moves instead.
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, Centre(4));
  Mouse(WM_LBUTTONUP, MK_CONTROL, Centre(4));
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(2));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, Above(0));
  Mouse(WM_LBUTTONUP, 0, Above(0));
  EXPECT_EQ(Order(), (std::vector<int32_t>{3, 5, 1, 2, 4}));
}

// Pages dragged up out of the list onto the top bars (the tab strip of a group of two, the
// toolbar, the menu bar) have no place to go there: released there, nothing moves and no undo
// entry is made; brought back into the list, the drag goes on and drops where it is released.
TEST_F(PageListMouse, ADropOnTheTopBarsMovesNothing) {
  gTabCount = 2;
  LayoutViewAreas(1200, 800);
  layout = ComputeThumbLayout(gThumbStrip);
  const int top = static_cast<int>(GetTopBarHeight());
  ASSERT_GT(top, 76 + 20);  // the strip of two tabs lies below the toolbar
  const int x = static_cast<int>(layout.originX + layout.cellWidth / 2);
  for (int y : {top - 10, 90, 50, 10}) {  // the tab strip, the toolbar, the menu bar
    SCOPED_TRACE(y);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(2));
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, Above(1));
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(gPress, 2) << "the drag goes on over the bars";
    EXPECT_EQ(gPageDropIndex, -1) << "no insertion place is shown over the bars";
    Mouse(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(gUndo.empty());
    EXPECT_FALSE(gDoc.edited);
    EXPECT_EQ(gPress, 0);
  }
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Centre(2));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, top - 10));
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, Above(0));
  EXPECT_EQ(gPageDropIndex, 0);
  Mouse(WM_LBUTTONUP, 0, Above(0));
  EXPECT_EQ(Order(), (std::vector<int32_t>{3, 1, 2, 4, 5}));
  EXPECT_EQ(gUndo.size(), 1u);
  gTabCount = 1;
}
