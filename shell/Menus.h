// Popup menus drawn inside the main window: one floating card with a column of items, opened at a
// point, driven by the mouse and the arrow keys, closed by choosing an item, Esc or a click
// outside. At most one menu is open at a time.
//
// The menu is a plain record (MenuState) with free functions that make every decision (layout,
// highlight, input, animation) without a window; the process-wide menu gMenu and the functions
// without a state argument are what the rest of the program uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/MenuItem.h"
#include "shell/UiRect.h"

// Sees mouse input outside the open menu (message, client x, y); true when it used it.
using MenuMouseHook = std::function<bool(uint32_t message, int32_t x, int32_t y)>;
// Sees keys and characters the open menu would otherwise take (message, key or character code);
// true when it used them.
using MenuKeyHook = std::function<bool(uint32_t message, uint64_t code)>;

struct MenuState {
  bool open = false;     // on screen (also while fading out)
  bool closing = false;  // fading out
  std::vector<MenuItem> items;
  UiRect rect;                    // the card
  std::vector<UiRect> itemRects;  // one per item, in item order
  int32_t hover = -1;             // highlighted item, -1 none
  double progress = 0;            // fade, 0..1
  std::vector<double> hoverProgress;
  bool anyChecked = false;        // some item is checked: every label leaves room for the tick
  // A menu taller than the room it has is shortened and its items scroll inside the band `list`,
  // with an arrow zone above and below it; itemRects are where the items are on screen now.
  float scale = 1;
  UiRect list;                    // where items are shown and may be hit
  float scroll = 0;               // pixels the items are moved up
  float scrollMax = 0;            // 0 when the whole menu fits
  int32_t arrowHover = 0;         // -1 / +1 while the pointer rests on the upper / lower arrow
  // The left button is down from a press that may choose: one inside the open menu, or the one on
  // the bar title that opened it. Its release over an item chooses that item.
  bool pressHeld = false;
  MenuMouseHook mouseHook;
  MenuKeyHook keyHook;
};

// What the layout needs from the window: its scale, client size and the width of a UI text in
// the menu's text format (translated first).
struct MenuMetrics {
  float scale = 1;
  float clientWidth = 0;
  float clientHeight = 0;
  std::function<float(const std::wstring&)> measure;
};

// The item exists, is not a separator and is enabled.
bool MenuItemSelectable(const MenuState& menu, int32_t index);

// Opens the menu at the point with a copy of the items, placed inside the client area; replaces
// an open menu and clears both hooks. It opens below the point, or above it when only there it
// fits; where it fits on neither side it takes the larger side, shortened, and scrolls. It never
// covers what lies on the other side of the point (a bar menu never covers its title).
void OpenMenu(MenuState& menu, int32_t x, int32_t y, std::vector<MenuItem> items, const MenuMetrics& metrics);
// Closed at once, without a fade; both hooks cleared.
void CloseMenu(MenuState& menu);
// Starts the fade-out (the key hook is cleared, the mouse hook stays).
void FadeOutMenu(MenuState& menu);
// Runs the item's action after closing the menu at once, when the item may be chosen; true then.
bool ActivateMenuItem(MenuState& menu, int32_t index);
// Moves the highlight to the next item that may be chosen (delta +1 or -1), wrapping around; a
// shortened menu scrolls to show it.
void MoveMenuHover(MenuState& menu, int32_t delta);
// Scrolls a shortened menu by dy pixels (down for positive), within its ends; true when it moved.
bool ScrollMenuBy(MenuState& menu, float dy);

struct OverlayInputResult {
  bool consumed = false;
  bool repaint = false;
};
// The menu's share of the window's input, taken while the menu is open (also while it fades out).
// An item runs from Enter, or from a release over it whose press was held (inside the open menu,
// or on the bar title that opened it): the release of any other press chooses nothing. A move
// without the left button down ends a held press.
OverlayInputResult HandleMenuMessage(MenuState& menu, UINT message, WPARAM wParam, LPARAM lParam);

// Advances the fade (150 ms) and the hover highlights (80 ms); a finished fade-out closes the
// menu. True when a value moved.
bool StepMenuAnimation(MenuState& menu, double dtMs);

// --- The window's one popup menu ---

extern MenuState gMenu;

// Opens the menu at a point in client pixels; the caller sets a hook after this call if it wants
// one. Ends a page press running in the view.
void ShowMenuOverlay(int32_t x, int32_t y, std::vector<MenuItem> items);
void CloseMenuOverlay();
void FadeOutMenu();
void ActivateMenuItem(int32_t index);
void MoveMenuHover(int32_t delta);
// Draws the open menu (above everything but the toast).
void PaintMenu();
// Advanced once after each presented frame with the overlay clock's dt; true when a value moved.
bool AdvanceMenuAnimation(double dtMs);
