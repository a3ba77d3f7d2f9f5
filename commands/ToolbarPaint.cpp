// The toolbar and status line of the window: laid out for the window every frame, and drawn.
#include <d2d1_1.h>

#include <algorithm>
#include <cmath>

#include "commands/Commands.h"
#include "commands/DocumentCommands.h"
#include "commands/MenuBar.h"
#include "commands/ToolbarIcons.h"
#include "commands/ToolbarLayout.h"
#include "commands/ZoomTyping.h"
#include "engine/DocumentNames.h"
#include "shell/AppState.h"
#include "shell/ControlPicture.h"
#include "shell/Dialogs.h"
#include "shell/FrameComposition.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/Overlay.h"
#include "shell/TabGroups.h"
#include "shell/Translate.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/TextSelection.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

// Replaced as a whole by LayoutToolbar, so a position in it holds only until the next layout.
std::vector<ToolButton> gToolButtons;
std::vector<BarTitle> gBarTitles;
// Set again by each PaintStatusLine; all zero while there is no page label to click.
D2D1_RECT_F gPageLabelRect = {0, 0, 0, 0};

namespace {

// What the buttons were last laid out for: a press taken before the next frame finds the buttons
// of the state it was given in (the top bar's height follows that state at once).
ToolbarInputs gToolbarLaidOutFor;
// False until the first LayoutToolbar, and until then KeepToolbarCurrent does nothing.
bool gToolbarLaidOut = false;

// Collects the state the layout depends on. KeepToolbarCurrent compares these values, so a new
// input to the layout must be filled in here as well, or a change of it would leave old buttons in
// use.
ToolbarInputs ToolbarInputsNow(double width, double height) {
  ToolbarInputs in;
  in.width = width;
  in.height = height;
  in.scale = gScale;
  in.hasPages = !gDoc.pages.empty();
  in.busy = gBusy;
  in.viewMode = gViewMode;
  in.selected = static_cast<int>(gSelection.size());
  in.zoomPercent = GetZoomPercent();
  in.markupBar = gMarkupBar;
  in.tabCount = gTabCount;
  return in;
}

const D2D1_COLOR_F kBand = {0.118f, 0.118f, 0.125f, 1};
const D2D1_COLOR_F kAccent = {0.04f, 0.52f, 1.0f, 1};

TextMeasure UiMeasure() {
  return [](const std::wstring& text, int format) { return MeasureUiText(text, format); };
}

D2D1_RECT_F RectOf(const ToolButton& b) { return D2D1::RectF(b.l, b.t, b.r, b.b); }

// The brush is shared by the drawing code and keeps its last colour, so each helper sets the
// colour before it draws.
void Fill(const D2D1_RECT_F& r, D2D1_COLOR_F colour) {
  gBrush->SetColor(colour);
  gD2DContext->FillRectangle(r, gBrush);
}

void FillRound(const D2D1_RECT_F& r, float radius, D2D1_COLOR_F colour) {
  gBrush->SetColor(colour);
  gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(r, radius, radius), gBrush);
}

void OutlineRound(const D2D1_RECT_F& r, float radius, float width, D2D1_COLOR_F colour) {
  gBrush->SetColor(colour);
  gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(r, radius, radius), gBrush, width);
}

D2D1_COLOR_F White(float a) { return D2D1::ColorF(1, 1, 1, a); }
D2D1_COLOR_F Accent(float a) { return D2D1::ColorF(kAccent.r, kAccent.g, kAccent.b, a); }

