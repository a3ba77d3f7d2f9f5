// What the page list draws of a gesture over it: the insertion bar of dragged pages or files, the
// rubber band and the ghost of the dragged pages under the pointer.
#include <d2d1_1.h>

#include <algorithm>
#include <string>

#include "shell/AppState.h"
#include "shell/DropTarget.h"
#include "shell/Graphics.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/PageListMouse.h"
#include "view/PageListRules.h"
#include "view/ThumbnailPanel.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"

namespace {

// Draws the first selected page in list order, centred on the pointer, to stand for the whole
// selection. The order matters: backing sheet, shadow, page, then the count badge over them.
void DrawGhost(const ThumbLayout& layout, float s) {
  const PageItem* page = nullptr;
  for (const PageItem& p : gDoc.pages) {
    if (gSelection.count(p.id)) {
      page = &p;
      break;
    }
  }
  if (!page) return;
  auto tile = gThumbTiles.find(page->id);
  // Uses the angle the tile is currently shown at, so the ghost matches it; without a tile, the
  // angle comes from the page's own turns.
  float angle = tile != gThumbTiles.end() ? tile->second.shownAngle : static_cast<float>(TileTurns(*page) * 90);
  // The tile's own shape turned by the tile's angle, as the tile itself is drawn.
  TileFit fit = FitTurnedPage(TileAspect(*page), angle, 0.6f * layout.cellWidth);
  const float mx = static_cast<float>(gMousePos.x), my = static_cast<float>(gMousePos.y);
  const size_t count = gSelection.size();
  if (count > 1) {
    // With several pages, a second sheet shows 5 px down and to the right. It is drawn before the
    // rotation is set, so it stays upright and takes its size from fit.bw and fit.bh.
    gBrush->SetColor(D2D1::ColorF(0.8f, 0.8f, 0.82f, 0.9f));
    gD2DContext->FillRectangle(D2D1::RectF(mx - fit.bw / 2 + 5 * s, my - fit.bh / 2 + 5 * s, mx + fit.bw / 2 + 5 * s,
                                           my + fit.bh / 2 + 5 * s),
                               gBrush);
  }
  // Applies to every draw until the identity is restored, so the shadow and the page turn together
  // about the pointer.
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Rotation(angle, D2D1::Point2F(mx, my)));
  gBrush->SetColor(D2D1::ColorF(0, 0, 0, 0.35f));
  gD2DContext->FillRectangle(
      D2D1::RectF(mx - fit.w / 2 - s, my - fit.h / 2, mx + fit.w / 2 + s, my + fit.h / 2 + 3 * s), gBrush);
  D2D1_RECT_F r = D2D1::RectF(mx - fit.w / 2, my - fit.h / 2, mx + fit.w / 2, my + fit.h / 2);
  auto thumb = gDoc.thumbs.find(page->id);
  if (thumb != gDoc.thumbs.end() && thumb->second.bitmap) {
    gD2DContext->DrawBitmap(thumb->second.bitmap, r, 0.95f, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr,
                            nullptr);
  } else {
    // Without a thumbnail bitmap, a plain sheet of the same size takes its place.
    gBrush->SetColor(D2D1::ColorF(0.93f, 0.93f, 0.94f, 0.95f));
    gD2DContext->FillRectangle(r, gBrush);
  }
  // Without this reset the badge, and whatever is drawn next on the context, would be turned as
  // well.
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
  if (count > 1) {
    std::wstring text = std::to_wstring(count);
    // The minimum width equals the badge's height of 24, so with a corner radius of 12 a short
    // number sits in a circle and longer ones widen it to a pill.
    float w = std::max(MeasureUiText(text, 9) + 14 * s, 24 * s);
    float cx = mx + fit.bw / 2, cy = my - fit.bh / 2;
    D2D1_RECT_F badge = D2D1::RectF(cx - w / 2, cy - 12 * s, cx + w / 2, cy + 12 * s);
    gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, 1));
    gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(badge, 12 * s, 12 * s), gBrush);
    DrawUiText(text, 9, badge.left, badge.top, badge.right, badge.bottom, 1, 1, 1, 1);
  }
}

}  // namespace

// Runs only while pages are dragged (2) or a rubber band is drawn (3), the values of gPress set in
// PageListMouse.cpp. It moves the target scroll and leaves the shown scroll alone.
void StepPageListAutoScroll(ThumbArea& area, double dtMs, bool* needsRepaint) {
  if (gPress != 2 && gPress != 3) return;
  double step = AutoScrollStep(area.top, area.bottom, static_cast<float>(gMousePos.y), dtMs, gScale);
  if (step == 0) return;
  area.targetScroll += step;
  *needsRepaint = true;
}

void PaintPageListGesture(const ThumbArea& area, const ThumbLayout& layout) {
  const float s = gScale;
  // -1 means no bar. Dragged pages take precedence over files dropped from outside, and a page
  // drag over the top bars also gives -1.
  int d = -1;
  if (gPress == 2)
    d = gPageDropIndex;
  else if (gDropActive && gFileDropOnThumbs)
    d = gFileDropIndex;
  if (d >= 0) {
    gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, 1));
    gD2DContext->FillRoundedRectangle(
        D2D1::RoundedRect(InsertionBarRect(layout, d, area.shownScroll, s), 1.5f * s, 1.5f * s), gBrush);
  }
  if (gPress == 3) {
    const float scroll = static_cast<float>(area.shownScroll);
    // The pointer may be on any side of the press point, so the corners are sorted first. The
    // band's y values are unscrolled; subtracting the scroll keeps its start fixed to the cells
    // while the list scrolls.
    D2D1_RECT_F band = D2D1::RectF(std::min(gBandRect.left, gBandRect.right),
                                   std::min(gBandRect.top, gBandRect.bottom) - scroll,
                                   std::max(gBandRect.left, gBandRect.right),
                                   std::max(gBandRect.top, gBandRect.bottom) - scroll);
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.08f));
    gD2DContext->FillRectangle(band, gBrush);
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.4f));
    gD2DContext->DrawRectangle(band, gBrush, s);
  }
  // Drawn last so that the ghost lies over the insertion bar.
  if (gPress == 2 && !gSelection.empty()) DrawGhost(layout, s);
}
