// RunCmd over the window's state, without drawing: what each command does, the popups it opens
// under the button, the zoom popup's typing, and opening, switching and choosing bar menus.
#include <gtest/gtest.h>

#include <windows.h>
#include <windowsx.h>

#include <cmath>
#include <string>

#include "commands/Commands.h"
#include "commands/MenuBar.h"
#include "commands/ZoomCommands.h"
#include "commands/ZoomTyping.h"
#include "shell/AppState.h"
#include "shell/Menus.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/ViewInput.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

constexpr double kFitPercent = 118.487;  // A4 portrait at 100 % is 793 px; the fit width is 940 px

class RunCmdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A hidden window gives the menus a client area of 1200 x 800 to open in.
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1200, 800, nullptr, nullptr, nullptr, nullptr);
  }
  static void TearDownTestSuite() { DestroyWindow(window_); }

  void SetUp() override {
    gMainWnd = window_;
    gScale = 1;
    gDoc = Document{};
    Source source;
    source.id = 1;
    source.path = L"C:\\docs\\a.pdf";
    source.pageCount = 3;
    gDoc.sources = {source};
    for (int i = 0; i < 3; ++i) {
      PageItem p;
      p.id = 10 + i;
      p.sourceId = 1;
      p.pageIndex = i;
      p.aspect = 595.0f / 842.0f;
      gDoc.pages.push_back(p);
    }
    gDoc.path = L"C:\\docs\\a.pdf";
    gSelection.clear();
    gBusy = false;
    gViewMode = ViewMode::Thumbnails;
    gTwoUp = false;
    gZoom = 1;
    gCurrentPage = 0;
    gContentRect = D2D1::RectF(188, 76, 1188, 776);
    gTool = ToolKind::Select;
    gPopup = 0;
    gMarkupBar = false;
    gTextSize = 14;
    gToast = ToastState{};
    CloseMenuOverlay();
    gOpenBarMenu = -1;
    LayoutMenuBar();
  }
  void TearDown() override {
    CloseMenuOverlay();
    gMainWnd = nullptr;
  }

  static HWND window_;
};

HWND RunCmdTest::window_ = nullptr;

std::wstring ToastText() { return gToast.visible ? gToast.text : L""; }
std::wstring FirstMenuLabel() { return gMenu.open && !gMenu.items.empty() ? gMenu.items[0].label : L""; }

struct Outcome {
  Cmd cmd;
  int selected;                 // pages selected before (the first ones)
  bool busy;
  std::wstring toast;           // shown afterwards, empty for none
  std::wstring menu;            // first label of the popup opened, empty for none
  size_t menuItems;
  ToolKind tool;                // afterwards (starts as Select)
  double zoom;                  // percentage afterwards; -1 not compared
};

