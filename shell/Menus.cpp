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

int32_t ItemAt(const MenuState& menu, float x, float y) {
  for (size_t i = 0; i < menu.itemRects.size(); ++i)
    if (RectContains(menu.itemRects[i], x, y)) return static_cast<int32_t>(i);
  return -1;
}

// The last item under the point that may be chosen, or -1.
int32_t SelectableItemAt(const MenuState& menu, float x, float y) {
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
  float width = kMinWidth * s;
  float height = 2 * kPadding * s;
  for (const MenuItem& item : menu.items) {
    height += (item.separator ? kSeparatorHeight : kItemHeight) * s;
    if (item.separator) continue;
    float shortcut = metrics.measure ? metrics.measure(item.shortcut) : 0;
    float label = metrics.measure ? metrics.measure(item.label) : 0;
    width = std::max(width, shortcut + label + 64 * s + (menu.anyChecked ? 18 * s : 0));
  }

  // Keep inside the right edge (not pushed right of 0); open upwards when it would pass the
  // bottom edge, but never above the top margin.
  float left = std::min(static_cast<float>(x), metrics.clientWidth - width - kEdgeMargin * s);
  float top = static_cast<float>(y);
  if (top + height > metrics.clientHeight - kEdgeMargin * s) {
    top = static_cast<float>(y) - height;
    if (top < kEdgeMargin * s) top = kEdgeMargin * s;
  }
  menu.rect = {left, top, left + width, top + height};

  float itemTop = top + kPadding * s;
  for (const MenuItem& item : menu.items) {
    float h = (item.separator ? kSeparatorHeight : kItemHeight) * s;
    menu.itemRects.push_back({left + kPadding * s, itemTop, left + width - kPadding * s, itemTop + h});
    itemTop += h;
  }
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
      if (!inside && menu.mouseHook) {
        MenuMouseHook hook = menu.mouseHook;
        if (hook(WM_MOUSEMOVE, static_cast<int32_t>(x), static_cast<int32_t>(y))) return {true, true};
      }
      int32_t hover = SelectableItemAt(menu, x, y);
      bool changed = hover != menu.hover;
      menu.hover = hover;
      return {true, changed};
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      if (inside) return {true, false};
      if (message == WM_LBUTTONDOWN && menu.mouseHook) {
        MenuMouseHook hook = menu.mouseHook;
        if (hook(WM_LBUTTONDOWN, static_cast<int32_t>(x), static_cast<int32_t>(y))) return {true, true};
      }
      menu.mouseHook = nullptr;
      FadeOutMenu(menu);
      return {true, true};
    case WM_LBUTTONUP:
      // A release over an item chooses it even when the press began elsewhere (on a bar title).
      return {true, ActivateMenuItem(menu, ItemAt(menu, x, y))};
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      return {true, false};
    default:
      return {false, false};
  }
}

bool StepMenuAnimation(MenuState& menu, double dtMs) {
  bool moved = StepProgress(menu.progress, menu.open && !menu.closing ? 1.0 : 0.0, dtMs / 150.0);
  for (size_t i = 0; i < menu.hoverProgress.size(); ++i)
    moved |= StepProgress(menu.hoverProgress[i], static_cast<int32_t>(i) == menu.hover ? 1.0 : 0.0, dtMs / 80.0);
  if (menu.closing && menu.progress <= 0 && menu.open) {
    menu.open = false;
    moved = true;
  }
  return moved;
}
