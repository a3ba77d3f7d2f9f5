/*
 * Computes rectangles for the toolbar's buttons, the status line's texts and the tooltip, and
 * finds the button under a point, without reading or changing any global state. LayoutToolbarFor
 * comes first: its button list is what HitTestButtons indexes, and LayoutStatusLine reads it to
 * learn where its texts must stop. Lengths are given at 96 dpi and multiplied by the scale.
 */
#include "commands/ToolbarLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Appends buttons of one row to a list it only refers to. x is the right edge of the next button
// for AddRight but the left edge for AddLeft, so a row is built in one direction.
struct RowBuilder {
  std::vector<ToolButton>& out;
  const TextMeasure& measure;
  float s;
  float top, height;
  float x;

  void Add(Cmd cmd, float l, float w, const std::wstring& label, bool primary, bool enabled, bool icon) {
    ToolButton b;
    b.cmd = cmd;
    b.l = l;
    b.t = top;
    b.r = l + w;
    b.b = top + height;
    b.label = label;
    b.primary = primary;
    b.enabled = enabled;
    b.icon = icon;
    out.push_back(b);
  }

  // AddToolButtonRight: a button whose right edge is the cursor; the cursor moves left past it
  // and a 6 px gap.
  void AddRight(Cmd cmd, const std::wstring& label, bool primary, bool enabled, bool icon, float width = 0) {
    float d = width;
    // Without a given width, an icon button gets 36 px and a text button its label plus 28 px, at
    // least 60. At scale 1 a 40 px label gives 68, a 20 px label 60.
    if (d <= 0) d = icon ? 36 * s : std::max(measure(label, 10) + 28 * s, 60 * s);
    Add(cmd, x - d, d, label, primary, enabled, icon);
    x -= d + 6 * s;
  }

  // AddToolButtonLeft: a 36 px icon button at the cursor; the cursor moves 40 px right.
  void AddLeft(Cmd cmd, bool enabled) {
    Add(cmd, x, 36 * s, L"", false, enabled, true);
    x += 40 * s;
  }
};

}  // namespace

ToolbarLayout LayoutToolbarFor(const ToolbarInputs& in, const TextMeasure& measure) {
  ToolbarLayout layout;
  layout.titles = LayoutMenuBarTitles(in.scale, measure);
  const float s = in.scale;
  const float w = static_cast<float>(in.width);
  std::vector<ToolButton>& buttons = layout.buttons;

  if (!in.hasPages) {
    // With an 1000 x 800 client area at scale 1, the single button starts at 425, 448.
    RowBuilder row{buttons, measure, s, std::round(48 * s + static_cast<float>(in.height) / 2), 36 * s, 0};
    row.Add(Cmd::ChooseFiles, std::round((w - 150 * s) / 2), 150 * s, L"选择文件…", true, !in.busy, false);
    return layout;
  }

  const bool sheet = in.viewMode == ViewMode::Sheet;
  // The row is filled from the right edge inwards, so the list's order is not the order on screen.
  RowBuilder row{buttons, measure, s, std::round(38 * s), 30 * s, w - 14 * s};
  row.Add(Cmd::ViewMenu, 12 * s, 36 * s, L"", false, true, true);
  row.AddRight(Cmd::Save, L"存储", true, !in.busy, false);
  // Added to the 6 px AddRight leaves, this makes a 14 px gap between groups.
  row.x -= 8 * s;
  // At scale 1 a 1000 px window gives a 160 px box, while 800 px would give 128 and is raised to
  // 140.
  row.AddRight(Cmd::Search, L"", false, true, false, std::clamp(0.16f * w, 140 * s, 220 * s));
  row.x -= 8 * s;
  row.AddRight(Cmd::MarkupBar, L"", false, !in.busy, true);
  row.AddRight(Cmd::ShareMenu, L"", false, !in.busy, true);
  row.AddRight(Cmd::Print, L"", false, !in.busy, true);
  row.x -= 8 * s;
  // The contact sheet needs a selection to rotate; the other view modes do not.
  const bool rotate = !in.busy && (in.selected >= 1 || !sheet);
  row.AddRight(Cmd::RotateRight, L"", false, rotate, true);
  row.AddRight(Cmd::RotateLeft, L"", false, rotate, true);
  if (!sheet) {
    row.x -= 8 * s;
    // The half percent matches StepZoomTarget, which finds no higher preset from 499.5 on and no
    // lower one down from 25.5.
    row.AddRight(Cmd::ZoomIn, L"", false, in.zoomPercent < 499.5, true);
    // Takes back 4 of the 6 px gap, so the three zoom buttons stand 2 px apart as one group.
    row.x += 4 * s;
    row.AddRight(Cmd::ZoomMenu, L"", false, true, true, 54 * s);
    row.x += 4 * s;
    row.AddRight(Cmd::ZoomOut, L"", false, in.zoomPercent > 25.5, true);
  }

  if (in.markupBar) {
    // The tab strip takes room only from two tabs on, and pushes this row down.
    float top = std::round(kToolbarRowBottom * s + (in.tabCount >= 2 ? kTabStripHeight * s : 0) + 6 * s);
    RowBuilder tools{buttons, measure, s, top, 30 * s, 14 * s};
    const bool on = !in.busy;
    tools.AddLeft(Cmd::SelectTool, on);
    tools.AddLeft(Cmd::HighlightTool, on);
    tools.x += 14 * s;
    tools.AddLeft(Cmd::PenTool, on);
    tools.AddLeft(Cmd::ShapesPopup, on);
    tools.AddLeft(Cmd::TextTool, on);
    tools.AddLeft(Cmd::NoteTool, on);
    tools.AddLeft(Cmd::SignaturePopup, on);
    tools.x += 14 * s;
    tools.AddLeft(Cmd::ColorPopup, on);
    tools.x += 14 * s;
    tools.AddLeft(Cmd::TextSmaller, on);
    tools.AddLeft(Cmd::TextLarger, on);
  }
  return layout;
}

