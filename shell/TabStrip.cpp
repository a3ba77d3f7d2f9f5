#include "shell/TabStrip.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/TabGroups.h"
#include "shell/Translate.h"
#include "shell/UiText.h"

std::vector<TabHit> gTabHits;
int gTabHover = -1;
int gTabCloseHover = -1;

namespace {

std::map<HWND, float> gTabEmphasis;  // 0..1 per window, kept for the life of the process

constexpr int kTabLabelFormat = 8;  // 12 px, centred

// A window title is shown as it is: the window composed its own title in the UI language.
void DrawTabLabel(const std::wstring& title, const UiRect& r, float alpha) {
  if (r.right <= r.left) return;
  DrawUiText(ShowAsIs(title), kTabLabelFormat, r.left, r.top, r.right, r.bottom, 1, 1, 1, alpha);
}

void DrawCloseBox(const UiRect& box, bool hot, float s) {
  if (hot) {
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.14f));
    gD2DContext->FillRoundedRectangle(
        D2D1::RoundedRect(D2D1::RectF(box.left, box.top, box.right, box.bottom), 4 * s, 4 * s), gBrush);
  }
  const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2, d = 4 * s;
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.75f));
  gD2DContext->DrawLine(D2D1::Point2F(cx - d, cy - d), D2D1::Point2F(cx + d, cy + d), gBrush, 1.4f * s);
  gD2DContext->DrawLine(D2D1::Point2F(cx + d, cy - d), D2D1::Point2F(cx - d, cy + d), gBrush, 1.4f * s);
}

}  // namespace

void PaintTabStrip(float top, double clientWidth) {
  gTabHits.clear();
  if (gTabCount < 2) return;
  // The list comes from the last refresh (tab message, own change or the watch timer), so an
  // animation frame reads no other window.
  if (gTabList.size() < 2) {
    gTabCount = static_cast<int>(std::max<size_t>(gTabList.size(), 1));
    gNeedsRepaint = true;  // lay out again without the strip
    return;
  }
  if (!gD2DContext || !gBrush) return;
  const float s = gScale;
  const float h = kTabStripBand * s;
  const float width = static_cast<float>(clientWidth);
  gBrush->SetColor(D2D1::ColorF(0.09f, 0.09f, 0.10f, 1));
  gD2DContext->FillRectangle(D2D1::RectF(0, top, width, top + h), gBrush);

  std::vector<HWND> windows;
  for (const TabListEntry& e : gTabList) windows.push_back(e.window);
  std::vector<TabHit> hits = LayoutTabStrip(windows, top, clientWidth, s);
  for (size_t i = 0; i < hits.size(); ++i) {
    const TabHit& hit = hits[i];
    const bool mine = hit.window == gMainWnd;
    const bool hovered = static_cast<int>(i) == gTabHover;
    const float target = mine ? 1.0f : hovered ? 0.5f : 0.0f;
    float& emphasis = gTabEmphasis.try_emplace(hit.window, 0.0f).first->second;
    emphasis += (target - emphasis) * 0.35f;
    if (std::fabs(target - emphasis) > 0.01f)
      gNeedsRepaint = true;
    else
      emphasis = target;
    const UiRect& r = hit.tab;
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.04f + 0.08f * emphasis));
    gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(r.left, r.top, r.right, r.bottom), 6 * s, 6 * s),
                                      gBrush);
    if (hovered) DrawCloseBox(hit.close, static_cast<int>(i) == gTabCloseHover, s);
    DrawTabLabel(gTabList[i].title, UiRect{r.left + 26 * s, r.top, r.right - 26 * s, r.bottom}, mine ? 0.95f : 0.6f);
  }
  gTabHits = std::move(hits);
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.06f));
  gD2DContext->FillRectangle(D2D1::RectF(0, top + h - std::max(s, 1.0f), width, top + h), gBrush);
}

bool HandleTabStripMouse(UINT message, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  switch (message) {
    case WM_MOUSEMOVE:
      if (TrackTabHover(gTabHits, fx, fy, gTabHover, gTabCloseHover)) gNeedsRepaint = true;
      return false;
    case WM_MOUSELEAVE:
      if (gTabHover >= 0) gNeedsRepaint = true;
      gTabHover = gTabCloseHover = -1;
      return false;
    case WM_LBUTTONDOWN:
      for (const TabHit& hit : gTabHits) {
        if (!RectContains(hit.tab, fx, fy)) continue;
        if (hit.window != gMainWnd) {
          ShowTabWindow(gMainWnd, hit.window);
          gTabHover = gTabCloseHover = -1;  // hidden now: no hover waits for its return
        }
        // The closing window asks its own questions about unsaved changes, now in front.
        if (RectContains(hit.close, fx, fy)) PostMessageW(hit.window, WM_CLOSE, 0, 0);
        return true;
      }
      return false;
  }
  return false;
}
