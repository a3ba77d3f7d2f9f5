// One entry of a popup menu. Menus are built as vectors of these and handed to the overlay menu,
// which copies them; the label and shortcut are Chinese and translated when drawn.
#pragma once

#include <functional>
#include <string>

struct MenuItem {
  std::wstring label;
  std::wstring shortcut;          // shown right-aligned; may be empty
  std::function<void()> action;   // runs after the menu has closed
  bool enabled = true;
  bool separator = false;         // a separator has empty texts and no action
  bool checked = false;
};
