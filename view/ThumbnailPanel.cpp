// The thumbnail strip and the contact sheet: a grid of page tiles that glide to their cells,
// turn with their pages, fade in when first drawn and cross-fade from paper to the thumbnail,
// with the area's scroll bar and the thumbnail wishes of the rows on screen.
#include <d2d1_1.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/DocumentNames.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FrameWake.h"
#include "view/MarkupDrawing.h"
#include "view/Panels.h"
#include "view/PageCaches.h"
#include "view/PageViewRules.h"
#include "view/RenderRequests.h"
#include "view/ThumbnailPanel.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

std::map<int32_t, ThumbTile> gThumbTiles;

int32_t TileTurns(const PageItem& page) { return (page.rotation + page.thumbTurns) & 3; }

namespace {

double gPanelScrollBarShown = 0;

// What every tile was last stepped for: the pages with their turns (the page aspects' revision,
// which rises with any change of them), and the grid. While neither has changed since and every
// tile stood at its cell, a frame steps and draws only the rows on screen; a change steps every
// tile again, frame after frame, until all of them stand still once more.
struct KeptTiles {
  uint64_t aspectsRevision = 0;
  ThumbLayout layout;
  bool settled = false;
  double clockMs = 0;  // the panel's own clock: the frames' dtMs added up
  // The clock when the latest stepping of every tile began: a page off screen gets its tile only
  // where it first shows, as far into its fade-in as a tile made then would be.
  double passBeganMs = 0;
  uint64_t pass = 0;  // counts those steppings; a tile not met in the latest one has lost its page
};
KeptTiles gKeptTiles;

constexpr double kTileFadeMs = 250;  // a new tile, and a thumbnail arriving on one, fade in over this long

bool SameGrid(const ThumbLayout& a, const ThumbLayout& b) {
  return a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight && a.columnGap == b.columnGap &&
         a.rowGap == b.rowGap && a.originX == b.originX && a.originY == b.originY && a.columns == b.columns;
}

bool KeptTilesCurrent(const ThumbLayout& layout) {
  const KeptTiles& k = gKeptTiles;
  return k.settled && SameGrid(k.layout, layout) && k.aspectsRevision == PageAspectsRevision();
}

void KeepTiles(const ThumbLayout& layout, bool settled) {
  KeptTiles& k = gKeptTiles;
  k.aspectsRevision = PageAspectsRevision();
  k.layout = layout;
  k.settled = settled;
}

// Widths of the page-number labels, measured once per number and scale (measuring text is the
// costly part of drawing a tile).
float LabelWidth(int number, const std::wstring& label) {
  static std::map<int, float> widths;
  static float widthsScale = 0;
  if (widthsScale != gScale || widths.size() > 4096) {
    widths.clear();
    widthsScale = gScale;
  }
  auto it = widths.find(number);
  if (it != widths.end()) return it->second;
  return widths[number] = MeasureUiText(label, 9);
}

bool IsBlankSource(int32_t sourceId) {
  const Source* source = FindSource(sourceId);
  return source && source->blank;
}

}  // namespace

void StepTile(ThumbTile& tile, float tx, float ty, float deg, double dtMs, bool snap, bool* needsRepaint) {
  const double k = 1 - std::exp(-dtMs / 55);
  if (!tile.placed) {
    tile.x = tx;
    tile.y = ty;
    tile.shownAngle = tile.targetAngle = deg;
    tile.fade = 0;
    tile.placed = true;
  }
  tile.targetAngle += static_cast<float>(std::remainder(deg - tile.targetAngle, 360.0));
  if (snap) {
    tile.x = tx;
    tile.y = ty;
  }
  auto approach = [&](float& v, float target, float tolerance) {
    if (std::fabs(v - target) > tolerance) {
      v += static_cast<float>((target - v) * k);
      *needsRepaint = true;
    } else {
      v = target;
    }
  };
  approach(tile.x, tx, 0.3f);
  approach(tile.y, ty, 0.3f);
  approach(tile.shownAngle, tile.targetAngle, 0.2f);
  if (tile.fade < 1) {
    tile.fade = std::min(tile.fade + static_cast<float>(dtMs / kTileFadeMs), 1.0f);
    *needsRepaint = true;
  }
}

