/*
 * Decides by view mode whether a point lies in the thumbnail area: below the top bar, or inside
 * the side panel.
 */
#include <d2d1.h>

#include "view/Panels.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

bool IsInThumbnailPanel(POINT pt) {
  if (gViewMode == ViewModes::Sheet) return pt.y >= GetTopBarHeight();
  if (gViewMode == ViewModes::Thumbnails) {
    const D2D1_RECT_F& r = gSidePanelRect;
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
  }
  return false;
}
