#include "shell/Menus.h"

#include <windowsx.h>

#include <algorithm>

#include "shell/OverlayAnimation.h"

namespace {

constexpr float kItemHeight = 28;
constexpr float kSeparatorHeight = 11;
constexpr float kPadding = 5;
constexpr float kMinWidth = 200;
constexpr float kEdgeMargin = 8;
constexpr float kArrowHeight = 16;   // the scroll arrow zones of a shortened menu
constexpr float kWheelItems = 3;     // items scrolled by one wheel notch or a press on an arrow
constexpr float kArrowSpeed = 0.4f;  // pixels a millisecond while the pointer rests on an arrow

float ItemHeight(const MenuItem& item, float s) { return (item.separator ? kSeparatorHeight : kItemHeight) * s; }

// Items are hit only inside the band where they are shown.
bool InList(const MenuState& menu, float x, float y) { return RectContains(menu.list, x, y); }

int32_t ItemAt(const MenuState& menu, float x, float y) {
  if (!InList(menu, x, y)) return -1;
  for (size_t i = 0; i < menu.itemRects.size(); ++i)
    if (RectContains(menu.itemRects[i], x, y)) return static_cast<int32_t>(i);
  return -1;
}

// -1 on the upper arrow zone of a shortened menu, +1 on the lower one, else 0.
int32_t ArrowAt(const MenuState& menu, float x, float y) {
  if (menu.scrollMax <= 0 || !RectContains(menu.rect, x, y) || InList(menu, x, y)) return 0;
  return y < menu.list.top ? -1 : y >= menu.list.bottom ? 1 : 0;
}

void LayoutItems(MenuState& menu) {
  menu.itemRects.clear();
  const float s = menu.scale;
  float itemTop = menu.list.top - menu.scroll;
  for (const MenuItem& item : menu.items) {
    float h = ItemHeight(item, s);
    menu.itemRects.push_back({menu.rect.left + kPadding * s, itemTop, menu.rect.right - kPadding * s, itemTop + h});
    itemTop += h;
  }
}

// Scrolls so that the item lies wholly inside the band.
void ScrollToItem(MenuState& menu, int32_t index) {
  if (menu.scrollMax <= 0 || index < 0 || index >= static_cast<int32_t>(menu.itemRects.size())) return;
  const UiRect& r = menu.itemRects[static_cast<size_t>(index)];
  if (r.top < menu.list.top)
    ScrollMenuBy(menu, r.top - menu.list.top);
  else if (r.bottom > menu.list.bottom)
    ScrollMenuBy(menu, r.bottom - menu.list.bottom);
}

// The last item under the point that may be chosen, or -1.
int32_t SelectableItemAt(const MenuState& menu, float x, float y) {
  if (!InList(menu, x, y)) return -1;
  int32_t found = -1;
  for (size_t i = 0; i < menu.itemRects.size(); ++i)
    if (RectContains(menu.itemRects[i], x, y) && MenuItemSelectable(menu, static_cast<int32_t>(i)))
      found = static_cast<int32_t>(i);
  return found;
}

}  // namespace

bool MenuItemSelectable(const MenuState& menu, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(menu.items.size())) return false;
  const MenuItem& item = menu.items[index];
  return !item.separator && item.enabled;
}

void OpenMenu(MenuState& menu, int32_t x, int32_t y, std::vector<MenuItem> items, const MenuMetrics& metrics) {
  menu = MenuState{};
  menu.items = std::move(items);
  menu.open = true;
  menu.hoverProgress.assign(menu.items.size(), 0.0);
  menu.anyChecked = std::any_of(menu.items.begin(), menu.items.end(), [](const MenuItem& i) { return i.checked; });

  const float s = metrics.scale;
  menu.scale = s;
  float width = kMinWidth * s;
  float height = 2 * kPadding * s;
  for (const MenuItem& item : menu.items) {
    height += ItemHeight(item, s);
    if (item.separator) continue;
    float shortcut = metrics.measure ? metrics.measure(item.shortcut) : 0;
    float label = metrics.measure ? metrics.measure(item.label) : 0;
    width = std::max(width, shortcut + label + 64 * s + (menu.anyChecked ? 18 * s : 0));
  }

  // Keep inside the right edge (not pushed right of 0). Below the point when it fits, else above
  // it when it fits there; otherwise on the side with more room, shortened to that room. Never
  // across the point: what was clicked to open it (a bar title) stays uncovered.
  float left = std::min(static_cast<float>(x), metrics.clientWidth - width - kEdgeMargin * s);
  const float py = static_cast<float>(y);
  const float below = metrics.clientHeight - kEdgeMargin * s - py;
  const float above = py - kEdgeMargin * s;
  float top = py;
  float shown = height;
  if (height > below) {
    if (height <= above) {
      top = py - height;
    } else {
      // Room for the arrows, the padding and at least one item, even in a window that has less.
      const float least = 2 * kPadding * s + 2 * kArrowHeight * s + kItemHeight * s;
      shown = std::min(height, std::max({below, above, least}));
      top = below >= above ? py : py - shown;
    }
  }
  menu.rect = {left, top, left + width, top + shown};
  menu.list = {left, top + kPadding * s, left + width, top + shown - kPadding * s};
  if (shown < height) {
    menu.list.top += kArrowHeight * s;
    menu.list.bottom -= kArrowHeight * s;
    menu.scrollMax = (height - 2 * kPadding * s) - (menu.list.bottom - menu.list.top);
  }
  LayoutItems(menu);
}