namespace {

void DrawPanelScrollBar(const ThumbArea& area, double maxScroll, double dtMs, float s, bool* needsRepaint) {
  if (maxScroll <= 0) return;
  double since = GetNowMs() - gLastThumbScrollMs;
  StepScrollBar(gPanelScrollBarShown, gPress != 0 ? 0 : since, dtMs);
  if (ScrollBarFading(gPanelScrollBarShown, gPress != 0 ? 0 : since)) *needsRepaint = true;
  if (since < 1000) AskFrameAt(gLastThumbScrollMs + 1000);  // no frames until it begins to fade
  if (gPanelScrollBarShown <= 0) return;
  float y = 0, length = 0;
  ScrollBarThumb(area.top, area.bottom, maxScroll, area.shownScroll, s, y, length);
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, static_cast<float>(0.35 * EaseInOutCubic(gPanelScrollBarShown))));
  gD2DContext->FillRoundedRectangle(
      D2D1::RoundedRect(D2D1::RectF(area.right - 9 * s, y + 3 * s, area.right - 4 * s, y + length - 3 * s),
                        2.5f * s, 2.5f * s),
      gBrush);
}

}  // namespace

TileFit FitTurnedPage(float aspect, float angleDeg, float cell) {
  double t = angleDeg * 3.14159265358979323846 / 180.0;
  double c = std::fabs(std::cos(t)), n = std::fabs(std::sin(t));
  double scale = std::min(cell / (aspect * n + c), cell / (aspect * c + n));
  TileFit f;
  f.w = static_cast<float>(aspect * scale);
  f.h = static_cast<float>(scale);
  f.bw = static_cast<float>(scale * (aspect * c + n));
  f.bh = static_cast<float>(scale * (aspect * n + c));
  return f;
}

float TileAspect(const PageItem& page) {
  auto learned = gPageAspects.find(page.id);
  float a = learned != gPageAspects.end() ? learned->second : page.aspect;
  return a > 0 ? a : 1;
}

void DrawThumbTile(const PageItem& page, int index, const ThumbTile& tile, float cell, float x, float y, float alpha,
                   bool selected) {
  const float s = gScale;
  const float a = TileAspect(page);
  TileFit fit = FitTurnedPage(a, tile.shownAngle, cell);
  float A = alpha * tile.fade;
  if (A <= 0.003f) return;
  D2D1_POINT_2F centre = D2D1::Point2F(x + cell / 2, y + cell / 2);
  if (selected) {
    D2D1_ROUNDED_RECT frame = D2D1::RoundedRect(
        D2D1::RectF(centre.x - fit.bw / 2 - 5 * s, centre.y - fit.bh / 2 - 5 * s, centre.x + fit.bw / 2 + 5 * s,
                    centre.y + fit.bh / 2 + 5 * s),
        7 * s, 7 * s);
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.08f * A));
    gD2DContext->FillRoundedRectangle(frame, gBrush);
    gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, A));
    gD2DContext->DrawRoundedRectangle(frame, gBrush, 3 * s);
  }
  D2D1_RECT_F r = D2D1::RectF(centre.x - fit.w / 2, centre.y - fit.h / 2, centre.x + fit.w / 2, centre.y + fit.h / 2);
  D2D1::Matrix3x2F turn = D2D1::Matrix3x2F::Rotation(tile.shownAngle, centre);
  gD2DContext->SetTransform(turn);
  gBrush->SetColor(D2D1::ColorF(0, 0, 0, 0.28f * A));
  gD2DContext->FillRectangle(D2D1::RectF(r.left - s, r.top, r.right + s, r.bottom + 2 * s), gBrush);
  auto thumb = gDoc.thumbs.find(page.id);
  bool cached = thumb != gDoc.thumbs.end() && thumb->second.bitmap;
  float f = cached ? static_cast<float>(EaseInOutCubic((GetNowMs() - thumb->second.arrivalMs) / kTileFadeMs)) : 0;
  if (f < 1) {
    bool blank = IsBlankSource(page.sourceId);
    gBrush->SetColor(blank ? D2D1::ColorF(1, 1, 1, A) : D2D1::ColorF(0.93f, 0.93f, 0.94f, A));
    gD2DContext->FillRectangle(r, gBrush);
  }
  if (f > 0) {
    gD2DContext->DrawBitmap(thumb->second.bitmap, r, f * A, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr,
                            nullptr);
  }
  int back = cached ? (page.thumbTurns & 3) : 0;
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Rotation(-90.0f * back, centre) * turn);
  D2D1_RECT_F marks = (back & 1) ? D2D1::RectF(centre.x - fit.h / 2, centre.y - fit.w / 2, centre.x + fit.h / 2,
                                               centre.y + fit.w / 2)
                                 : r;
  DrawPageMarks(page, marks, A);
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
  if (!gDoc.settings.watermarkText.empty()) {
    DrawWatermark(page,
                  D2D1::RectF(centre.x - fit.bw / 2, centre.y - fit.bh / 2, centre.x + fit.bw / 2,
                              centre.y + fit.bh / 2),
                  index + 1, A);
  }
  std::wstring label = std::to_wstring(index + 1);
  float lw = std::max(LabelWidth(index + 1, label) + 14 * s, 26 * s);
  float top = centre.y + fit.bh / 2 + 8 * s;
  D2D1_RECT_F pill = D2D1::RectF(centre.x - lw / 2, top, centre.x + lw / 2, top + 20 * s);
  if (selected) {
    gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, A));
    gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(pill, 10 * s, 10 * s), gBrush);
    DrawUiText(label, 9, pill.left, pill.top, pill.right, pill.bottom, 1, 1, 1, A);
  } else {
    DrawUiText(label, 9, pill.left, pill.top, pill.right, pill.bottom, 1, 1, 1, 0.6f * A);
  }
}

