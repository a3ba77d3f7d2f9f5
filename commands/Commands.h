// The toolbar's command set and its dispatcher, the laid-out toolbar and menu-bar titles, and
// the painters of the top band that the frame composition calls every frame.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include <cstdint>
#include <string>
#include <vector>

// The commands the toolbar's buttons carry (values 0..26); RunCmd carries out every one of them.
enum class Cmd : int32_t {
  Open = 0,
  RotateLeft = 1,
  RotateRight = 2,
  Delete = 3,
  SaveSelection = 4,
  Compress = 5,
  ExportImages = 6,
  Save = 7,
  ChooseFiles = 8,
  ViewMenu = 9,
  ZoomOut = 10,
  ZoomIn = 11,
  ZoomMenu = 12,
  Print = 13,
  ShareMenu = 14,
  MarkupBar = 15,
  Search = 16,
  SelectTool = 17,
  HighlightTool = 18,
  TextTool = 19,
  SignaturePopup = 20,
  ColorPopup = 21,
  TextSmaller = 22,
  TextLarger = 23,
  PenTool = 24,
  ShapesPopup = 25,
  NoteTool = 26,
};

constexpr int kCmdCount = 27;

// One laid-out toolbar button, in hit-test order.
struct ToolButton {
  Cmd cmd = Cmd::Open;
  float l = 0, t = 0, r = 0, b = 0;  // client pixels
  std::wstring label;                // empty for icon buttons
  bool primary = false;              // accent style
  bool enabled = false;              // a disabled button is dimmed and ignores clicks
  bool icon = false;                 // draws an icon or a glyph instead of a labelled button
};

// One menu-bar title with its rectangle in client pixels.
struct BarTitle {
  std::wstring text;
  float l = 0, t = 0, r = 0, b = 0;
};

extern std::vector<ToolButton> gToolButtons;  // rebuilt by every LayoutToolbar and KeepToolbarCurrent
extern std::vector<BarTitle> gBarTitles;      // the six menu-bar titles, rebuilt with the toolbar
// The clickable page label of the status line (left, top, right, bottom), all zero when there is
// none; a press inside it starts page-number typing. Set by every PaintStatusLine.
extern D2D1_RECT_F gPageLabelRect;

// Rebuilds gBarTitles and gToolButtons for a client area of that size.
void LayoutToolbar(double width, double height);
// Lays the buttons out again when what they depend on changed since the last layout (a key that
// shows the markup row, taken before the next frame); nothing before the first frame.
void KeepToolbarCurrent();
// Index of the first button whose rectangle holds the point (left and top inclusive), else -1,
// among the buttons of the current state.
int HitTestToolbar(POINT pt);
// Every button with its glow, then the hovered button's tooltip.
void PaintToolbar();
// The band's background, the menu bar, the markup row's background, the title and the status.
void PaintStatusLine(double width);
// The command's tooltip (Chinese, translated when drawn), or null when it shows none.
const wchar_t* GetCmdTooltip(Cmd cmd);
// Carries out the command; rect is the pressed button's rectangle in client pixels (popups open
// at its left, bottom + 6 px). A value outside 0..26 does nothing.
void RunCmd(Cmd cmd, const D2D1_RECT_F& rect);

// The ID-card dialog, when open; sets *more while it animates.
void PaintIdCardDialog(double clientWidth, double clientHeight, double dtMs, bool* more);
// On device loss: releases both ID-card photos and flags them for reloading from their files.
void ReleaseIdCardPhotos();