TEST_F(RunCmdTest, EachCommandDoesWhatItSays) {
  const std::wstring na = kNotAvailableText;
  const ToolKind S = ToolKind::Select;
  const double p = kFitPercent;
  const Outcome cases[] = {
      // Open, export and print show system dialogs; while a job runs they refuse silently.
      {Cmd::Open, 0, true, L"", L"", 0, S, p},
      {Cmd::ChooseFiles, 0, true, L"", L"", 0, S, p},
      // Turn the current page, without a toast; the turned page fits the width at another zoom.
      {Cmd::RotateLeft, 0, false, L"", L"", 0, S, -1},
      {Cmd::RotateRight, 0, false, L"", L"", 0, S, -1},
      {Cmd::Delete, 1, false, L"已删除 1 页 · Ctrl+Z 撤销", L"", 0, S, p},
      {Cmd::SaveSelection, 0, false, L"", L"把选中的页存为新 PDF…", 2, S, p},
      {Cmd::SaveSelection, 2, false, L"", L"把选中的 2 页存为新 PDF…", 2, S, p},
      {Cmd::Compress, 0, true, L"", L"", 0, S, p},  // refuses while busy
      {Cmd::ExportImages, 0, true, L"", L"", 0, S, p},
      {Cmd::ExportImages, 3, true, L"", L"", 0, S, p},
      {Cmd::ExportImages, 1, false, L"", L"导出全部 3 页…", 2, S, p},
      {Cmd::Save, 0, false, L"没有要存储的修改", L"", 0, S, p},
      {Cmd::Save, 0, true, L"", L"", 0, S, p},
      {Cmd::ViewMenu, 0, false, L"", L"仅内容", 7, S, p},
      {Cmd::ZoomOut, 0, false, L"", L"", 0, S, 110},
      {Cmd::ZoomIn, 0, false, L"", L"", 0, S, 125},
      {Cmd::ZoomMenu, 0, false, L"", L"适合页宽", 11, S, p},
      {Cmd::Print, 0, true, L"", L"", 0, S, p},
      {Cmd::ShareMenu, 0, false, L"", L"压缩…", 11, S, p},
      {Cmd::Search, 0, false, L"", L"", 0, S, p},  // the search box, over a toolbar not laid out here
      {Cmd::SelectTool, 0, false, L"", L"", 0, S, p},
      {Cmd::HighlightTool, 0, false, L"", L"", 0, ToolKind::Highlight, p},
      {Cmd::TextTool, 0, false, L"", L"", 0, ToolKind::Text, p},
      {Cmd::SignaturePopup, 0, false, L"", L"", 0, S, p},  // the popup opens under the button
      {Cmd::ColorPopup, 0, false, L"", L"", 0, S, p},
      {Cmd::TextSmaller, 0, false, L"新放的文字：12 点", L"", 0, S, p},
      {Cmd::TextLarger, 0, false, L"新放的文字：16 点", L"", 0, S, p},
      {Cmd::PenTool, 0, false, L"", L"", 0, ToolKind::Pen, p},
      {Cmd::ShapesPopup, 0, false, L"", L"箭头", 3, S, p},
      {Cmd::NoteTool, 0, false, L"", L"", 0, ToolKind::Note, p},
      {static_cast<Cmd>(27), 0, false, L"", L"", 0, S, p},
      {static_cast<Cmd>(-1), 0, false, L"", L"", 0, S, p},
  };
  for (const Outcome& c : cases) {
    SetUp();
    SCOPED_TRACE(static_cast<int>(c.cmd));
    for (int i = 0; i < c.selected; ++i) gSelection.insert(gDoc.pages[i].id);
    gBusy = c.busy;
    RunCmd(c.cmd, D2D1::RectF(600, 38, 636, 68));
    EXPECT_EQ(ToastText(), c.toast);
    EXPECT_EQ(FirstMenuLabel(), c.menu);
    if (!c.menu.empty()) {
      EXPECT_EQ(gMenu.items.size(), c.menuItems);
      EXPECT_FLOAT_EQ(gMenu.rect.left, 600);  // under the button, 6 px below it
      EXPECT_FLOAT_EQ(gMenu.rect.top, 74);
    }
    EXPECT_EQ(gTool, c.tool);
    if (c.zoom >= 0) {
      EXPECT_NEAR(GetZoomPercent(), c.zoom, 0.01);
    }
  }
}

TEST_F(RunCmdTest, TogglesReturnToTheirStart) {
  RunCmd(Cmd::PenTool, D2D1::RectF(0, 0, 0, 0));
  RunCmd(Cmd::PenTool, D2D1::RectF(0, 0, 0, 0));
  EXPECT_EQ(gTool, ToolKind::Select);

  RunCmd(Cmd::MarkupBar, D2D1::RectF(0, 0, 0, 0));
  EXPECT_TRUE(gMarkupBar);
  RunCmd(Cmd::PenTool, D2D1::RectF(0, 0, 0, 0));
  gPopup = 2;
  RunCmd(Cmd::MarkupBar, D2D1::RectF(0, 0, 0, 0));  // hiding the row returns to Select
  EXPECT_FALSE(gMarkupBar);
  EXPECT_EQ(gTool, ToolKind::Select);
  EXPECT_EQ(gPopup, 0);

  gPopup = 1;
  RunCmd(Cmd::SignaturePopup, D2D1::RectF(0, 0, 0, 0));  // the open popup's button closes it
  EXPECT_EQ(gPopup, 0);
  gPopup = 2;
  RunCmd(Cmd::ColorPopup, D2D1::RectF(0, 0, 0, 0));
  EXPECT_EQ(gPopup, 0);
  EXPECT_FALSE(gToast.visible);
  // A closed popup's button opens it; the other button replaces it.
  RunCmd(Cmd::ColorPopup, D2D1::RectF(0, 0, 0, 0));
  EXPECT_EQ(gPopup, 2);
  RunCmd(Cmd::SignaturePopup, D2D1::RectF(0, 0, 0, 0));
  EXPECT_EQ(gPopup, 1);
  gPopup = 0;
}

TEST_F(RunCmdTest, ZoomStepsStopAtTheEnds) {
  SetZoom(500);
  EXPECT_NEAR(GetZoomPercent(), 500, 1e-6);
  RunCmd(Cmd::ZoomIn, D2D1::RectF(0, 0, 0, 0));
  EXPECT_NEAR(GetZoomPercent(), 500, 1e-6);
  SetZoom(10);  // clamped to the lower end
  EXPECT_NEAR(GetZoomPercent(), 25, 1e-6);
  RunCmd(Cmd::ZoomOut, D2D1::RectF(0, 0, 0, 0));
  EXPECT_NEAR(GetZoomPercent(), 25, 1e-6);
  SetZoom(99.7);
  RunCmd(Cmd::ZoomIn, D2D1::RectF(0, 0, 0, 0));
  EXPECT_NEAR(GetZoomPercent(), 110, 1e-6);
  FitWidth();
  EXPECT_EQ(gZoom, 1);
}

