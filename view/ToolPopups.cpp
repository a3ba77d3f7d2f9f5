/*
 * Opens, paints and handles input for the signature popup (gPopup 1) and the colour popup, with 0
 * meaning closed. OpenToolPopup computes the layout once and keeps it in globals; PaintToolPopup
 * draws from that layout while fading it in, and PopHandle tests clicks against it, so the picture
 * and the hit areas agree. A chosen item closes the popup first and then places a signature, opens
 * the pad or changes colours, with the decisions taken from the rules in ToolPopupRules.
 */
#include "view/ToolPopups.h"

#include <algorithm>

#include "commands/MenuBar.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupDrawing.h"
#include "view/MarkupEditing.h"
#include "view/Panels.h"
#include "view/SignatureFiles.h"
#include "view/SignaturePad.h"
#include "view/ToolPopupRules.h"
#include "view/View.h"
#include "view/ViewState.h"

// Linear progress of the fade-in, 0 to 1; easing is applied only when painting.
double gPopupProgress = 0;
UiRect gPopupRect;
std::vector<UiRect> gPopupItems;
// Refilled when the signature popup opens. Entry i belongs to item i of gPopupItems, and the one
// item beyond the list is the new-signature row.
std::vector<std::wstring> gSavedSignatures;

namespace {

D2D1_RECT_F F(const UiRect& r) { return D2D1::RectF(r.left, r.top, r.right, r.bottom); }

void FillRounded(const UiRect& r, float radius, const D2D1_COLOR_F& colour) {
  gBrush->SetColor(colour);
  gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(F(r), radius, radius), gBrush);
}

void RingRounded(const UiRect& r, float radius, const D2D1_COLOR_F& colour, float width) {
  gBrush->SetColor(colour);
  gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(F(r), radius, radius), gBrush, width);
}

bool Hovered(const UiRect& r) {
  return RectContains(r, static_cast<float>(gMousePos.x), static_cast<float>(gMousePos.y));
}

// Returns the live default itself, four floats, so that the caller can write the new colour
// through it.
float* DefaultColour(ColorSlot slot) {
  switch (slot) {
    case ColorSlot::Highlight: return gHighlightColor;
    case ColorSlot::Pen: return gPenColor;
    default: return gTextColor;
  }
}

MarkupObject* SelectedMark() { return gSelectedMark >= 0 ? FindMark(gSelectedMark) : nullptr; }

// The eased progress e multiplies every opacity here, so rows and pictures fade in together with
// the card.
void PaintSignatureRows(float e) {
  const float s = gScale;
  for (size_t i = 0; i < gPopupItems.size(); ++i) {
    const UiRect& row = gPopupItems[i];
    FillRounded(row, 8 * s,
                Hovered(row) ? D2D1::ColorF(1, 1, 1, 0.95f * e) : D2D1::ColorF(0.96f, 0.96f, 0.97f, 0.9f * e));
    if (i >= gSavedSignatures.size()) {
      DrawUiText(L"＋ 新建签名…", 5, row.left, row.top, row.right, row.bottom, 0.1f, 0.1f, 0.12f, e);
      continue;
    }
    ID2D1Bitmap* picture = LoadCachedBitmap(gSavedSignatures[i]);
    // A row without a picture keeps its background and still answers clicks, because PopHandle
    // goes by the item index alone.
    if (!picture) continue;
    const D2D1_SIZE_U size = picture->GetPixelSize();
    // An empty picture would make the fit below divide by zero.
    if (size.width == 0 || size.height == 0) continue;
    const float roomW = row.right - row.left - 16 * s, roomH = row.bottom - row.top - 12 * s;
    // The smaller ratio keeps the proportions and fits both ways. At scale 1 a row leaves 154 by
    // 60, so a 600 by 200 picture is scaled by about 0.257 to 154 by 51.
    const float k = std::min(roomW / size.width, roomH / size.height);
    const float w = size.width * k, h = size.height * k;
    const float cx = (row.left + row.right) / 2, cy = (row.top + row.bottom) / 2;
    const D2D1_RECT_F dest = D2D1::RectF(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
    gD2DContext->DrawBitmap(picture, &dest, e, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr, nullptr);
  }
}

void PaintColourItems(float e) {
  const float s = gScale;
  // The limit of 6 keeps the index inside kPopupColors, as the seventh item is the toggle.
  for (size_t i = 0; i < gPopupItems.size() && i < 6; ++i) {
    const UiRect& item = gPopupItems[i];
    // At scale 1 a 26 wide item gets a radius of 11, which leaves room for the hover ring inside
    // the item.
    const float radius = (item.right - item.left) / 2 - 2 * s;
    const D2D1_ELLIPSE circle =
        D2D1::Ellipse(D2D1::Point2F((item.left + item.right) / 2, (item.top + item.bottom) / 2), radius, radius);
    const float* c = kPopupColors[i];
    gBrush->SetColor(D2D1::ColorF(c[0], c[1], c[2], c[3] * e));
    gD2DContext->FillEllipse(circle, gBrush);
    if (Hovered(item)) {
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.9f * e));
      gD2DContext->DrawEllipse(circle, gBrush, 2 * s);
    }
  }
  if (gPopupItems.size() < 7) return;
  const UiRect& toggle = gPopupItems[6];
  FillRounded(toggle, 5 * s, D2D1::ColorF(1, 1, 1, e));
  DrawUiText(L"底", 8, toggle.left, toggle.top, toggle.right, toggle.bottom, 0.1f, 0.1f, 0.12f, e);
  const UiRect ring{toggle.left - 2 * s, toggle.top - 2 * s, toggle.right + 2 * s, toggle.bottom + 2 * s};
  // The ring for "on" wins over the hover ring, so a toggle that is on looks the same under the
  // mouse.
  if (BackgroundToggleOn(SelectedMark(), gTextFilled))
    RingRounded(ring, 6 * s, D2D1::ColorF(0.04f, 0.52f, 1.0f, e), 2 * s);
  else if (Hovered(toggle))
    RingRounded(ring, 6 * s, D2D1::ColorF(1, 1, 1, 0.9f * e), 2 * s);
}