// Shows the rounded zoom percentage, or an input field while a percentage is being typed in the
// zoom popup.
void PaintZoomButton(const ToolButton& b) {
  const float s = gScale;
  // Typing lasts no longer than the menu. However the menu was closed, the next paint of this
  // button ends the typing state.
  if (gZoomTyping && (!gMenu.open || gMenu.closing)) gZoomTyping = false;
  if (!gZoomTyping) {
    std::wstring text = std::to_wstring(std::lround(GetZoomPercent())) + L"%";
    DrawUiText(text, 8, b.l, b.t, b.r, b.b, 1, 1, 1, 0.9f);
    return;
  }
  D2D1_RECT_F inset = D2D1::RectF(b.l + 2 * s, b.t + 2 * s, b.r - 2 * s, b.b - 2 * s);
  FillRound(inset, 6 * s, White(0.08f));
  OutlineRound(inset, 6 * s, 2 * s, kAccent);
  const float tw = MeasureUiText(gZoomTypedText, 7), pw = MeasureUiText(L"%", 7);
  // The digits and the percent sign are centred as one text, and x is where the digits start. For
  // a button at 100..154 with 24 px of digits and a 10 px sign, x is 110 and the caret stands at
  // 134.
  const float x = std::round((b.l + b.r - tw - pw) / 2);
  const float cy = (b.t + b.b) / 2;
  // Untouched digits are drawn as selected, because the first typed digit replaces them all.
  if (gZoomTypingFresh && !gZoomTypedText.empty())
    FillRound(D2D1::RectF(x - 2 * s, cy - 9 * s, x + tw + 2 * s, cy + 9 * s), 3 * s, Accent(0.55f));
  DrawUiText(gZoomTypedText + L"%", 7, x, b.t, b.r, b.b, 1, 1, 1, 0.95f);
  // The caret appears once the digits have been edited, and is at least one pixel wide at small
  // scales.
  if (!gZoomTypingFresh)
    Fill(D2D1::RectF(x + tw, cy - 8 * s, x + tw + std::max(1.2f * s, 1.0f), cy + 8 * s), White(0.9f));
}

// The search EDIT control shows while no overlay covers the window (menu, dialog, ID card dialog,
// signature pad). The frame only says where the box belongs; the box moves itself afterwards.
void PlaceSearchEdit(const ToolButton& b) {
  const float s = gScale;
  const int x = static_cast<int>(b.l + 30 * s);
  const int y = static_cast<int>((b.t + b.b) / 2 - 10 * s);
  // Keeps 30 px on the left for the magnifier and 64 px on the right for the hit counter. The
  // width is at least 1 even if the button is too narrow for both.
  const int width = std::max(static_cast<int>(b.r - 64 * s) - x, 1);
  PlaceSearchBox(RECT{x, y, x + width, y + static_cast<int>(20 * s)}, !IsOverlayOpen());
}

// Adds up the hits of all pages. The third of 12 hits reads 3/12, followed by an ellipsis while
// the search still runs; without a current hit only the total is shown. With no hits yet, the text
// depends on whether the search has finished.
std::wstring SearchCounterText() {
  size_t total = 0;
  for (const auto& page : gSearchHits) total += page.second.size();
  if (total == 0) return gSearchDone ? L"没找到" : L"…";
  std::wstring text;
  if (gSearchHitIndex >= 0) text = std::to_wstring(gSearchHitIndex + 1) + L"/";
  text += std::to_wstring(total);
  if (!gSearchDone) text += L"…";
  return text;
}

