/*
 * Works out popup and pad geometry and makes the colour and background decisions, purely from
 * arguments, so no global state is read or changed. LayoutToolPopup fixes the order of the items,
 * and the index PopupItemAt returns only makes sense against that order. Lengths are design units
 * multiplied by the scale.
 */
#include "view/ToolPopupRules.h"

#include <algorithm>
#include <cmath>

const float kPopupColors[6][4] = {
    {1.0f, 0.85f, 0.10f, 1.0f}, {0.45f, 0.86f, 0.35f, 1.0f}, {0.35f, 0.75f, 1.0f, 1.0f},
    {1.0f, 0.5f, 0.75f, 1.0f},  {0.9f, 0.2f, 0.2f, 1.0f},    {0.1f, 0.1f, 0.12f, 1.0f},
};

ToolPopupLayout LayoutToolPopup(int kind, const UiRect& anchor, size_t signatureCount, float scale,
                                float clientWidth) {
  const float s = scale;
  const float left = anchor.left;
  const float top = anchor.bottom + 8 * s;
  const float innerLeft = left + 10 * s;
  const float innerTop = top + 10 * s;
  ToolPopupLayout out;
  if (kind == 1) {
    // The extra row starts a new signature, so the popup has a row even with nothing saved.
    const size_t rows = signatureCount + 1;
    for (size_t i = 0; i < rows; ++i) {
      // Rows are 72 tall with gaps of 6, hence the step of 78. At scale 1 with two saved
      // signatures the last row ends 10 + 2 * 78 + 72 = 238 below the top, and the card is 248
      // tall, leaving the margin of 10.
      const float y = innerTop + static_cast<float>(i) * 78 * s;
      out.items.push_back({innerLeft, y, innerLeft + 170 * s, y + 72 * s});
    }
    out.rect = {left, top, left + 190 * s,
                top + 20 * s + static_cast<float>(rows) * 72 * s + static_cast<float>(signatureCount) * 6 * s};
  } else {
    // Items 0 to 5 are the colours and item 6 is the background toggle.
    for (int i = 0; i < 7; ++i) {
      const float x = innerLeft + static_cast<float>(i) * 34 * s;
      out.items.push_back({x, innerTop, x + 26 * s, innerTop + 26 * s});
    }
    out.rect = {left, top, left + 20 * s + 7 * 26 * s + 6 * 8 * s, top + 20 * s + 26 * s};
  }
  // At scale 1 in an 800 wide client, a card ending at 850 is 58 past the limit of 792. The items
  // shift with the card so that they stay under what is drawn.
  const float excess = out.rect.right - (clientWidth - 8 * s);
  if (excess > 0) {
    out.rect.left -= excess;
    out.rect.right -= excess;
    for (UiRect& item : out.items) {
      item.left -= excess;
      item.right -= excess;
    }
  }
  return out;
}

int PopupItemAt(const std::vector<UiRect>& items, float x, float y) {
  // Testing before decrementing lets the unsigned index reach 0 without wrapping, and an empty
  // list falls through to -1.
  for (size_t i = items.size(); i-- > 0;)
    if (RectContains(items[i], x, y)) return static_cast<int>(i);
  return -1;
}

ColorSlot ColorSlotForMark(MarkupKind kind) {
  switch (kind) {
    case MarkupKind::Highlight: return ColorSlot::Highlight;
    case MarkupKind::FreeText: return ColorSlot::Text;
    default: return ColorSlot::Pen;
  }
}

ColorSlot ColorSlotForTool(ToolKind tool) {
  switch (tool) {
    case ToolKind::Highlight: return ColorSlot::Highlight;
    case ToolKind::Pen:
    case ToolKind::Arrow:
    case ToolKind::Box:
    case ToolKind::Oval: return ColorSlot::Pen;
    default: return ColorSlot::Text;
  }
}

ColorChoice ChooseColorTarget(const MarkupObject* selected, ToolKind tool, bool busy) {
  ColorChoice choice;
  // While busy the mark keeps its colour, but its kind still picks the slot; an image stamp leaves
  // the choice to the tool.
  if (selected && selected->kind != MarkupKind::ImageStamp) {
    choice.recolourMark = !busy;
    choice.slot = ColorSlotForMark(selected->kind);
  } else {
    choice.slot = ColorSlotForTool(tool);
  }
  return choice;
}

BackgroundToggle ChooseBackgroundToggle(const MarkupObject* selected, bool busy) {
  if (selected && selected->kind == MarkupKind::FreeText)
    return busy ? BackgroundToggle::Nothing : BackgroundToggle::FlipMark;
  return BackgroundToggle::FlipDefault;
}

bool BackgroundToggleOn(const MarkupObject* selected, bool textFilled) {
  if (selected && selected->kind == MarkupKind::FreeText) return selected->filled;
  return textFilled;
}

PadLayout ComputePadLayout(double clientWidth, double clientHeight, float scale, const float labelWidths[4]) {
  const float s = scale;
  PadLayout out;
  // Rounding puts the card on whole pixels.
  const float left = static_cast<float>(std::round((clientWidth - 560.0 * s) / 2));
  const float top = static_cast<float>(std::round((clientHeight - 368.0 * s) / 2));
  out.card = {left, top, left + 560 * s, top + 368 * s};
  out.box = {left + 24 * s, top + 92 * s, out.card.right - 24 * s, top + 292 * s};
  const float bottom = out.card.bottom - 24 * s;
  auto width = [&](int i) { return std::max(labelWidths[i] + 32 * s, 84 * s); };
  out.buttons[0] = {left + 24 * s, bottom - 32 * s, left + 24 * s + width(0), bottom};
  float right = out.card.right - 24 * s;
  // Placed from the right edge leftwards, since each button's position depends on the widths of
  // those to its right.
  for (int i : {3, 2, 1}) {
    out.buttons[i] = {right - width(i), bottom - 32 * s, right, bottom};
    right = out.buttons[i].left - 10 * s;
  }
  return out;
}
