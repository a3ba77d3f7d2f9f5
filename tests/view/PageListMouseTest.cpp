// The page-list gesture in the process, on a hidden window with a five-page document: a drag
// moves the selected pages with one undo step; a drag cannot start while a job runs, and a drag
// that began before a save started is dropped at the release instead of changing the order the
// save is writing; a press on one of several selected pages narrows the selection at the release.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "shell/AppState.h"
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
