// The rules of the tool popups and the signature pad that need no window: where the popups and
// their items lie, which item is under a point, what a colour or the background toggle changes,
// and where the pad's card, writing box and buttons lie.
#pragma once

#include <cstddef>
#include <vector>

#include "shell/UiRect.h"
#include "view/DocumentRecords.h"

// The six colours of the colour popup (RGBA, in item order).
extern const float kPopupColors[6][4];

struct ToolPopupLayout {
  UiRect rect;                // the card
  std::vector<UiRect> items;  // signature rows (saved ones, then the new-signature row) or colour items
};

// The signature popup (kind 1) with `signatureCount` saved signatures, or the colour popup
// (kind 2), under the toolbar button `anchor`, moved left when it would end closer than 8 pixels
// (scaled) to the client's right edge.
ToolPopupLayout LayoutToolPopup(int kind, const UiRect& anchor, size_t signatureCount, float scale,
                                float clientWidth);

// The last item containing the point, -1 none.
int PopupItemAt(const std::vector<UiRect>& items, float x, float y);

// Which default colour a colour choice sets.
enum class ColorSlot { Highlight, Pen, Text };
ColorSlot ColorSlotForMark(MarkupKind kind);
ColorSlot ColorSlotForTool(ToolKind tool);

// What choosing a colour does: recolour the selected mark (not an image stamp, and never while a
// job runs) and set the default colour of `slot`.
struct ColorChoice {
  bool recolourMark = false;
  ColorSlot slot = ColorSlot::Text;
};
ColorChoice ChooseColorTarget(const MarkupObject* selected, ToolKind tool, bool busy);

// What the background toggle does: flip the selected free-text mark's background (and make it
// the default), flip only the default for new text, or nothing (a selected text box while a job
// runs: the document must not change then).
enum class BackgroundToggle { FlipMark, FlipDefault, Nothing };
BackgroundToggle ChooseBackgroundToggle(const MarkupObject* selected, bool busy);
// The toggle shows on for a selected free-text mark with a background, or, without one, when new
// text gets a background.
bool BackgroundToggleOn(const MarkupObject* selected, bool textFilled);

// The signature pad: the card, the white writing box and the buttons "从照片导入…", "清除",
// "取消", "完成" (in that order), for the client size, the window scale and the widths of the four
// button labels in the button font.
struct PadLayout {
  UiRect card;
  UiRect box;
  UiRect buttons[4];
};
PadLayout ComputePadLayout(double clientWidth, double clientHeight, float scale, const float labelWidths[4]);