// Draws the field, its magnifier and its text. The focus outline takes the place of the hover
// outline, whose strength is g.
void PaintSearchBox(const ToolButton& b, float g) {
  const float s = gScale;
  const D2D1_RECT_F r = RectOf(b);
  FillRound(r, 8 * s, D2D1::ColorF(0.2275f, 0.2275f, 0.2392f, 1));
  if (gSearchEdit && GetFocus() == gSearchEdit)
    OutlineRound(r, 8 * s, 2 * s, Accent(0.85f));
  else if (g > 0.01f)
    OutlineRound(r, 8 * s, 1 * s, White(g * 0.12f));
  const float mx = b.l + 16 * s, cy = (b.t + b.b) / 2;
  gBrush->SetColor(White(0.55f));
  gD2DContext->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(mx - 1 * s, cy - 1 * s), 5 * s, 5 * s), gBrush, 1.4f * s);
  gD2DContext->DrawLine(D2D1::Point2F(mx + 2.6f * s, cy + 2.6f * s), D2D1::Point2F(mx + 5.5f * s, cy + 5.5f * s),
                        gBrush, 1.6f * s);
  // Without an EDIT control the frame draws the search text or the placeholder itself, and there
  // is nothing to place.
  if (!gSearchEdit) {
    DrawUiText(gSearchText.empty() ? L"搜索" : ShowAsIs(gSearchText), 4, b.l + 30 * s, b.t, b.r - 8 * s, b.b, 1, 1,
               1, 0.4f);
    return;
  }
  PlaceSearchEdit(b);
  // The frame may lie above the EDIT child (as under Wine): its picture and caret go into the frame.
  DrawControlPicture(gSearchEdit, 1, RGB(245, 245, 247));
  // Uses the strip that PlaceSearchEdit leaves free at the right end, so the counter does not
  // cover typed text.
  if (!gSearchText.empty()) DrawUiText(SearchCounterText(), 8, b.r - 64 * s, b.t, b.r - 4 * s, b.b, 1, 1, 1, 0.5f);
}

// The active background of a toggled tool or bar button.
void PaintActive(const ToolButton& b) { FillRound(RectOf(b), 8 * gScale, White(0.16f)); }

// Tells which markup button is lit. The shapes button stands for three tools, and the signature
// and colour buttons follow the open popup, not the tool.
bool ToolIsCurrent(Cmd cmd) {
  switch (cmd) {
    case Cmd::SelectTool: return gTool == ToolKind::Select;
    case Cmd::HighlightTool: return gTool == ToolKind::Highlight;
    case Cmd::TextTool: return gTool == ToolKind::Text;
    case Cmd::PenTool: return gTool == ToolKind::Pen;
    case Cmd::ShapesPopup: return gTool == ToolKind::Arrow || gTool == ToolKind::Box || gTool == ToolKind::Oval;
    case Cmd::NoteTool: return gTool == ToolKind::Note;
    case Cmd::SignaturePopup: return gPopup == 1;
    case Cmd::ColorPopup: return gPopup == 2;
    default: return false;
  }
}

// The opacity of an icon button's icon.
float IconOpacity(const ToolButton& b) { return b.enabled ? 0.9f : 0.27f; }

// True when the button shows a drawn icon (and not text).
bool ShowsDrawnIcon(const ToolButton& b) {
  // These three have the icon flag but are drawn as text. The list must agree with the cases that
  // return early in PaintIconButton, or PaintToolbar would prepare a different set of icons than
  // is drawn.
  return b.icon && b.cmd != Cmd::ZoomMenu && b.cmd != Cmd::TextSmaller && b.cmd != Cmd::TextLarger;
}

// Draws the hover glow first, then the active background, then the icon, so that the icon stays on
// top. A disabled button gets no glow, whatever g is.
void PaintIconButton(const ToolButton& b, float g) {
  const D2D1_RECT_F r = RectOf(b);
  const float a = IconOpacity(b);
  if (b.enabled && g > 0.01f) FillRound(r, 8 * gScale, White(g * 0.1f));
  switch (b.cmd) {
    case Cmd::ZoomMenu: PaintZoomButton(b); return;
    // An en dash: every UI font has it, the minus sign U+2212 is missing from some.
    case Cmd::TextSmaller: DrawUiText(L"A\u2013", 8, r.left, r.top, r.right, r.bottom, 1, 1, 1, a); return;
    case Cmd::TextLarger: DrawUiText(L"A+", 5, r.left, r.top, r.right, r.bottom, 1, 1, 1, a); return;
    case Cmd::MarkupBar:
      if (gMarkupBar) PaintActive(b);
      break;
    default:
      if (ToolIsCurrent(b.cmd)) PaintActive(b);
      break;
  }
  DrawToolbarIcon(b.cmd, r, a);
}

