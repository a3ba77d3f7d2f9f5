// Where the toolbar's buttons, the status line's texts and the tooltip bubble go, as plain
// functions of the window's size and state and of a text measurer.
#pragma once

#include <d2d1.h>

#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/MenuBar.h"
#include "view/PageLayout.h"

// The toolbar row spans 30..76 px at 96 dpi, below the menu bar (the band's rows: PageLayout.h).
constexpr float kToolbarRowBottom = kMenuBarHeight + kToolbarRowHeight;

struct ToolbarInputs {
  double width = 0, height = 0;  // client size in pixels
  float scale = 1;
  bool hasPages = false;
  bool busy = false;
  ViewMode viewMode = ViewMode::Thumbnails;
  int selected = 0;              // selected pages
  double zoomPercent = 100;
  bool markupBar = false;
  int tabCount = 1;
  bool operator==(const ToolbarInputs&) const = default;
};

struct ToolbarLayout {
  std::vector<BarTitle> titles;
  std::vector<ToolButton> buttons;
};

ToolbarLayout LayoutToolbarFor(const ToolbarInputs& in, const TextMeasure& measure);

int HitTestButtons(const std::vector<ToolButton>& buttons, float x, float y);

struct StatusLineInputs {
  float width = 0;
  float scale = 1;
  ViewMode viewMode = ViewMode::Thumbnails;
  int pageCount = 0;
  int selected = 0;
  int currentPage = 0;  // clamped into the page list here
  bool edited = false;
  bool gotoActive = false;
};

struct StatusLineLayout {
  D2D1_RECT_F title{0, 0, 0, 0};      // the document's name
  D2D1_RECT_F box{0, 0, 0, 0};        // the status text's box
  std::wstring status;                // the status text with the edited mark
  std::wstring label;                 // without the edited mark
  D2D1_RECT_F pageLabel{0, 0, 0, 0};  // the clickable page label, all zero when none
};

// buttons: the laid-out toolbar (texts stop 16 px before the first button of the toolbar row).
StatusLineLayout LayoutStatusLine(const StatusLineInputs& in, const std::vector<ToolButton>& buttons,
                                  const TextMeasure& measure);

// The tooltip bubble under a button: centred on it, 26 px high, 8 px below it, kept at least
// 8 px inside both sides of the client area.
D2D1_RECT_F TooltipBubbleRect(const ToolButton& button, float textWidth, float clientWidth, float scale);
