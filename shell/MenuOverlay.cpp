// The window's popup menu: the process-wide menu, its entry points and its drawing.
#include <d2d1_1.h>
#include <d2d1_1helper.h>

#include <algorithm>
#include <cmath>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Overlay.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"

MenuState gMenu;

// The page press ends first, so the mouse capture is released before the menu opens. OpenMenu
// resets the whole record, and the metrics are needed only during that call.
void ShowMenuOverlay(int32_t x, int32_t y, std::vector<MenuItem> items) {
  CancelPagePress();
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  MenuMetrics metrics{gScale, static_cast<float>(w), static_cast<float>(h),
                      [](const std::wstring& text) { return MeasureUiText(text, 4); }};
  OpenMenu(gMenu, x, y, std::move(items), metrics);
  gNeedsRepaint = true;
}

void CloseMenuOverlay() {
  CloseMenu(gMenu);
  gNeedsRepaint = true;
}

void FadeOutMenu() {
  // The menu stays open while it fades; StepMenuAnimation clears gMenu.open when progress reaches
  // 0.
  if (!gMenu.open) return;
  FadeOutMenu(gMenu);
  gNeedsRepaint = true;
}

void ActivateMenuItem(int32_t index) {
  if (!MenuItemSelectable(gMenu, index)) return;
  // Set before the call because the item's action runs inside it and may open another menu or a
  // dialog. An index of -1, no highlight, was already turned away above.
  gNeedsRepaint = true;
  ActivateMenuItem(gMenu, index);
}

void MoveMenuHover(int32_t delta) {
  MoveMenuHover(gMenu, delta);
  gNeedsRepaint = true;
}

bool AdvanceMenuAnimation(double dtMs) { return StepMenuAnimation(gMenu, dtMs); }

namespace {

void FillRounded(const UiRect& r, float radius, D2D1_COLOR_F colour) {
  gBrush->SetColor(colour);
  gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(r.left, r.top, r.right, r.bottom), radius, radius),
                                    gBrush);
}

void DrawTick(const UiRect& r, float s, float alpha) {
  // At scale 1 with r.left at 100 the tick spans x 112.5 to 121.5, clear of the label, which
  // starts at 128 when an item is checked.
  const float cx = r.left + 17 * s, cy = (r.top + r.bottom) / 2;
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, alpha));
  D2D1_POINT_2F a{cx - 4.5f * s, cy}, b{cx - 1.5f * s, cy + 3.5f * s}, c{cx + 4.5f * s, cy - 4 * s};
  gD2DContext->DrawLine(a, b, gBrush, 1.6f * s);
  gD2DContext->DrawLine(b, c, gBrush, 1.6f * s);
}

// Chevrons in the zones above and below the band; faint where the items end.
void DrawScrollArrows(const MenuState& menu, float s, float e) {
  const float cx = (menu.rect.left + menu.rect.right) / 2;
  for (int side : {-1, 1}) {
    // Centres the chevron between the card's padding and the band. The 5 must match kPadding in
    // Menus.cpp: at scale 1 with the card's top at 100, the band starts at 121 and the chevron
    // sits at 113.
    const float cy = side < 0 ? (menu.rect.top + 5 * s + menu.list.top) / 2
                              : (menu.list.bottom + menu.rect.bottom - 5 * s) / 2;
    const bool more = side < 0 ? menu.scroll > 0 : menu.scroll < menu.scrollMax;
    const float alpha = (more ? (menu.arrowHover == side ? 0.95f : 0.7f) : 0.2f) * e;
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, alpha));
    // The sign turns the chevron: for side -1, dy is -3 at scale 1, so the ends lie below the tip
    // and it points up.
    const float dy = 3 * s * static_cast<float>(side);
    gD2DContext->DrawLine(D2D1::Point2F(cx - 6 * s, cy - dy), D2D1::Point2F(cx, cy + dy), gBrush, 1.6f * s);
    gD2DContext->DrawLine(D2D1::Point2F(cx, cy + dy), D2D1::Point2F(cx + 6 * s, cy - dy), gBrush, 1.6f * s);
  }
}

}  // namespace

void PaintMenu() {
  if (!gD2DContext || !gBrush || !gMenu.open) return;
  const float s = gScale;
  // Every alpha below is multiplied by e, so card, items and text fade together.
  const float e = static_cast<float>(EaseInOutCubic(gMenu.progress));
  if (e <= 0) return;
  const UiRect& m = gMenu.rect;
  FillRounded(m, 10 * s, D2D1::ColorF(0.17f, 0.17f, 0.18f, 0.98f * e));
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.1f * e));
  gD2DContext->DrawRoundedRectangle(
      D2D1::RoundedRect(D2D1::RectF(m.left, m.top, m.right, m.bottom), 10 * s, 10 * s), gBrush, s);

  // A shortened menu shows its items inside its band only, with an arrow above and below.
  const bool scrolls = gMenu.scrollMax > 0;
  // The clip pushed here must be popped after the loop, so the loop may skip items but must not
  // return.
  if (scrolls) {
    DrawScrollArrows(gMenu, s, e);
    const UiRect& band = gMenu.list;
    gD2DContext->PushAxisAlignedClip(D2D1::RectF(band.left, band.top, band.right, band.bottom),
                                     D2D1_ANTIALIAS_MODE_ALIASED);
  }
  for (size_t i = 0; i < gMenu.items.size() && i < gMenu.itemRects.size(); ++i) {
    const MenuItem& item = gMenu.items[i];
    const UiRect& r = gMenu.itemRects[i];
    // Items wholly outside the band are skipped; one partly inside is drawn and cut by the clip.
    if (r.bottom <= gMenu.list.top || r.top >= gMenu.list.bottom) continue;
    if (item.separator) {
      // Rounded to a whole pixel and at least one pixel thick, so the line stays sharp at small
      // scales.
      float y = std::round((r.top + r.bottom) / 2);
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.1f * e));
      gD2DContext->FillRectangle(D2D1::RectF(r.left + 8 * s, y, r.right - 8 * s, y + std::max(s, 1.0f)), gBrush);
      continue;
    }
    const float hv = static_cast<float>(EaseInOutCubic(i < gMenu.hoverProgress.size() ? gMenu.hoverProgress[i] : 0));
    const float a = item.enabled ? 1.0f : 0.35f;
    if (hv > 0.01f) FillRounded(r, 6 * s, D2D1::ColorF(0.04f, 0.52f, 1.0f, hv * e));
    if (item.checked) DrawTick(r, s, a * e);
    // One checked item shifts every label by 18 units, keeping them aligned; OpenMenu adds the
    // same 18 to the width.
    DrawUiText(item.label, 4, r.left + 10 * s + (gMenu.anyChecked ? 18 * s : 0), r.top, r.right - 10 * s, r.bottom,
               1, 1, 1, a * e);
    // The shortcut is dimmer than the label: alpha 0.45 at rest, rising to 0.85 under the full
    // highlight, and about 0.16 for a disabled item at rest.
    if (!item.shortcut.empty())
      DrawUiText(item.shortcut, 13, r.left + 10 * s, r.top, r.right - 10 * s, r.bottom, 1, 1, 1,
                 (0.45f + 0.4f * hv) * e * a);
  }
  if (scrolls) gD2DContext->PopAxisAlignedClip();
}