void PaintThumbnailPanel(ThumbArea& area, double dtMs, bool snap, bool* needsRepaint) {
  if (!gD2DContext || !gBrush) return;
  const float s = gScale;
  ThumbLayout layout = ComputeThumbLayout(area);
  double maxScroll = MaxThumbScrollFor(layout, area, s);
  StepPageListAutoScroll(area, dtMs, needsRepaint);
  area.targetScroll = std::clamp(area.targetScroll, 0.0, maxScroll);
  if (StepScroll(area.shownScroll, area.targetScroll, dtMs, snap)) *needsRepaint = true;

  gD2DContext->PushAxisAlignedClip(D2D1::RectF(area.left, area.top, area.right, area.bottom),
                                   D2D1_ANTIALIAS_MODE_ALIASED);
  const int n = static_cast<int>(gDoc.pages.size());
  const int cols = std::max(layout.columns, 1);
  const float cell = layout.cellWidth;
  const double clock = gKeptTiles.clockMs += dtMs;
  const double now = GetNowMs();
  bool tilesMoving = false;  // a tile not yet at its cell or angle
  auto stepTile = [&](int i) {
    const PageItem& page = gDoc.pages[i];
    float tx = (i % cols) * (cell + layout.columnGap) + layout.originX;
    float ty = (i / cols) * (layout.cellHeight + layout.rowGap) + layout.originY;
    float deg = static_cast<float>(TileTurns(page) * 90);
    auto [made, isNew] = gThumbTiles.try_emplace(page.id);
    ThumbTile& tile = made->second;
    tile.pass = gKeptTiles.pass;
    if (isNew) {
      tile.x = tx;
      tile.y = ty;
      tile.shownAngle = tile.targetAngle = deg;
      tile.placed = true;
      tile.steppedAtMs = gKeptTiles.passBeganMs;
    }
    // A tile that was off screen catches up with the fade it would have made meanwhile.
    if (tile.placed && tile.fade < 1 && clock - dtMs > tile.steppedAtMs)
      tile.fade = std::min(tile.fade + static_cast<float>((clock - dtMs - tile.steppedAtMs) / kTileFadeMs), 1.0f);
    StepTile(tile, tx, ty, deg, dtMs, snap, needsRepaint);
    tile.steppedAtMs = clock;
    if (tile.x != tx || tile.y != ty || tile.shownAngle != tile.targetAngle) tilesMoving = true;
    float y = tile.y - static_cast<float>(area.shownScroll);
    if (y <= area.bottom && area.top <= y + layout.cellHeight) {
      bool selected = gSelection.count(page.id) != 0;
      DrawThumbTile(page, i, tile, cell, tile.x, y, (selected && gPress == 2) ? 0.3f : 1.0f, selected);
      // The cross-fade from paper to a thumbnail that has just arrived runs to its end: a frame
      // drawn before the end asks for the next, which is drawn later still.
      auto thumb = gDoc.thumbs.find(page.id);
      if (thumb != gDoc.thumbs.end() && now - thumb->second.arrivalMs < kTileFadeMs) *needsRepaint = true;
    }
  };
  if (!snap && KeptTilesCurrent(layout)) {
    int first = 0, last = -1;
    ThumbIndicesOnScreen(layout, area, n, area.shownScroll, first, last);
    for (int i = first; i <= last; ++i) stepTile(i);
  } else {
    // Every tile there is steps toward its cell, and the rows on screen get theirs: a long document
    // costs no tile per page until its page shows.
    if (gKeptTiles.settled || gKeptTiles.pass == 0) gKeptTiles.passBeganMs = clock;
    const uint64_t pass = ++gKeptTiles.pass;
    int first = 0, last = -1;
    ThumbIndicesOnScreen(layout, area, n, area.shownScroll, first, last);
    for (int i = 0; i < n; ++i)
      if ((i >= first && i <= last) || gThumbTiles.count(gDoc.pages[i].id)) stepTile(i);
    for (auto it = gThumbTiles.begin(); it != gThumbTiles.end();)
      it = it->second.pass == pass ? std::next(it) : gThumbTiles.erase(it);
    KeepTiles(layout, !tilesMoving);
  }
  PaintPageListGesture(area, layout);
  DrawPanelScrollBar(area, maxScroll, dtMs, s, needsRepaint);
  gD2DContext->PopAxisAlignedClip();

  // The pages on screen at a scroll: whole rows, one more below for a partly shown one.
  const double pitch = layout.cellHeight + layout.rowGap;
  const int rows = pitch > 0 ? static_cast<int>((area.bottom - area.top) / pitch) : 0;
  auto pagesAt = [&](double scroll, int& first, int& last) {
    first = pitch > 0 ? cols * static_cast<int>(scroll / pitch) : 0;
    first = std::clamp(first, 0, std::max(n - 1, 0));
    last = std::min(first + cols * (rows + 2), n - 1);
  };
  int first = 0, last = 0, restFirst = 0, restLast = 0;
  pagesAt(area.shownScroll, first, last);
  pagesAt(area.targetScroll, restFirst, restLast);
  // The target the area glided toward in the last frame, to tell whether it has moved since.
  static const ThumbArea* lastArea = nullptr;
  static double lastTarget = 0;
  const bool targetMoved = lastArea != &area || lastTarget != area.targetScroll;
  lastArea = &area;
  lastTarget = area.targetScroll;
  const bool moving = area.shownScroll != area.targetScroll;
  RequestThumbnails(first, last, ThumbWishesFor(first, last, restFirst, restLast, moving, targetMoved));
}

