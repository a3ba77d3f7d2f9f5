// The popup menu as a state machine: placement, keyboard and mouse rules, hooks, the order of
// closing and running an action, and the fade.
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/Menus.h"

namespace {

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

MenuItem Item(const wchar_t* label, bool enabled = true, bool checked = false, const wchar_t* shortcut = L"") {
  MenuItem item;
  item.label = label;
  item.shortcut = shortcut;
  item.enabled = enabled;
  item.checked = checked;
  return item;
}

MenuItem Separator() {
  MenuItem item;
  item.separator = true;
  return item;
}

// 10 pixels per character, so widths are easy to predict.
MenuMetrics Metrics(float scale = 1, float w = 800, float h = 600) {
  return {scale, w, h, [](const std::wstring& t) { return 10.0f * static_cast<float>(t.size()); }};
}

MenuState Opened(std::vector<MenuItem> items, int x = 100, int y = 100, MenuMetrics m = Metrics()) {
  MenuState menu;
  OpenMenu(menu, x, y, std::move(items), m);
  return menu;
}

TEST(MenuLayout, SizeFollowsItemsAndTicks) {
  MenuState menu = Opened({Item(L"短"), Separator(), Item(L"二十个字符宽的一个很长很长的菜单项目名字", true, false, L"Ctrl+Shift+A")});
  EXPECT_FLOAT_EQ(menu.rect.left, 100);
  EXPECT_FLOAT_EQ(menu.rect.top, 100);
  EXPECT_FLOAT_EQ(menu.rect.right - menu.rect.left, 200 + 120 + 64);  // label + shortcut + 64
  EXPECT_FLOAT_EQ(menu.rect.bottom - menu.rect.top, 5 + 28 + 11 + 28 + 5);
  ASSERT_EQ(menu.itemRects.size(), 3u);
  EXPECT_FLOAT_EQ(menu.itemRects[0].top, 105);
  EXPECT_FLOAT_EQ(menu.itemRects[1].top, 133);
  EXPECT_FLOAT_EQ(menu.itemRects[1].bottom, 144);
  EXPECT_FLOAT_EQ(menu.itemRects[2].left, 105);
  EXPECT_FLOAT_EQ(menu.itemRects[2].right, menu.rect.right - 5);

  MenuState narrow = Opened({Item(L"一"), Item(L"二")});
  EXPECT_FLOAT_EQ(narrow.rect.right - narrow.rect.left, 200);
  EXPECT_FALSE(narrow.anyChecked);

  // One checked item gives every label room for the tick; at 1.5x every length scales.
  MenuState ticked = Opened({Item(L"一二三四五六七八九十一二三四五六七八九十一二三四五", true, true), Item(L"二")}, 10, 10, Metrics(1.5f));
  EXPECT_TRUE(ticked.anyChecked);
  EXPECT_FLOAT_EQ(ticked.rect.right - ticked.rect.left, 250 + 64 * 1.5f + 18 * 1.5f);
  EXPECT_FLOAT_EQ(ticked.rect.bottom - ticked.rect.top, (5 + 28 + 28 + 5) * 1.5f);
}

TEST(MenuLayout, StaysInsideTheWindow) {
  std::vector<MenuItem> three = {Item(L"一"), Item(L"二"), Item(L"三")};  // 200 x 94
  MenuState right = Opened(three, 750, 100);
  EXPECT_FLOAT_EQ(right.rect.right, 800 - 8);
  MenuState bottom = Opened(three, 100, 560);
  EXPECT_FLOAT_EQ(bottom.rect.bottom, 560);  // opens upwards with its bottom at the point
  MenuState fits = Opened(three, 100, 498);
  EXPECT_FLOAT_EQ(fits.rect.top, 498);  // ends exactly 8 px above the edge
  MenuState above = Opened(three, 100, 560, Metrics(1, 800, 600));
  EXPECT_FLOAT_EQ(above.rect.top, 560 - 94);
  EXPECT_FLOAT_EQ(above.scrollMax, 0);
  // A window narrower than the menu: moved left, not pushed back right of 0.
  MenuState tiny = Opened(three, 50, 10, Metrics(1, 150, 600));
  EXPECT_FLOAT_EQ(tiny.rect.left, 150 - 200 - 8);
}

// A bar menu taller than a short window: it opens under its title, never over it, shortened to
// the room below, and every item stays reachable by the wheel, the arrow zones and the keys.
TEST(MenuLayout, ATallMenuInAShortWindowIsShortenedAndScrolls) {
  std::vector<MenuItem> items;
  for (int i = 0; i < 25; ++i) items.push_back(Item(L"项"));  // 710 px tall
  int chosen = -1;
  for (int i = 0; i < 25; ++i) items[static_cast<size_t>(i)].action = [&chosen, i] { chosen = i; };
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    const float s = scale;
    MenuState menu = Opened(items, 10, static_cast<int>(28 * s), Metrics(s, 900 * s, 560 * s));
    EXPECT_FLOAT_EQ(menu.rect.top, 28 * s) << "the title above the point stays uncovered";
    EXPECT_FLOAT_EQ(menu.rect.bottom, (560 - 8) * s);
    EXPECT_FLOAT_EQ(menu.list.top, (28 + 5 + 16) * s);
    EXPECT_FLOAT_EQ(menu.list.bottom, (560 - 8 - 5 - 16) * s);
    EXPECT_NEAR(menu.scrollMax, 700 * s - (menu.list.bottom - menu.list.top), 0.01);
    EXPECT_FLOAT_EQ(menu.itemRects[0].top, menu.list.top);

    // The pointer on the arrow zones finds no item; the wheel scrolls to the end and no further.
    EXPECT_EQ(HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(100, static_cast<int>(menu.rect.bottom - 8 * s))).consumed,
              true);
    EXPECT_EQ(menu.hover, -1);
    EXPECT_EQ(menu.arrowHover, 1);
    EXPECT_TRUE(StepMenuAnimation(menu, 50));
    EXPECT_GT(menu.scroll, 0);
    EXPECT_TRUE(HandleMenuMessage(menu, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120 * 20)), 0).repaint);
    EXPECT_FLOAT_EQ(menu.scroll, menu.scrollMax);
    EXPECT_FLOAT_EQ(menu.itemRects.back().bottom, menu.list.bottom);
    EXPECT_FALSE(HandleMenuMessage(menu, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0).repaint);
    // The last item is chosen by a press and a release on it.
    const UiRect last = menu.itemRects.back();
    const LPARAM onLast = At(100, static_cast<int>((last.top + last.bottom) / 2));
    HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, onLast);
    HandleMenuMessage(menu, WM_LBUTTONUP, 0, onLast);
    EXPECT_EQ(chosen, 24);

    // A press on the upper arrow scrolls back; Up from nothing wraps to the last item, Down then
    // to the first, and the band follows the highlight.
    menu = Opened(items, 10, static_cast<int>(28 * s), Metrics(s, 900 * s, 560 * s));
    MoveMenuHover(menu, -1);
    EXPECT_EQ(menu.hover, 23);
    EXPECT_GE(menu.itemRects[23].top, menu.list.top);
    EXPECT_LE(menu.itemRects[23].bottom, menu.list.bottom + 0.01f);
    MoveMenuHover(menu, +1);
    MoveMenuHover(menu, +1);
    EXPECT_EQ(menu.hover, 0);
    EXPECT_FLOAT_EQ(menu.itemRects[0].top, menu.list.top);
    ScrollMenuBy(menu, 100 * s);
    const float before = menu.scroll;
    HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(100, static_cast<int>(menu.rect.top + 10 * s)));
    EXPECT_LT(menu.scroll, before);
    HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(100, static_cast<int>(menu.rect.top + 10 * s)));
    EXPECT_TRUE(menu.open) << "a click on an arrow chooses nothing";
  }

  // A menu near the bottom that fits on neither side takes the larger side, above the point.
  MenuState up = Opened(items, 10, 500, Metrics(1, 900, 560));
  EXPECT_FLOAT_EQ(up.rect.bottom, 500);
  EXPECT_FLOAT_EQ(up.rect.top, 8);
  EXPECT_GT(up.scrollMax, 0);
}

