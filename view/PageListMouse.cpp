// The left button outside the reading view: the welcome screen's recent files, the top bars'
// empty space, the outline panel's rows, and the page list (the strip or the contact sheet): selection, moving pages by
// drag, the rubber band and dragging pages out of the window.
#include "view/PageListMouse.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "commands/DocumentCommands.h"
#include "engine/OpenFiles.h"
#include "shell/AppState.h"
#include "shell/UiClock.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/OutlinePanel.h"
#include "view/PageListRules.h"
#include "view/Panels.h"
#include "view/RecentRows.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

POINT gPressPoint{0, 0};
int gPressIndex = -1;
bool gPressWasSelected = false;
std::set<int32_t> gBandBase;
D2D1_RECT_F gBandRect{0, 0, 0, 0};
double gLastRecentOpenMs = -1e9;

namespace {

enum : int { kIdle = 0, kPressed = 1, kDraggingPages = 2, kRubberBand = 3 };

std::vector<int32_t> PageIds() {
  std::vector<int32_t> ids;
  ids.reserve(gDoc.pages.size());
  for (const PageItem& p : gDoc.pages) ids.push_back(p.id);
  return ids;
}

// Where the dragged pages would go with the pointer here: a place in the page list, or none (-1)
// over the top bars, whose titles, buttons and tabs take no pages.
int DropIndexAt(POINT pt, const ThumbLayout& layout) {
  return pt.y < GetTopBarHeight() ? -1 : ThumbInsertIndex(layout, pt);
}

void EndGesture() {
  gPress = kIdle;
  gPageDropIndex = -1;
  if (GetCapture() == gMainWnd) ReleaseCapture();
  gNeedsRepaint = true;
}

bool PressInPageList(UINT message, WPARAM wParam, POINT pt, const ThumbLayout& layout) {
  const bool ctrl = (wParam & MK_CONTROL) != 0, shift = (wParam & MK_SHIFT) != 0;
  int n = ThumbPageAt(layout, pt);
  gPagesFocused = true;
  if (message == WM_LBUTTONDBLCLK && n >= 0 && gViewMode == ViewMode::Sheet) {
    SelectOnlyPage(n);
    SetViewMode(gModeBeforeSheet);
    ScrollToPage(n, true);
    gNeedsRepaint = true;
    return true;
  }
  gPressPoint = pt;
  gPressIndex = n;
  gPress = kPressed;
  SetCapture(gMainWnd);
  if (n >= 0) {
    gPressWasSelected = gSelection.count(gDoc.pages[n].id) != 0;
    PageSelection s{gSelection, gAnchorPageId};
    PressPage(s, PageIds(), n, ctrl, shift);
    gSelection = s.selected;
    gAnchorPageId = s.anchor;
    if (gViewMode != ViewMode::Sheet && !ctrl && !shift) ScrollToPage(n, false);
  } else {
    if (!ctrl && !shift) gSelection.clear();
    gBandBase = gSelection;
  }
  gNeedsRepaint = true;
  return true;
}

void MoveWithButton(POINT pt, const ThumbLayout& layout) {
  const double scroll = gSheetArea.shownScroll;
  if (gPress == kPressed) {
    const float slop = 5 * gScale;
    if (std::abs(pt.x - gPressPoint.x) <= slop && std::abs(pt.y - gPressPoint.y) <= slop) return;
    if (gPressIndex >= 0) {
      if (gBusy) return;  // a running job holds the order: the press stays a press
      gPress = kDraggingPages;
      gPageDropIndex = DropIndexAt(pt, layout);
    } else if (gViewMode == ViewMode::Sheet) {
      gPress = kRubberBand;
      gBandRect = D2D1::RectF(static_cast<float>(gPressPoint.x), static_cast<float>(gPressPoint.y + scroll),
                              static_cast<float>(pt.x), static_cast<float>(pt.y + scroll));
    } else {
      return;
    }
  }
  if (gPress == kDraggingPages) {
    RECT client{};
    GetClientRect(gMainWnd, &client);
    if (PtInRect(&client, pt)) {
      gPageDropIndex = DropIndexAt(pt, layout);
      gNeedsRepaint = true;
    } else {
      EndGesture();
      if (!gBusy) DragPagesOut();
    }
  } else if (gPress == kRubberBand) {
    gBandRect.right = static_cast<float>(pt.x);
    gBandRect.bottom = static_cast<float>(pt.y + scroll);
    // The band and the layout's cells are both in unscrolled coordinates.
    gSelection = BandSelection(gBandBase, PageIds(), layout, gBandRect);
    gNeedsRepaint = true;
  }
}

void Release(WPARAM wParam) {
  if (gPress == kDraggingPages && gPageDropIndex >= 0) {
    // A save that began during the drag holds the order it is writing: the move is dropped.
    if (!gBusy) CommitPageMove(gPageDropIndex);
  } else if (gPress == kPressed && gPressIndex >= 0 && gPressIndex < static_cast<int>(gDoc.pages.size()) &&
             gPressWasSelected && !(wParam & (MK_SHIFT | MK_CONTROL))) {
    SelectOnlyPage(gPressIndex);
  }
  EndGesture();
}

}  // namespace

void CommitPageMove(int dropIndex) {
  std::vector<int32_t> ids = PageIds();
  std::vector<int32_t> order = MoveSelectedPages(ids, gSelection, dropIndex);
  if (order == ids) return;
  std::vector<PageItem> pages;
  pages.reserve(order.size());
  const std::unordered_map<int32_t, size_t> index = PageIndexById();
  for (int32_t id : order) pages.push_back(gDoc.pages[index.at(id)]);
  PushUndo();
  gDoc.pages = std::move(pages);
  UpdateEditedFlag();
  if (gViewMode != ViewMode::Sheet) {
    for (size_t i = 0; i < gDoc.pages.size(); ++i) {
      if (gSelection.count(gDoc.pages[i].id)) {
        ScrollToPage(static_cast<int>(i), false);
        break;
      }
    }
  }
  gNeedsRepaint = true;
}

bool HandleBarsAndListMouse(UINT message, WPARAM wParam, LPARAM lParam, const ThumbLayout& layout) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (gDoc.pages.empty() && !gBusy) {
        int row = RecentRowAt(gRecentRows, static_cast<float>(pt.x), static_cast<float>(pt.y));
        if (row >= 0) {
          double now = GetNowMs();
          if (message == WM_LBUTTONDOWN && now - gLastRecentOpenMs > 3000) {
            gLastRecentOpenMs = now;
            OpenFiles({gRecentRows[row].path}, -1);
          }
          return true;
        }
      }
      if (pt.y < GetTopBarHeight() || gDoc.pages.empty()) {
        gNeedsRepaint = true;
        return true;
      }
      if (IsInOutlinePanel(pt)) {
        std::vector<OutlineRow> rows = BuildOutline();
        int row = OutlineRowAtPoint(pt);
        if (row >= 0 && row < static_cast<int>(rows.size()) && rows[row].pageIndex >= 0)
          GoToPage(rows[row].pageIndex);  // a file row without a page does nothing
        gNeedsRepaint = true;
        return true;
      }
      if (IsInThumbnailPanel(pt)) return PressInPageList(message, wParam, pt, layout);
      return false;
    }
    case WM_MOUSEMOVE:
      if (gPress == kIdle) return false;
      if (wParam & MK_LBUTTON) MoveWithButton(pt, layout);
      return true;
    case WM_LBUTTONUP:
      if (gPress == kIdle) return false;
      Release(wParam);
      return true;
    default: return false;
  }
}
