// The outline panel: its rows, hit test, scrolling and painting.
#include "view/OutlinePanel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "view/Panels.h"
#include "view/View.h"
#include "view/ViewState.h"

// Both scroll values are in pixels. Input moves only the target; painting clamps it and eases the
// shown value towards it, and hit testing uses the shown value so that it matches the rows on
// screen.
double gOutlineScrollTarget = 0;
double gOutlineScrollShown = 0;

namespace {

const std::vector<OutlineItem>* OutlineOf(const Document& doc, int32_t sourceId) {
  auto found = doc.outline.find(sourceId);
  // A source with an empty outline counts as having none, so callers test only for null.
  return found == doc.outline.end() || found->second.empty() ? nullptr : &found->second;
}

void Fill(const D2D1_RECT_F& r, float red, float green, float blue, float alpha) {
  gBrush->SetColor(D2D1::ColorF(red, green, blue, alpha));
  gD2DContext->FillRectangle(r, gBrush);
}

}  // namespace

std::vector<OutlineRow> BuildOutline(const Document& doc) {
  std::map<std::pair<int32_t, int32_t>, int32_t> firstPage;  // origin -> first index in the list
  std::vector<int32_t> order;                                // origin sources by first appearance
  std::map<int32_t, int32_t> firstOfSource;
  for (size_t i = 0; i < doc.pages.size(); ++i)
    for (const std::pair<int32_t, int32_t>& origin :
         PageOrigins(doc.sources, doc.pages[i].sourceId, doc.pages[i].pageIndex)) {
      // emplace leaves an existing key alone, so when an origin page occurs several times in the
      // list, its bookmarks lead to the first occurrence.
      firstPage.emplace(origin, static_cast<int32_t>(i));
      if (firstOfSource.emplace(origin.first, static_cast<int32_t>(i)).second) order.push_back(origin.first);
    }
  int outlined = 0;
  // File rows depend on how many sources have an outline, so these are counted before any row is
  // built.
  for (int32_t id : order)
    if (OutlineOf(doc, id)) ++outlined;
  const bool fileRows = outlined > 1;

  std::vector<OutlineRow> rows;
  for (int32_t id : order) {
    const std::vector<OutlineItem>* items = OutlineOf(doc, id);
    if (!items) continue;
    if (fileRows) {
      const Source* source = FindSourceIn(doc.sources, id);
      // The file row leads to the first listed page that comes from this source, whichever page of
      // the source that is.
      rows.push_back({source ? source->displayName : std::wstring(), 0, firstOfSource[id], -1, -1});
    }
    for (size_t k = 0; k < items->size(); ++k) {
      const OutlineItem& item = (*items)[k];
      // An entry without a target page, or whose page is no longer in the list, keeps its row but
      // gets page index -1.
      auto found = item.page < 0 ? firstPage.end() : firstPage.find({id, item.page});
      rows.push_back({item.title, item.depth + (fileRows ? 1 : 0), found == firstPage.end() ? -1 : found->second, id,
                      static_cast<int32_t>(k)});
    }
  }
  return rows;
}

std::vector<OutlineRow> BuildOutline() { return BuildOutline(gDoc); }

int OutlineRowAt(POINT pt, const D2D1_RECT_F& panel, double scroll, float scale, size_t rowCount) {
  if (pt.x < panel.left || pt.x >= panel.right || pt.y < panel.top || pt.y >= panel.bottom) return -1;
  // The rows start 10 px (scaled) below the panel's top and are 30 px high, as in
  // PaintOutlinePanel; the two must change together. At scale 1, a point 20 px down with a scroll
  // of 45 gives 55 / 30, so row 1. floor keeps a point in the top padding negative, where a plain
  // cast would round it to row 0.
  double i = std::floor((pt.y - panel.top - 10.0 * scale + scroll) / (30.0 * scale));
  return i >= 0 && i < static_cast<double>(rowCount) ? static_cast<int>(i) : -1;
}

int CurrentOutlineRow(const std::vector<OutlineRow>& rows, int currentPage) {
  int best = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    int p = rows[i].pageIndex;
    if (p < 0 || p > currentPage) continue;
    // Rows need not be in page order, so all are compared. For page indexes 0, 4, 2, 4 and current
    // page 5, the last row wins.
    if (best < 0 || p >= rows[static_cast<size_t>(best)].pageIndex) best = static_cast<int>(i);
  }
  return best;
}