bool ScrollMenuBy(MenuState& menu, float dy) {
  const float to = std::clamp(menu.scroll + dy, 0.0f, std::max(menu.scrollMax, 0.0f));
  if (to == menu.scroll) return false;
  menu.scroll = to;
  LayoutItems(menu);
  return true;
}

void CloseMenu(MenuState& menu) {
  menu.progress = 0;
  menu.open = false;
  menu.closing = false;
  menu.mouseHook = nullptr;
  menu.keyHook = nullptr;
}

void FadeOutMenu(MenuState& menu) {
  if (!menu.open) return;
  menu.keyHook = nullptr;
  menu.closing = true;
}

bool ActivateMenuItem(MenuState& menu, int32_t index) {
  if (!MenuItemSelectable(menu, index)) return false;
  std::function<void()> action = menu.items[index].action;
  menu.mouseHook = nullptr;
  menu.keyHook = nullptr;
  menu.open = false;
  menu.closing = false;
  menu.progress = 0;
  // The menu is gone before the action runs, so the action may open another menu or a dialog.
  if (action) action();
  return true;
}

void MoveMenuHover(MenuState& menu, int32_t delta) {
  const int32_t n = static_cast<int32_t>(menu.items.size());
  if (n == 0) return;
  int32_t at = menu.hover;
  for (int32_t step = 0; step < n; ++step) {
    at = ((at + delta) % n + n) % n;
    if (MenuItemSelectable(menu, at)) {
      menu.hover = at;
      ScrollToItem(menu, at);
      return;
    }
  }
}

OverlayInputResult HandleMenuMessage(MenuState& menu, UINT message, WPARAM wParam, LPARAM lParam) {
  const float x = static_cast<float>(GET_X_LPARAM(lParam));
  const float y = static_cast<float>(GET_Y_LPARAM(lParam));
  const bool inside = RectContains(menu.rect, x, y);
  switch (message) {
    case WM_KEYDOWN: {
      if (menu.keyHook) {
        MenuKeyHook hook = menu.keyHook;  // the hook may replace the menu
        if (hook(WM_KEYDOWN, wParam)) return {true, true};
      }
      switch (wParam) {
        case VK_RETURN: ActivateMenuItem(menu, menu.hover); break;
        case VK_ESCAPE: FadeOutMenu(menu); break;
        case VK_UP: MoveMenuHover(menu, -1); break;
        case VK_DOWN: MoveMenuHover(menu, +1); break;
        default: return {true, false};
      }
      return {true, true};
    }
    case WM_CHAR:
      if (menu.keyHook) {
        MenuKeyHook hook = menu.keyHook;
        hook(WM_CHAR, wParam);
      }
      return {true, false};
    case WM_MOUSEMOVE: {
      if (!(wParam & MK_LBUTTON)) menu.pressHeld = false;  // released where the window did not see it
      if (!inside && menu.mouseHook) {
        MenuMouseHook hook = menu.mouseHook;
        if (hook(WM_MOUSEMOVE, static_cast<int32_t>(x), static_cast<int32_t>(y))) return {true, true};
      }
      int32_t hover = SelectableItemAt(menu, x, y);
      int32_t arrow = ArrowAt(menu, x, y);
      bool changed = hover != menu.hover || arrow != menu.arrowHover;
      menu.hover = hover;
      menu.arrowHover = arrow;
      return {true, changed};
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      if (inside) {
        if (message == WM_RBUTTONDOWN) return {true, false};
        menu.pressHeld = true;
        int32_t arrow = ArrowAt(menu, x, y);
        return {true, arrow != 0 && ScrollMenuBy(menu, arrow * kWheelItems * kItemHeight * menu.scale)};
      }
      menu.pressHeld = false;  // a hook that opens a bar menu from this press holds it again
      if (message == WM_LBUTTONDOWN && menu.mouseHook) {
        MenuMouseHook hook = menu.mouseHook;
        if (hook(WM_LBUTTONDOWN, static_cast<int32_t>(x), static_cast<int32_t>(y))) return {true, true};
      }
      menu.mouseHook = nullptr;
      FadeOutMenu(menu);
      return {true, true};
    case WM_LBUTTONUP: {
      // A press on the bar title dragged onto an item chooses it, as does a click inside the menu;
      // the release of a press anywhere else (a button that opened a popup, the view) never does.
      const bool pressed = menu.pressHeld;
      menu.pressHeld = false;
      if (!pressed || menu.closing) return {true, false};
      return {true, ActivateMenuItem(menu, ItemAt(menu, x, y))};
    }
    case WM_MOUSEWHEEL: {
      const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
      return {true, ScrollMenuBy(menu, -notches * kWheelItems * kItemHeight * menu.scale)};
    }
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
      return {true, false};
    default:
      return {false, false};
  }
}

bool StepMenuAnimation(MenuState& menu, double dtMs) {
  bool moved = StepProgress(menu.progress, menu.open && !menu.closing ? 1.0 : 0.0, dtMs / 150.0);
  for (size_t i = 0; i < menu.hoverProgress.size(); ++i)
    moved |= StepProgress(menu.hoverProgress[i], static_cast<int32_t>(i) == menu.hover ? 1.0 : 0.0, dtMs / 80.0);
  // The pointer resting on an arrow zone keeps the items moving.
  if (menu.arrowHover != 0 && !menu.closing)
    moved |= ScrollMenuBy(menu, static_cast<float>(menu.arrowHover * dtMs) * kArrowSpeed * menu.scale);
  if (menu.closing && menu.progress <= 0 && menu.open) {
    menu.open = false;
    moved = true;
  }
  return moved;
}