TEST(MenuKeyboard, ArrowsSkipSeparatorsAndDisabledItemsAndWrap) {
  // 0 disabled, 1 separator, 2 ok, 3 ok, 4 disabled, 5 separator
  MenuState menu = Opened({Item(L"零", false), Separator(), Item(L"二"), Item(L"三"), Item(L"四", false), Separator()});
  auto key = [&](WPARAM vk) { return HandleMenuMessage(menu, WM_KEYDOWN, vk, 0); };
  EXPECT_TRUE(key(VK_DOWN).consumed);
  EXPECT_EQ(menu.hover, 2);
  key(VK_DOWN);
  EXPECT_EQ(menu.hover, 3);
  key(VK_DOWN);
  EXPECT_EQ(menu.hover, 2);  // wrapped past the end
  key(VK_UP);
  EXPECT_EQ(menu.hover, 3);  // and back past the start

  MenuState fromNone = Opened({Item(L"零"), Item(L"一"), Item(L"二"), Item(L"三")});
  HandleMenuMessage(fromNone, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(fromNone.hover, 2);  // Up from no highlight starts its search at n - 2

  MenuState none = Opened({Item(L"零", false), Separator()});
  HandleMenuMessage(none, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(none.hover, -1);
  MenuState empty = Opened({});
  HandleMenuMessage(empty, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(empty.hover, -1);
}

TEST(MenuKeyboard, EnterRunsTheActionAfterClosingAndEscFades) {
  int runs = 0;
  bool openWhenRun = true;
  MenuState menu;
  MenuItem item = Item(L"打开…");
  item.action = [&] {
    ++runs;
    openWhenRun = menu.open;
  };
  OpenMenu(menu, 10, 10, {item, Item(L"二")}, Metrics());

  EXPECT_TRUE(HandleMenuMessage(menu, WM_KEYDOWN, VK_RETURN, 0).consumed);  // nothing highlighted
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(menu.open);
  EXPECT_TRUE(HandleMenuMessage(menu, WM_KEYDOWN, 'A', 0).consumed);  // other keys do nothing
  EXPECT_TRUE(menu.open);

  HandleMenuMessage(menu, WM_KEYDOWN, VK_DOWN, 0);
  HandleMenuMessage(menu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(openWhenRun);
  EXPECT_FALSE(menu.open);
  EXPECT_EQ(menu.progress, 0);

  MenuState other = Opened({Item(L"一")});
  other.progress = 1;
  HandleMenuMessage(other, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(other.open);
  EXPECT_TRUE(other.closing);
}

TEST(MenuKeyboard, KeyHookSeesKeysFirst) {
  MenuState menu = Opened({Item(L"一"), Item(L"二")});
  std::vector<std::pair<uint32_t, uint64_t>> seen;
  menu.keyHook = [&](uint32_t message, uint64_t code) {
    seen.push_back({message, code});
    return code == '5';
  };
  HandleMenuMessage(menu, WM_KEYDOWN, '5', 0);
  EXPECT_EQ(menu.hover, -1);
  HandleMenuMessage(menu, WM_KEYDOWN, VK_DOWN, 0);  // the hook declines: the menu moves
  EXPECT_EQ(menu.hover, 0);
  EXPECT_TRUE(HandleMenuMessage(menu, WM_CHAR, L'7', 0).consumed);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], (std::pair<uint32_t, uint64_t>{WM_CHAR, L'7'}));
  FadeOutMenu(menu);
  EXPECT_FALSE(menu.keyHook);  // the fade drops the key hook
}

TEST(MenuMouse, HighlightFollowsThePointerOverItemsThatMayBeChosen) {
  // Items at y 105..133, separator 133..144, 144..172 (disabled), 172..200.
  MenuState menu = Opened({Item(L"一"), Separator(), Item(L"二", false), Item(L"三")});
  EXPECT_TRUE(HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(150, 110)).repaint);
  EXPECT_EQ(menu.hover, 0);
  EXPECT_FALSE(HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(160, 120)).repaint);  // no change
  HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(150, 138));
  EXPECT_EQ(menu.hover, -1);  // separator
  HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(150, 150));
  EXPECT_EQ(menu.hover, -1);  // disabled
  HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(150, 172));
  EXPECT_EQ(menu.hover, 3);  // top edge belongs to the item below
  HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(500, 500));
  EXPECT_EQ(menu.hover, -1);

  // Outside the menu the mouse hook may take the move; the highlight then stays.
  HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(150, 110));
  int hooked = 0;
  menu.mouseHook = [&](uint32_t message, int32_t x, int32_t y) {
    ++hooked;
    EXPECT_EQ(message, static_cast<uint32_t>(WM_MOUSEMOVE));
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, -5);
    return true;
  };
  EXPECT_TRUE(HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(20, -5)).consumed);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(menu.hover, 0);
}