void ChooseColour(int item) {
  MarkupObject* selected = SelectedMark();
  if (item == 6) {
    switch (ChooseBackgroundToggle(selected, gBusy)) {
      case BackgroundToggle::FlipMark:
        // Must come before the flip, so that undo can return to the mark's old background.
        PushUndo();
        selected->filled = !selected->filled;
        gTextFilled = selected->filled;
        UpdateEditedFlag();
        break;
      case BackgroundToggle::FlipDefault: gTextFilled = !gTextFilled; break;
      case BackgroundToggle::Nothing: break;
    }
    return;
  }
  const float* c = kPopupColors[item];
  const ColorChoice choice = ChooseColorTarget(selected, gTool, gBusy);
  if (choice.recolourMark) {
    PushUndo();
    std::copy(c, c + 4, selected->color);
    UpdateEditedFlag();
  }
  // The default changes even when no mark was recoloured, including while a job runs.
  std::copy(c, c + 4, DefaultColour(choice.slot));
}

MenuItem DeleteItem(const std::wstring& path) {
  MenuItem item;
  item.label = L"删除这个签名";
  // The path is captured by value because the action outlives this call and its reference
  // parameter.
  item.action = [path] { DeleteSignature(path); };
  return item;
}

}  // namespace

void OpenToolPopup(int kind, const D2D1_RECT_F& button) {
  gPopup = kind;
  gPopupProgress = 0;
  gPopupItems.clear();
  // Has to run before the layout, which needs the number of signatures for its rows.
  if (kind == 1) gSavedSignatures = ListSavedSignatures(GetSignaturesDir());
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  ToolPopupLayout layout = LayoutToolPopup(kind, UiRect{button.left, button.top, button.right, button.bottom},
                                           gSavedSignatures.size(), gScale, static_cast<float>(w));
  gPopupRect = layout.rect;
  gPopupItems = std::move(layout.items);
  gNeedsRepaint = true;
}

void PaintToolPopup(double dtMs, bool& animating) {
  if (gPopup == 0 || !gD2DContext || !gBrush) return;
  // The fade takes 150 ms: at 16 ms a frame it is full on the tenth, and from then on no further
  // frames are asked for.
  gPopupProgress = std::min(1.0, gPopupProgress + dtMs / 150.0);
  if (gPopupProgress < 1) animating = true;
  const float e = static_cast<float>(EaseInOutCubic(gPopupProgress));
  const float s = gScale;
  FillRounded(gPopupRect, 12 * s, D2D1::ColorF(0.17f, 0.17f, 0.18f, 0.98f * e));
  RingRounded(gPopupRect, 12 * s, D2D1::ColorF(1, 1, 1, 0.1f * e), s);
  if (gPopup == 1)
    PaintSignatureRows(e);
  else
    PaintColourItems(e);
}

// Returns true when the popup has used up the message. Mouse moves only trigger a repaint for the
// hover effects and are passed on.
bool PopHandle(UINT message, POINT at) {
  if (gPopup == 0) return false;
  if (message == WM_MOUSEMOVE) {
    gNeedsRepaint = true;
    return false;
  }
  if (message != WM_LBUTTONDOWN && message != WM_RBUTTONDOWN && message != WM_RBUTTONUP) return false;
  const float x = static_cast<float>(at.x), y = static_cast<float>(at.y);
  gNeedsRepaint = true;
  // A press outside closes the popup. Only the left press counts as used, so it does not also act
  // on what lies beneath.
  if (!RectContains(gPopupRect, x, y)) {
    gPopup = 0;
    return message == WM_LBUTTONDOWN;
  }
  // The right press is swallowed because the delete menu opens on the release.
  if (message == WM_RBUTTONDOWN) return true;
  const int item = PopupItemAt(gPopupItems, x, y);
  if (gPopup == 1) {
    const bool saved = item >= 0 && static_cast<size_t>(item) < gSavedSignatures.size();
    if (message == WM_RBUTTONUP) {
      if (saved) {
        gPopup = 0;
        ShowPopupMenu(at, {DeleteItem(gSavedSignatures[static_cast<size_t>(item)])});
      }
      return true;
    }
    // A click on the margin or between rows leaves the popup open.
    if (item < 0) return true;
    gPopup = 0;
    if (saved)
      PlaceImageMarkup(gSavedSignatures[static_cast<size_t>(item)]);
    else
      OpenSignaturePad();
    return true;
  }
  // A click between colours, or a right release, is used up but changes nothing.
  if (message == WM_LBUTTONDOWN && item >= 0) {
    gPopup = 0;
    ChooseColour(item);
  }
  return true;
}