bool IsInOutlinePanel(POINT pt) {
  const D2D1_RECT_F& r = gSidePanelRect;
  return gViewMode == ViewMode::Toc && pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

int OutlineRowAtPoint(POINT pt) {
  if (gViewMode != ViewMode::Toc) return -1;
  return OutlineRowAt(pt, gSidePanelRect, gOutlineScrollShown, gScale, BuildOutline().size());
}

// The sum may leave the valid range until the next paint, which knows the row count and clamps it.
void ScrollOutlineBy(double pixels) { gOutlineScrollTarget += pixels; }

void PaintOutlinePanel(double dtMs, bool* needsRepaint) {
  const float s = gScale;
  const D2D1_RECT_F p = gSidePanelRect;
  Fill(p, 0.145f, 0.145f, 0.155f, 1);
  Fill(D2D1::RectF(p.right - std::max(s, 1.0f), p.top, p.right, p.bottom), 1, 1, 1, 0.07f);
  std::vector<OutlineRow> rows = BuildOutline();
  if (rows.empty()) {
    DrawUiText(L"这份文档没有目录", 8, p.left, p.top + 40 * s, p.right, p.top + 64 * s, 1, 1, 1, 0.4f);
    return;
  }
  // The content is the rows plus 10 px of padding above and below. At scale 1, 30 rows in a panel
  // 600 px high give 900 + 20 - 600 = 320; content that fits gives 0.
  double maxScroll = std::max(30.0 * s * rows.size() + 20.0 * s - (p.bottom - p.top), 0.0);
  gOutlineScrollTarget = std::clamp(gOutlineScrollTarget, 0.0, maxScroll);
  if (std::fabs(gOutlineScrollShown - gOutlineScrollTarget) > 0.3) {
    // The share of the remaining distance covered depends on the elapsed time, so the speed is the
    // same at any frame rate: 16 ms covers about a quarter. Within 0.3 px the value snaps to the
    // target, which ends the repaint requests.
    gOutlineScrollShown += (gOutlineScrollTarget - gOutlineScrollShown) * (1 - std::exp(-dtMs / 55.0));
    if (needsRepaint) *needsRepaint = true;
  } else {
    gOutlineScrollShown = gOutlineScrollTarget;
  }
  const int current = CurrentOutlineRow(rows, gCurrentPage);

  // Rows partly scrolled out would otherwise paint outside the panel. The clip must be popped on
  // every path from here on.
  gD2DContext->PushAxisAlignedClip(p, D2D1_ANTIALIAS_MODE_ALIASED);
  for (size_t i = 0; i < rows.size(); ++i) {
    const OutlineRow& row = rows[i];
    float rowTop = static_cast<float>(p.top + 10 * s + 30.0 * s * i - gOutlineScrollShown);
    float rowBottom = rowTop + 30 * s;
    if (p.top > rowBottom || rowTop > p.bottom) continue;
    D2D1_RECT_F box = D2D1::RectF(p.left + 8 * s, rowTop, p.right - 8 * s, rowBottom);
    if (static_cast<int>(i) == current) {
      gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, 0.85f));
      gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(box, 6 * s, 6 * s), gBrush);
    } else if (static_cast<int>(i) == gHoverOutlineRow && row.pageIndex >= 0) {
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.06f));
      gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(box, 6 * s, 6 * s), gBrush);
    }
    // Indentation stops growing at level 6, so deep entries keep room for their title; at scale 1,
    // level 2 gives 38 px.
    float indent = std::min(row.level, 6) * 14 * s + 10 * s;
    std::wstring label = row.pageIndex < 0 ? std::wstring() : std::to_wstring(row.pageIndex + 1);
    float a = row.pageIndex < 0 ? 0.35f : (static_cast<int>(i) == current ? 1.0f : 0.85f);
    // The label is measured first because the title's right edge ends 8 px before it.
    float labelWidth = MeasureUiText(label, 7) + 6 * s;
    DrawUiText(ShowAsIs(row.title), row.level == 0 ? 6 : 4, p.left + 8 * s + indent, rowTop,
               p.right - 8 * s - labelWidth - 8 * s, rowBottom, 1, 1, 1, a);
    DrawUiText(label, 7, p.right - 8 * s - labelWidth - 4 * s, rowTop, p.right - 8 * s, rowBottom, 1, 1, 1, 0.6f * a);
  }
  gD2DContext->PopAxisAlignedClip();
}