void ThumbIndicesOnScreen(const ThumbLayout& layout, const ThumbArea& area, int pageCount, double scroll, int& first,
                          int& last) {
  first = 0;
  last = -1;
  const double pitch = layout.cellHeight + layout.rowGap;
  if (pageCount <= 0 || !(pitch > 0)) return;
  const int cols = std::max(layout.columns, 1);
  const double lastRowOfPages = (pageCount - 1) / cols;
  // A row shows when its cell (cellHeight tall) reaches into top ... bottom; one more row at
  // either end costs nothing and keeps rounding on the safe side.
  const double top = std::floor((area.top + scroll - layout.originY - layout.cellHeight) / pitch) - 1;
  const double bottom = std::floor((area.bottom + scroll - layout.originY) / pitch) + 1;
  const int firstRow = static_cast<int>(std::clamp(top, 0.0, lastRowOfPages));
  const int lastRow = static_cast<int>(std::clamp(bottom, 0.0, lastRowOfPages));
  if (bottom < 0 || top > lastRowOfPages) return;
  first = firstRow * cols;
  last = std::min(pageCount - 1, lastRow * cols + cols - 1);
}

bool IsInThumbnailPanel(POINT pt) {
  if (gViewMode == ViewMode::Sheet) return pt.y >= GetTopBarHeight();
  if (gViewMode == ViewMode::Thumbnails) {
    const D2D1_RECT_F& r = gSidePanelRect;
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
  }
  return false;
}
