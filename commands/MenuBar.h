// The menu bar drawn inside the window's top band: six titles, their menus built as data from the
// state of the moment they open, hot tracking between titles while a menu is open, and the
// helpers every menu builder uses. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/MenuItem.h"
#include "view/PageLayout.h"  // ViewMode

constexpr int kBarMenuCount = 6;
extern const wchar_t* const kBarTitleTexts[kBarMenuCount];  // "Tessaro", "文件", "编辑", "显示", "前往", "工具"

extern int gOpenBarMenu;                      // the open bar menu, -1 none
extern double gBarTitleGlow[kBarMenuCount];   // eased highlight of each title, 0..1

// The width of a UI text (translated first) in one of the shared text formats.
using TextMeasure = std::function<float(const std::wstring& text, int format)>;

// What the menus' labels, enabling and check marks depend on.
struct MenuContext {
  bool busy = false;
  int pageCount = 0;
  int selected = 0;          // selected pages
  int currentPage = 0;
  ViewMode viewMode = ViewMode::Thumbnails;
  bool twoUp = false;
  bool textSelection = false;
  bool canUndo = false, canRedo = false;
  bool speaking = false;
  bool searchHits = false;   // the current search has hits
  bool nightMode = false;
  bool fullScreen = false;
  int tabCount = 1;
  bool markupBar = false;
  bool hasPassword = false;  // DocumentHasPassword
  bool ocrOnSave = false;
  bool pageNumbers = false;
  bool watermark = false;    // the document has a watermark text
};

MenuContext ReadMenuContext();

// The items of bar menu index (0..5) for the state; any other index gives an empty list.
std::vector<MenuItem> BarMenuFor(int index, const MenuContext& context);
// The same for the window's present state.
std::vector<MenuItem> BarMenu(int index);

// The title rectangles: from x = 10 px, each title's text width (format 6 for the first, 4 for
// the others) + 20 px wide, from 3 to 27 px high, touching each other.
std::vector<BarTitle> LayoutMenuBarTitles(float scale, const TextMeasure& measure);
int HitTestMenuBar(POINT pt);  // index of the menu-bar title under the point, -1 none
void OpenBarMenu(int index);   // opens that bar menu under its title; nothing outside 0..5
// The left button went down on title index: its menu opens, and releasing this press over one of
// the menu's items (after dragging down to it) chooses that item.
void PressBarTitle(int index);
// Recomputes gBarTitles for the window.
void LayoutMenuBar();
// Draws the titles with their glows; called by PaintStatusLine.
void PaintMenuBar();

// Opens the items as a popup menu at the point (client pixels); the list is consumed.
void ShowPopupMenu(POINT pt, std::vector<MenuItem> items);

// "12 页" for 12.
std::wstring FormatPageCount(int count);

// A separator entry.
MenuItem MenuSeparator();