int HitTestButtons(const std::vector<ToolButton>& buttons, float x, float y) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    const ToolButton& b = buttons[i];
    // Right and bottom edges are exclusive. Disabled buttons are found too, so the caller has to
    // look at enabled.
    if (b.l <= x && x < b.r && b.t <= y && y < b.b) return static_cast<int>(i);
  }
  return -1;
}

StatusLineLayout LayoutStatusLine(const StatusLineInputs& in, const std::vector<ToolButton>& buttons,
                                  const TextMeasure& measure) {
  StatusLineLayout out;
  if (in.pageCount <= 0) return out;
  const float s = in.scale;
  const float T = kMenuBarHeight * s, B = kToolbarRowBottom * s;
  float limit = in.width;
  // Only buttons crossing the toolbar row count, which leaves out the markup row below it. The
  // view menu button is skipped because it stands left of the texts and would leave them no room.
  for (const ToolButton& b : buttons)
    if (b.cmd != Cmd::ViewMenu && b.t < B && b.b > T) limit = std::min(limit, b.l - 16 * s);
  const float left = 58 * s;
  // In a narrow window the texts get zero width instead of a right edge left of the left one.
  const float right = left + std::max(limit - left, 0.0f);
  out.title = D2D1::RectF(left, T + 5 * s, right, T + 25 * s);
  out.box = D2D1::RectF(left, T + 23 * s, right, B - 4 * s);

  const bool sheet = in.viewMode == ViewMode::Sheet;
  if (sheet) {
    out.label = in.selected > 0 ? L"选中 " + std::to_wstring(in.selected) + L" / " + FormatPageCount(in.pageCount)
                                : FormatPageCount(in.pageCount);
  } else {
    // An index of 12 in a 10 page document is clamped to 9 and shown as page 10.
    int current = std::clamp(in.currentPage, 0, in.pageCount - 1) + 1;
    out.label = L"第 " + std::to_wstring(current) + L" 页，共 " + std::to_wstring(in.pageCount) + L" 页";
  }
  out.status = in.edited ? out.label + L" · 已编辑" : out.label;
  if (!sheet && !in.gotoActive) {
    // Measured without the edited mark, so that the mark is not part of the clickable area.
    float textWidth = std::min(right - left, measure(out.label, 7));
    out.pageLabel = D2D1::RectF(left - 4 * s, T + 23 * s, left + textWidth + 4 * s, B - 4 * s);
  }
  return out;
}

D2D1_RECT_F TooltipBubbleRect(const ToolButton& button, float textWidth, float clientWidth, float scale) {
  const float s = scale;
  const float half = (textWidth + 20 * s) / 2;
  float centre = std::max(8 * s + half, (button.l + button.r) / 2);
  // Near the right edge the bubble moves left so that it stays inside the window too.
  centre = std::max(8 * s + half, std::min(centre, clientWidth - 8 * s - half));
  const float top = button.b + 8 * s;
  return D2D1::RectF(centre - half, top, centre + half, top + 26 * s);
}