TEST(MenuMouse, ClicksChooseOrCloseAndNeverReachTheView) {
  int chosen = -1;
  MenuState menu;
  std::vector<MenuItem> items = {Item(L"一"), Separator(), Item(L"二", false), Item(L"三")};
  for (int i = 0; i < 4; ++i) items[i].action = [&chosen, i] { chosen = i; };
  OpenMenu(menu, 100, 100, items, Metrics());

  EXPECT_TRUE(HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(150, 110)).consumed);  // inside: nothing
  EXPECT_TRUE(HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, 138)).consumed);    // separator
  HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(150, 150));
  EXPECT_TRUE(HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, 150)).consumed);    // disabled
  EXPECT_EQ(chosen, -1);
  EXPECT_TRUE(menu.open);
  for (UINT m : {WM_CONTEXTMENU, WM_RBUTTONUP, WM_MOUSEWHEEL})
    EXPECT_TRUE(HandleMenuMessage(menu, m, 0, At(150, 110)).consumed);
  EXPECT_FALSE(HandleMenuMessage(menu, WM_TIMER, 0, 0).consumed);

  // A release over an item whose press began elsewhere (the press that opened the menu) chooses
  // nothing; a press and a release on the item choose it.
  EXPECT_FALSE(HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, 180)).repaint);
  EXPECT_EQ(chosen, -1);
  EXPECT_TRUE(menu.open);
  HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(150, 180));
  HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, 180));
  EXPECT_EQ(chosen, 3);
  EXPECT_FALSE(menu.open);
  // A press inside, dragged out and released: nothing; nor after a press outside that the hook
  // kept.
  OpenMenu(menu, 100, 100, items, Metrics());
  HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(150, 110));
  HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(500, 500));
  menu.mouseHook = [](uint32_t, int32_t, int32_t) { return true; };
  HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(10, 10));
  HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, 110));
  EXPECT_EQ(chosen, 3);
  EXPECT_TRUE(menu.open);

  // A press outside fades the menu out, unless the mouse hook keeps it.
  OpenMenu(menu, 100, 100, items, Metrics());
  menu.mouseHook = [](uint32_t, int32_t, int32_t) { return true; };
  EXPECT_TRUE(HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(10, 10)).consumed);
  EXPECT_FALSE(menu.closing);
  menu.mouseHook = [](uint32_t, int32_t, int32_t) { return false; };
  EXPECT_TRUE(HandleMenuMessage(menu, WM_LBUTTONDOWN, 0, At(10, 10)).consumed);
  EXPECT_TRUE(menu.closing);
  EXPECT_FALSE(menu.mouseHook);

  OpenMenu(menu, 100, 100, items, Metrics());
  EXPECT_TRUE(HandleMenuMessage(menu, WM_RBUTTONDOWN, 0, At(10, 10)).consumed);
  EXPECT_TRUE(menu.closing);
}