TEST_F(RunCmdTest, SetZoomKeepsTheCentreOfTheViewInPlace) {
  SetZoom(100);
  gScrollYShown = gScrollTarget = 500;
  // The document point at the centre: scroll + (centre - top), measured from the first page's
  // top 20 px below the content top.
  const double centre = (76 + 776) / 2 - 76;
  const double before = (500 + centre - 20) / GetZoomPercent();
  SetZoom(200);
  EXPECT_NEAR(GetZoomPercent(), 200, 1e-6);
  EXPECT_NEAR((gScrollYShown + centre - 20) / 200, before, 1e-3);
  EXPECT_EQ(gScrollYShown, gScrollTarget);
  gNeedsRepaint = false;
  SetZoom(200);  // the same percentage again changes nothing
  EXPECT_FALSE(gNeedsRepaint);
}

TEST_F(RunCmdTest, TypingIntoTheZoomPopupZoomsOnEnter) {
  RunCmd(Cmd::ZoomMenu, D2D1::RectF(700, 38, 754, 68));
  ASSERT_TRUE(gMenu.open);
  EXPECT_TRUE(gZoomTyping);
  EXPECT_TRUE(gZoomTypingFresh);
  EXPECT_EQ(gZoomTypedText, L"118");
  for (wchar_t c : std::wstring(L"150")) HandleMenuMessage(gMenu, WM_CHAR, c, 0);
  EXPECT_EQ(gZoomTypedText, L"150");
  EXPECT_TRUE(gMenu.open);
  HandleMenuMessage(gMenu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(gMenu.open);
  EXPECT_FALSE(gZoomTyping);
  EXPECT_NEAR(GetZoomPercent(), 150, 1e-6);

  // Enter before typing chooses the highlighted preset instead.
  RunCmd(Cmd::ZoomMenu, D2D1::RectF(700, 38, 754, 68));
  MoveMenuHover(gMenu, +1);  // 适合页宽
  MoveMenuHover(gMenu, +1);  // 适合整页
  MoveMenuHover(gMenu, +1);  // 50%
  HandleMenuMessage(gMenu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(gMenu.open);
  EXPECT_NEAR(GetZoomPercent(), 50, 1e-6);
}

TEST_F(RunCmdTest, BarMenusOpenSwitchCloseAndRunTheirItems) {
  ASSERT_EQ(gBarTitles.size(), 6u);
  auto centre = [](int i) {
    const BarTitle& t = gBarTitles[i];
    return POINT{static_cast<LONG>((t.l + t.r) / 2), static_cast<LONG>((t.t + t.b) / 2)};
  };
  EXPECT_EQ(HitTestMenuBar(centre(2)), 2);
  EXPECT_EQ(HitTestMenuBar(POINT{5, 15}), -1);

  OpenBarMenu(1);
  ASSERT_TRUE(gMenu.open);
  EXPECT_EQ(gOpenBarMenu, 1);
  EXPECT_EQ(FirstMenuLabel(), L"打开…");
  EXPECT_FLOAT_EQ(gMenu.rect.left, gBarTitles[1].l);
  EXPECT_FLOAT_EQ(gMenu.rect.top, 28);
  ASSERT_TRUE(static_cast<bool>(gMenu.mouseHook));

  // Moving onto another title switches menus without a click.
  POINT p = centre(3);
  EXPECT_TRUE(gMenu.mouseHook(WM_MOUSEMOVE, p.x, p.y));
  EXPECT_EQ(gOpenBarMenu, 3);
  EXPECT_EQ(FirstMenuLabel(), L"仅内容");
  EXPECT_FALSE(gMenu.mouseHook(WM_MOUSEMOVE, 600, 400));  // off the bar: the menu's own

  // Choosing 放大 (the ninth entry) runs it.
  ASSERT_EQ(gMenu.items[8].label, L"放大");
  ActivateMenuItem(gMenu, 8);
  EXPECT_FALSE(gMenu.open);
  EXPECT_NEAR(GetZoomPercent(), 125, 1e-6);

  // A press on the open menu's title closes it; a press on another title opens that one.
  OpenBarMenu(2);
  p = centre(4);
  EXPECT_TRUE(gMenu.mouseHook(WM_LBUTTONDOWN, p.x, p.y));
  EXPECT_EQ(gOpenBarMenu, 4);
  p = centre(4);
  EXPECT_TRUE(gMenu.mouseHook(WM_LBUTTONDOWN, p.x, p.y));
  EXPECT_FALSE(gMenu.open);
  EXPECT_EQ(gOpenBarMenu, -1);

  OpenBarMenu(6);  // out of range: nothing
  EXPECT_FALSE(gMenu.open);
}

// The left button pressed on a title, dragged down onto an item and released there chooses the
// item, also after the drag passed over other titles; a click on a title only opens its menu and
// a second click closes it; the release of a press that did not open the menu chooses nothing.
TEST_F(RunCmdTest, APressOnATitleDraggedOntoAnItemChoosesItAtTheRelease) {
  auto centre = [](int i) {
    const BarTitle& t = gBarTitles[i];
    return MAKELPARAM(static_cast<int>((t.l + t.r) / 2), static_cast<int>((t.t + t.b) / 2));
  };
  auto itemAt = [](const wchar_t* label) {
    for (size_t i = 0; i < gMenu.items.size(); ++i)
      if (gMenu.items[i].label == label) {
        const UiRect& r = gMenu.itemRects[i];
        return MAKELPARAM(static_cast<int>((r.left + r.right) / 2), static_cast<int>((r.top + r.bottom) / 2));
      }
    ADD_FAILURE() << "no item";
    return LPARAM{0};
  };
  // The window's order: a message the open menu takes goes no further; the others reach the view.
  auto send = [](UINT message, WPARAM keys, LPARAM at) {
    if (gMenu.open && HandleMenuMessage(gMenu, message, keys, at).consumed) return;
    if (message == WM_LBUTTONDOWN) HandleBarPress(POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)});
  };
  // The held button dragged onto the item and let go there.
  auto releaseOn = [&](const wchar_t* label) {
    send(WM_MOUSEMOVE, MK_LBUTTON, itemAt(label));
    send(WM_LBUTTONUP, 0, itemAt(label));
  };

  // 显示, dragged down to 联系表.
  send(WM_LBUTTONDOWN, MK_LBUTTON, centre(3));
  ASSERT_TRUE(gMenu.open);
  EXPECT_EQ(gOpenBarMenu, 3);
  releaseOn(L"联系表");
  EXPECT_FALSE(gMenu.open);
  EXPECT_EQ(gViewMode, ViewMode::Sheet);

  // 文件, dragged along the bar to 显示 (its menu opens under it), then down to 缩略图.
  send(WM_LBUTTONDOWN, MK_LBUTTON, centre(1));
  send(WM_MOUSEMOVE, MK_LBUTTON, centre(2));
  send(WM_MOUSEMOVE, MK_LBUTTON, centre(3));
  EXPECT_EQ(gOpenBarMenu, 3);
  releaseOn(L"缩略图");
  EXPECT_FALSE(gMenu.open);
  EXPECT_EQ(gViewMode, ViewMode::Thumbnails);

  // A click on the title opens the menu and leaves it open; a second click closes it.
  send(WM_LBUTTONDOWN, MK_LBUTTON, centre(3));
  send(WM_LBUTTONUP, 0, centre(3));
  ASSERT_TRUE(gMenu.open);
  send(WM_MOUSEMOVE, 0, itemAt(L"联系表"));
  send(WM_LBUTTONUP, 0, itemAt(L"联系表"));  // a release without its press: nothing
  EXPECT_TRUE(gMenu.open);
  EXPECT_EQ(gViewMode, ViewMode::Thumbnails);
  send(WM_LBUTTONDOWN, MK_LBUTTON, centre(3));
  send(WM_LBUTTONUP, 0, centre(3));
  EXPECT_FALSE(gMenu.open);

  // A menu opened without a press (the script's way): a release on an item chooses nothing, a
  // click on it does.
  OpenBarMenu(3);
  releaseOn(L"联系表");
  EXPECT_TRUE(gMenu.open);
  EXPECT_EQ(gViewMode, ViewMode::Thumbnails);
  send(WM_LBUTTONDOWN, MK_LBUTTON, itemAt(L"联系表"));
  send(WM_LBUTTONUP, 0, itemAt(L"联系表"));
  EXPECT_EQ(gViewMode, ViewMode::Sheet);
}

TEST_F(RunCmdTest, ContactSheetTwoPagesAndTextSize) {
  gViewMode = ViewMode::Sheet;
  gModeBeforeSheet = ViewMode::Content;
  SetZoom(200);
  SetTwoPage(true);  // leaves the sheet for the mode before it, at fit width
  EXPECT_TRUE(gTwoUp);
  EXPECT_EQ(gViewMode, ViewMode::Content);
  EXPECT_EQ(gZoom, 1);

  gSheetArea.cellSize = 176;
  for (int i = 0; i < 30; ++i) ScaleContactSheet(0.86956525f);
  EXPECT_FLOAT_EQ(gSheetArea.cellSize, 110);

  gTextSize = 72;
  ChangeTextSize(1.15f);
  EXPECT_EQ(gTextSize, 72);
  EXPECT_EQ(ToastText(), L"新放的文字：72 点");
}

}  // namespace
