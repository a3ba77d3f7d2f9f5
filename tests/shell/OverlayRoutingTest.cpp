// The overlay's entry points as the window procedure uses them: which of dialog and menu takes
// input, how they close each other, and the view's page press they end.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "shell/AppState.h"
#include "shell/Overlay.h"
#include "view/View.h"

namespace {

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class OverlayRouting : public ::testing::Test {
 protected:
  void TearDown() override {
    gDialogs = DialogState{};
    CloseMenuOverlay();
    gToast = ToastState{};
    gPress = 0;
  }
  static std::vector<MenuItem> Items(int* chosen) {
    std::vector<MenuItem> items(2);
    items[0].label = L"一";
    items[1].label = L"二";
    items[0].action = [chosen] { *chosen = 0; };
    items[1].action = [chosen] { *chosen = 1; };
    return items;
  }
};

TEST_F(OverlayRouting, NothingOpenTakesNothing) {
  for (UINT m : {WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL})
    EXPECT_FALSE(HandleOverlayInput(m, VK_RETURN, At(10, 10)));
}

TEST_F(OverlayRouting, ADialogTakesInputBeforeTheMenuUntilItFadesOut) {
  int chosen = -1;
  DialogSpec spec;
  spec.title = L"问题";
  int answer = -1;
  spec.onClose = [&answer](int b) { answer = b; };
  ShowDialog(std::move(spec));
  ShowMenuOverlay(10, 10, Items(&chosen));  // a menu does not close the dialog
  EXPECT_TRUE(gDialogs.open);
  EXPECT_TRUE(gMenu.open);

  EXPECT_TRUE(HandleOverlayInput(WM_KEYDOWN, VK_DOWN, 0));
  EXPECT_EQ(gMenu.hover, -1);  // the dialog had it
  EXPECT_FALSE(HandleOverlayInput(WM_SYSKEYDOWN, VK_F4, 0));
  EXPECT_TRUE(HandleOverlayInput(WM_KEYDOWN, VK_ESCAPE, 0));
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(gDialogs.closing);
  EXPECT_TRUE(gNeedsRepaint);

  // Fading out, the dialog lets the menu have the keys.
  EXPECT_TRUE(HandleOverlayInput(WM_KEYDOWN, VK_DOWN, 0));
  EXPECT_EQ(gMenu.hover, 0);
  EXPECT_TRUE(HandleOverlayInput(WM_KEYDOWN, VK_RETURN, 0));
  EXPECT_EQ(chosen, 0);
  EXPECT_FALSE(gMenu.open);
}

TEST_F(OverlayRouting, ShowingADialogClosesTheMenuAndEndsAPagePress) {
  int chosen = -1;
  gPress = 2;  // dragging pages
  ShowMenuOverlay(10, 10, Items(&chosen));
  EXPECT_EQ(gPress, 0);
  ASSERT_TRUE(gMenu.open);

  gPress = 1;
  ShowMessage(L"没能打开", L"「a.pdf」读不出来。");
  EXPECT_EQ(gPress, 0);
  EXPECT_FALSE(gMenu.open);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.buttons, (std::vector<std::wstring>{L"好"}));
  EXPECT_EQ(gDialogs.spec.cancelIndex, -1);

  // Queued behind it, a second message changes nothing on screen.
  ShowMessage(L"第二个", L"");
  EXPECT_EQ(gDialogs.spec.title, L"没能打开");
  EXPECT_EQ(gDialogs.queue.size(), 1u);
  CloseDialog(0);
  EXPECT_EQ(gDialogs.spec.title, L"第二个");
}

TEST_F(OverlayRouting, AcceptDialogWithTextChoosesThePrimaryButton) {
  int answer = -1;
  DialogSpec spec;
  spec.buttons = {L"取消", L"前往"};
  spec.cancelIndex = 0;
  spec.onClose = [&answer](int b) { answer = b; };
  ShowDialog(std::move(spec));
  AcceptDialogWithText(L"12");
  EXPECT_EQ(answer, 1);
  answer = -1;
  AcceptDialogWithText(L"12");  // the dialog is fading out: nothing
  EXPECT_EQ(answer, -1);
}

TEST_F(OverlayRouting, ToastShowsAndRestarts) {
  gNeedsRepaint = false;
  ShowBusyToast(L"正在存储…", true);
  EXPECT_TRUE(gToast.visible);
  EXPECT_TRUE(gToast.spinner);
  EXPECT_TRUE(gNeedsRepaint);
  EXPECT_TRUE(AdvanceToastAnimation());
  gToast.visible = false;  // the owner hides a spinner toast
  while (AdvanceToastAnimation()) Sleep(5);
  EXPECT_EQ(gToast.progress, 0);
}


// Where an in-place editor stood, in its parent's client, each time it was about to show.
std::vector<RECT> gShownAt;
WNDPROC gEditProc = nullptr;

LRESULT CALLBACK RecordShowing(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SHOWWINDOW && wParam) {
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    gShownAt.push_back(r);
  }
  return CallWindowProcW(gEditProc, hwnd, message, wParam, lParam);
}

// An editor that shows stands at its new place from the first moment: a right click aimed at it
// as soon as it shows must not land where it was before.
TEST_F(OverlayRouting, AnEditorShowsOnlyAtItsNewPlace) {
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(parent);
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 4, 0, 10, 10, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(edit);
  gEditProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordShowing)));
  gShownAt.clear();
  const EditorPlace places[] = {{false, {100, 120, 220, 150}},
                                {true, {300, 10, 340, 40}},
                                {false, {40, 200, 90, 230}}};
  for (const EditorPlace& place : places) {
    HWND handle = edit;
    MoveInPlaceEditor(handle, place);
    EXPECT_EQ((GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE) != 0, !place.hidden);
  }
  ASSERT_EQ(gShownAt.size(), 2u);
  EXPECT_TRUE(EqualRect(&gShownAt[0], &places[0].rect));
  EXPECT_TRUE(EqualRect(&gShownAt[1], &places[2].rect));
  DestroyWindow(parent);
}

}  // namespace