void PaintTooltip() {
  // Despite its name gHoverCmd is used as a position in gToolButtons, not as a command. The upper
  // bound matters when a new layout has fewer buttons than the one the position was taken from.
  if (gHoverCmd < 0 || gHoverCmd >= static_cast<int>(gToolButtons.size()) || gTooltipFade <= 0) return;
  // An open menu (the zoom popup under its own button) would cover the bubble's text.
  if (gMenu.open && !gMenu.closing) return;
  const ToolButton& b = gToolButtons[gHoverCmd];
  const wchar_t* tip = GetCmdTooltip(b.cmd);
  if (!tip) return;
  const float s = gScale;
  // The eased fade scales the opacity of fill, outline and text alike, so the bubble appears and
  // vanishes as one piece.
  const float t = static_cast<float>(EaseInOutCubic(gTooltipFade));
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  D2D1_RECT_F bubble = TooltipBubbleRect(b, MeasureUiText(tip, 7), static_cast<float>(w), s);
  FillRound(bubble, 6 * s, D2D1::ColorF(0.2f, 0.2f, 0.21f, t * 0.97f));
  OutlineRound(bubble, 6 * s, 1 * s, White(t * 0.08f));
  DrawUiText(tip, 8, bubble.left, bubble.top, bubble.right, bubble.bottom, 1, 1, 1, t * 0.9f);
}

// Draws the page label with an input field in place of the number. Each part starts where the
// measured one before it ends, so the text after the field moves right as the field grows.
void PaintPageTyping(const StatusLineLayout& status, int count) {
  const float s = gScale;
  const D2D1_RECT_F& box = status.box;
  const float cy = (box.top + box.bottom) / 2;
  DrawUiText(L"第 ", 7, box.left, box.top, box.right, box.bottom, 1, 1, 1, 0.5f);
  const float x0 = box.left + MeasureUiText(L"第 ", 7);
  const float digits = MeasureUiText(gGotoDigits, 7);
  // At scale 1, 10 px of digits keep the minimum width of 28, and 30 px widen the field to 42.
  const D2D1_RECT_F input = D2D1::RectF(x0, cy - 9 * s, x0 + std::max(digits + 12 * s, 28 * s), cy + 9 * s);
  FillRound(input, 4 * s, White(0.1f));
  OutlineRound(input, 4 * s, 1.5f * s, kAccent);
  DrawUiText(gGotoDigits, 7, x0 + 6 * s, box.top, box.right, box.bottom, 1, 1, 1, 0.95f);
  const float caret = x0 + 6 * s + digits;
  Fill(D2D1::RectF(caret, cy - 6 * s, caret + std::max(1.2f * s, 1.0f), cy + 6 * s), White(0.9f));
  DrawUiText(L" 页，共 " + std::to_wstring(count) + L" 页", 7, input.right, box.top, box.right, box.bottom, 1, 1, 1,
             0.5f);
}

}  // namespace

// Stores the inputs together with the buttons made from them; KeepToolbarCurrent relies on the two
// belonging together.
void LayoutToolbar(double width, double height) {
  const ToolbarInputs in = ToolbarInputsNow(width, height);
  ToolbarLayout layout = LayoutToolbarFor(in, UiMeasure());
  gBarTitles = std::move(layout.titles);
  gToolButtons = std::move(layout.buttons);
  gToolbarLaidOutFor = in;
  gToolbarLaidOut = true;
}

void KeepToolbarCurrent() {
  if (!gMainWnd || !gToolbarLaidOut) return;
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  // A new layout is made only when an input differs, so calling this for every mouse event costs
  // little more than a comparison.
  if (!(ToolbarInputsNow(w, h) == gToolbarLaidOutFor)) LayoutToolbar(w, h);
}

// Returns a position in gToolButtons, or -1. The refresh comes first because it may replace that
// list.
int HitTestToolbar(POINT pt) {
  KeepToolbarCurrent();
  return HitTestButtons(gToolButtons, static_cast<float>(pt.x), static_cast<float>(pt.y));
}

