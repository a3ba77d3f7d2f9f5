/*
 * Lays out the view and paints it back to front inside the caller's drawing pass, so later calls
 * cover earlier ones. The time step is handed down to the parts that animate, and their wishes for
 * another frame are gathered in one flag. The toolbar's hover state is first copied from globals
 * into a plain record, so its stepping depends on its arguments alone. Glows and tooltip fade
 * persist in globals and are stepped before the toolbar is painted.
 */
#include "shell/FrameComposition.h"

#include <algorithm>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/TabStrip.h"
#include "shell/UiClock.h"
#include "view/MarkLayers.h"
#include "view/View.h"
#include "view/ViewLayout.h"

double gLastPaintWidth = 0;
double gToolbarGlow[kCmdCount] = {};
double gTooltipFade = 0;

namespace {

// Turns the hovered button's index into its command. An index outside the present button list
// leaves hoveredCmd at -1, which fades all glows and the tooltip out.
ToolbarHoverState ReadToolbarHover() {
  ToolbarHoverState s;
  if (gHoverCmd >= 0 && gHoverCmd < static_cast<int>(gToolButtons.size())) {
    s.hoveredCmd = static_cast<int>(gToolButtons[gHoverCmd].cmd);
    s.hasTooltip = GetCmdTooltip(gToolButtons[gHoverCmd].cmd) != nullptr;
  }
  s.hoverStartMs = gHoverStartMs;
  s.pressIdle = gPress == 0;
  return s;
}

}  // namespace

bool StepToolbarHover(double glows[kCmdCount], double& tooltipFade, const ToolbarHoverState& hover, double nowMs,
                      double dtMs) {
  bool more = false;
  // All commands are stepped, not just the hovered one, so the button just left fades while the
  // new one lights up. With 15 ms between frames the step is 0.1, about ten frames for a full
  // glow.
  for (int c = 0; c < kCmdCount; ++c)
    if (StepToward(glows[c], hover.hoveredCmd == c ? 1.0 : 0.0, dtMs / 150)) more = true;
  bool hovered = hover.hoveredCmd >= 0;
  // The delay must be exceeded: a hover begun at 1000 ms shows nothing at 1600 and starts the fade
  // after that.
  bool show = hovered && hover.hasTooltip && nowMs - hover.hoverStartMs > 600 && hover.pressIdle;
  if (StepToward(tooltipFade, show ? 1.0 : 0.0, dtMs / 150)) more = true;
  // While the tooltip waits for its delay, keep frames coming so the delay is checked again.
  if (hovered && hover.hasTooltip && tooltipFade < 1) more = true;
  return more;
}

void PaintFrame(double w, double h, double dtMs, bool* more) {
  const PagesSteadyScope steady;  // painting changes no page
  LayoutViewAreas(w, h);
  // A changed client width snaps just as an explicit request does. The request is cleared below,
  // so the local copy carries it to both the page view and the thumbnail panel.
  bool snap = gSnapScroll || w != gLastPaintWidth;
  gLastPaintWidth = w;
  gSnapScroll = false;
  LayoutToolbar(w, h);

  if (!DocumentHasPages()) {
    PaintWelcome(w, h);
    RequestThumbnails(0, 0);
  } else {
    if (gViewMode != ViewMode::Sheet) PaintPageView(dtMs, snap, more);
    if (gViewMode == ViewMode::Toc) PaintOutlinePanel(dtMs, more);
    if (gViewMode == ViewMode::Thumbnails && gD2DContext && gBrush) {
      const D2D1_RECT_F& r = gSidePanelRect;
      gBrush->SetColor(D2D1::ColorF(0.145f, 0.145f, 0.155f, 1));
      gD2DContext->FillRectangle(r, gBrush);
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.07f));
      gD2DContext->FillRectangle(D2D1::RectF(r.right - std::max(gScale, 1.0f), r.top, r.right, r.bottom), gBrush);
    }
    if ((gViewMode == ViewMode::Thumbnails || gViewMode == ViewMode::Sheet) && gThumbArea)
      PaintThumbnailPanel(*gThumbArea, dtMs, snap, more);
    if (MarkLayersWantAnotherFrame()) *more = true;
  }
  OpenLaterWorkGate();

  PaintStatusLine(w);
  PaintTabStrip(kToolbarRowHeight * gScale + kMenuBarHeight * gScale, w);
  if (StepToolbarHover(gToolbarGlow, gTooltipFade, ReadToolbarHover(), GetNowMs(), dtMs)) *more = true;
  PaintToolbar();
  bool animating = false;
  PaintToolPopup(dtMs, animating);
  PaintSignaturePad(w, h, dtMs, animating);
  if (animating) *more = true;
  PaintIdCardDialog(w, h, dtMs, more);
}
