/*
 * Carries out the zoom, page fitting and text size commands. The rules at the top only compute;
 * the commands below feed them the view's state and store the result. Steps go through SetZoom,
 * which keeps the view's centre in place, while the fit commands write gZoom directly and scroll
 * to the current page. gZoom is relative to fit width, where 1 fits exactly, and not a percentage.
 */
#include "commands/ZoomCommands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "shell/AppState.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupEditing.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

float gTextSize = 14;

int StepZoomTarget(double percent, int direction) {
  if (direction > 0) {
    for (int step : kZoomSteps)
      if (step > percent + 0.5) return step;
    return 0;
  }
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
    if (*it < percent - 0.5) return *it;
  return 0;
}

double FitWholePageZoom(float contentWidth, float contentHeight, float scale, bool twoUp, float aspect,
                        double fitFactor) {
  double available = contentWidth - 56.0 * scale;
  double cap = 940.0 * scale;
  if (twoUp) {
    // Two pages share the width with a 14 px gap: 1000 px available leaves 493 for each.
    available = (available - 14.0 * scale) / 2;
    cap = 620.0 * scale;
  }
  double fitW = std::min(cap, available);
  double heightAsWidth = (contentHeight - 40.0 * scale) * aspect;
  // At scale 1, a 1056 x 840 area and an aspect of 0.75 give a fit width of 940 and a height worth
  // 600, so about 0.64. The lower bound of 1 avoids dividing by zero or less in a tiny window.
  double z = std::min(fitW, heightAsWidth) / std::max(fitW, 1.0);
  if (z > 1) return 1;
  // Dividing by the fit factor turns 25 % into gZoom's unit; a factor of 2 gives 0.125.
  return std::max(z, std::min(0.25 / fitFactor, 1.0));
}

float ScaledContactCell(float cell, float factor) { return std::clamp(cell * factor, 110.0f, 360.0f); }

float ScaledNewTextSize(float size, float factor) { return std::clamp(std::round(size * factor), 6.0f, 72.0f); }

float ScaledMarkTextSize(float size, float factor) { return std::clamp(size * factor, 0.004f, 0.2f); }

namespace {

// Also returns 0 for an empty document, so callers must check for pages before indexing.
int ClampedCurrentPage() {
  int n = static_cast<int>(gDoc.pages.size());
  return n == 0 ? 0 : std::clamp(gCurrentPage, 0, n - 1);
}

// The fit factor of the current page: fit width / its width at 100 %; 1 without pages.
double CurrentFitFactor() {
  if (gDoc.pages.empty()) return 1;
  const PageItem& page = gDoc.pages[ClampedCurrentPage()];
  return ZoomBaseFor(&page, GetPageAspect(page), GetDefaultPageWidth(), gScale);
}

void ResetHorizontalScroll() { gScrollX = gScrollXTarget = 0; }

}  // namespace

POINT GetViewCenter() {
  return POINT{static_cast<LONG>((gContentRect.left + gContentRect.right) / 2),
               static_cast<LONG>((gContentRect.top + gContentRect.bottom) / 2)};
}

void SetZoom(double percent) {
  // Zooming about the centre keeps the document point there in place, horizontally and
  // vertically (measured from the first page's top), and clamps to 25..500 %.
  ZoomAt(percent / std::max(GetZoomPercent(), 0.000001), GetViewCenter());
}

void StepZoom(int direction) {
  int target = StepZoomTarget(GetZoomPercent(), direction);
  if (target > 0) SetZoom(target);
}

void FitWidth() {
  gZoom = 1;
  ResetHorizontalScroll();
  ScrollToPage(ClampedCurrentPage(), true);
  gNeedsRepaint = true;
}

void FitWholePage() {
  if (gDoc.pages.empty()) return;
  const PageItem& page = gDoc.pages[ClampedCurrentPage()];
  gZoom = FitWholePageZoom(gContentRect.right - gContentRect.left, gContentRect.bottom - gContentRect.top, gScale,
                           gTwoUp, GetPageAspect(page), CurrentFitFactor());
  ResetHorizontalScroll();
  ScrollToPage(ClampedCurrentPage(), true);
  gNeedsRepaint = true;
}

void SetTwoPage(bool on) {
  if (gTwoUp == on) return;
  gTwoUp = on;
  // Leaves the contact sheet first, so that the scroll below applies to the reading view.
  if (gViewMode == ViewMode::Sheet) SetViewMode(gModeBeforeSheet);
  gZoom = 1;
  ResetHorizontalScroll();
  ScrollToPage(ClampedCurrentPage(), true);
  gNeedsRepaint = true;
}

void ScaleContactSheet(float factor) {
  float cell = ScaledContactCell(gSheetArea.cellSize, factor);
  // At a limit the clamped size does not change, and no repaint is needed.
  if (cell == gSheetArea.cellSize) return;
  gSheetArea.cellSize = cell;
  gNeedsRepaint = true;
}

void ChangeTextSize(float factor) {
  MarkupObject* mark = gSelectedMark >= 0 ? FindMark(gSelectedMark) : nullptr;
  if (mark && mark->kind == MarkupKind::FreeText) {
    // Saved before the size changes, so that undo brings back the old one.
    PushUndo();
    mark->textSize = ScaledMarkTextSize(mark->textSize, factor);
    // The box is fitted again for the new size, by width only if it is rotated.
    if (mark->rotation != 0 ? FitTextMarkWidth(*mark, mark->text) : FitTextMarkToText(*mark, mark->text))
      TellTextShrunk();
    UpdateEditedFlag();
    gNeedsRepaint = true;
    return;
  }
  // Reached also when the selected mark is not a text box.
  gTextSize = ScaledNewTextSize(gTextSize, factor);
  ShowBusyToast(L"新放的文字：" + std::to_wstring(static_cast<int>(gTextSize)) + L" 点", false);
  gNeedsRepaint = true;
}