// Works in two passes: the icons are collected and prepared together, then each button is drawn.
// Both passes take the opacity from IconOpacity, so the prepared pictures are the ones asked for.
void PaintToolbar() {
  if (!gD2DContext || !gBrush) return;
  std::vector<ToolbarIcon> icons;
  for (const ToolButton& b : gToolButtons)
    if (ShowsDrawnIcon(b)) icons.push_back(ToolbarIcon{b.cmd, RectOf(b), IconOpacity(b)});
  PrepareToolbarIcons(icons);
  for (const ToolButton& b : gToolButtons) {
    const int index = static_cast<int>(b.cmd);
    // A command outside the glow table counts as not glowing, which keeps the index within the
    // array.
    const float g = index >= 0 && index < kCmdCount ? static_cast<float>(EaseInOutCubic(gToolbarGlow[index])) : 0;
    if (b.icon) {
      PaintIconButton(b, g);
    } else if (b.cmd == Cmd::Search) {
      PaintSearchBox(b, g);
    } else {
      DrawOverlayButton(UiRect{b.l, b.t, b.r, b.b}, b.label, b.primary, g, 1, b.enabled);
    }
  }
  // Comes last so that the bubble lies over the buttons.
  PaintTooltip();
}

// Paints the band behind the top bar, the menu bar and the document's name and status. The band is
// opaque, so this has to run before PaintToolbar, and after LayoutToolbar, whose buttons limit the
// texts.
void PaintStatusLine(double width) {
  // Cleared before the early returns, so that no old page label stays clickable.
  gPageLabelRect = D2D1::RectF(0, 0, 0, 0);
  if (!gD2DContext || !gBrush) return;
  const float s = gScale, w = static_cast<float>(width);
  const float top = GetTopBarHeight();
  // Separator lines stay at least one pixel thick at scales below 1.
  const float line = std::max(s, 1.0f);
  Fill(D2D1::RectF(0, 0, w, top), kBand);
  Fill(D2D1::RectF(0, kMenuBarHeight * s - line, w, kMenuBarHeight * s), White(0.05f));
  PaintMenuBar();
  const int count = static_cast<int>(gDoc.pages.size());
  if (count == 0) return;
  Fill(D2D1::RectF(0, top - line, w, top), White(0.08f));
  if (gMarkupBar) {
    // The same tab strip rule as in LayoutToolbarFor, without its 6 px margin, so the background
    // starts just above the tools.
    const float y0 = kToolbarRowBottom * s + (gTabCount >= 2 ? kTabStripHeight * s : 0);
    Fill(D2D1::RectF(0, y0, w, top), D2D1::ColorF(0.135f, 0.135f, 0.145f, 1));
    Fill(D2D1::RectF(0, y0, w, y0 + line), White(0.06f));
  }
  StatusLineInputs in;
  in.width = w;
  in.scale = s;
  in.viewMode = gViewMode;
  in.pageCount = count;
  in.selected = static_cast<int>(gSelection.size());
  in.currentPage = gCurrentPage;
  in.edited = gDoc.edited;
  in.gotoActive = gGotoActive;
  StatusLineLayout status = LayoutStatusLine(in, gToolButtons, UiMeasure());
  const D2D1_RECT_F& t = status.title;
  DrawUiText(ShowAsIs(GetCurrentBaseName()), 6, t.left, t.top, t.right, t.bottom, 1, 1, 1, 1);
  // The contact sheet has no page label to type into, so there the ordinary status is drawn even
  // if gGotoActive is set.
  if (gGotoActive && gViewMode != ViewMode::Sheet) {
    PaintPageTyping(status, count);
    return;
  }
  const D2D1_RECT_F& box = status.box;
  DrawUiText(status.status, 7, box.left, box.top, box.right, box.bottom, 1, 1, 1, 0.5f);
  gPageLabelRect = status.pageLabel;
}