// The press that opened the menu, held (as the bar holds a press on its title): dragged over the
// items it lights them, and released on one it chooses it; released on a separator, a disabled
// item or outside the items it chooses nothing and the menu stays. A move that reports the button
// up ends the held press.
TEST(MenuMouse, AHeldPressDraggedOntoAnItemChoosesItAtTheRelease) {
  int chosen = -1;
  std::vector<MenuItem> items = {Item(L"一"), Separator(), Item(L"二", false), Item(L"三")};
  for (int i = 0; i < 4; ++i) items[i].action = [&chosen, i] { chosen = i; };
  struct Case {
    int releaseY;
    int chosen;
  };
  // Rows: 一 105-133, separator 133-144, 二 (disabled) 144-172, 三 172-200; the opener above 100.
  for (const Case& c : {Case{180, 3}, Case{110, 0}, Case{138, -1}, Case{150, -1}, Case{90, -1}, Case{400, -1}}) {
    SCOPED_TRACE(c.releaseY);
    chosen = -1;
    MenuState menu = Opened(items);
    menu.pressHeld = true;
    HandleMenuMessage(menu, WM_MOUSEMOVE, MK_LBUTTON, At(150, 90));
    EXPECT_TRUE(menu.pressHeld) << "a move with the button down keeps the press";
    HandleMenuMessage(menu, WM_MOUSEMOVE, MK_LBUTTON, At(150, c.releaseY));
    if (c.chosen >= 0) {
      EXPECT_EQ(menu.hover, c.chosen) << "the item under the dragged pointer is lit";
    }
    HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, c.releaseY));
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(menu.open, c.chosen < 0);
    EXPECT_FALSE(menu.pressHeld);
    if (!menu.open) continue;
    // The press is used up: a second release on an item chooses nothing.
    HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, 180));
    EXPECT_EQ(chosen, -1);
  }

  // The button went up where the window did not see it: the next move says so, and a later
  // release (of a press made elsewhere) chooses nothing.
  MenuState menu = Opened(items);
  menu.pressHeld = true;
  HandleMenuMessage(menu, WM_MOUSEMOVE, 0, At(150, 180));
  EXPECT_FALSE(menu.pressHeld);
  HandleMenuMessage(menu, WM_LBUTTONUP, 0, At(150, 180));
  EXPECT_EQ(chosen, -1);
  EXPECT_TRUE(menu.open);
}

TEST(MenuActions, AnActionMayOpenAnotherMenu) {
  MenuState menu;
  MenuItem follow = Item(L"更多");
  follow.action = [&menu] { OpenMenu(menu, 300, 300, {Item(L"子项一"), Item(L"子项二")}, Metrics()); };
  OpenMenu(menu, 10, 10, {follow}, Metrics());
  menu.keyHook = [](uint32_t, uint64_t) { return false; };
  EXPECT_TRUE(ActivateMenuItem(menu, 0));
  EXPECT_TRUE(menu.open);
  EXPECT_FALSE(menu.closing);
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(menu.items[0].label, L"子项一");
  EXPECT_FLOAT_EQ(menu.rect.left, 300);
  EXPECT_FALSE(menu.keyHook);
  EXPECT_FALSE(ActivateMenuItem(menu, 5));
  EXPECT_FALSE(ActivateMenuItem(menu, -1));
}

TEST(MenuAnimation, FadesInAndOutIn150Ms) {
  MenuState menu = Opened({Item(L"一"), Item(L"二")});
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(StepMenuAnimation(menu, 16));
  EXPECT_LT(menu.progress, 1);
  EXPECT_TRUE(StepMenuAnimation(menu, 16));
  EXPECT_DOUBLE_EQ(menu.progress, 1);
  EXPECT_FALSE(StepMenuAnimation(menu, 16));  // idle: nothing moves

  menu.hover = 1;
  EXPECT_TRUE(StepMenuAnimation(menu, 40));
  EXPECT_DOUBLE_EQ(menu.hoverProgress[1], 0.5);
  StepMenuAnimation(menu, 100);
  EXPECT_DOUBLE_EQ(menu.hoverProgress[1], 1);

  FadeOutMenu(menu);
  StepMenuAnimation(menu, 100);
  EXPECT_TRUE(menu.open);  // still fading, still on screen
  StepMenuAnimation(menu, 50);
  EXPECT_FALSE(menu.open);
  EXPECT_DOUBLE_EQ(menu.progress, 0);
}

TEST(MenuClose, CloseIsImmediateAndClearsBothHooks) {
  MenuState menu = Opened({Item(L"一")});
  menu.progress = 0.7;
  menu.mouseHook = [](uint32_t, int32_t, int32_t) { return true; };
  menu.keyHook = [](uint32_t, uint64_t) { return true; };
  CloseMenu(menu);
  EXPECT_FALSE(menu.open);
  EXPECT_EQ(menu.progress, 0);
  EXPECT_FALSE(menu.mouseHook);
  EXPECT_FALSE(menu.keyHook);
  FadeOutMenu(menu);
  EXPECT_FALSE(menu.closing);  // nothing to fade
}

}  // namespace
