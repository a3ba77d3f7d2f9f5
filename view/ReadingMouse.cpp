// The mouse in the reading view: a left press commits open in-place edits, then selects, moves or
// resizes a mark, clicks a form widget, follows a link, uses the current tool (text box, note,
// stroke or shape, crop box, highlight box) or starts a text selection (a double click selects a
// word); moving extends the selection, also across pages; the release ends the gesture. The right
// button opens the menu of what lies under it.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "shell/AppState.h"
#include "view/ContextMenu.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/Links.h"
#include "view/MarkupEditing.h"
#include "view/PageCaches.h"
#include "view/PageGeometry.h"
#include "view/Panels.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

const std::vector<TextChar>* CharsOf(int pageIndex) {
  auto it = gPageChars.find(gDoc.pages[static_cast<size_t>(pageIndex)].id);
  return it == gPageChars.end() || it->second.empty() ? nullptr : &it->second;
}

void PagePoint(const PageLayout& layout, int pageIndex, POINT pt, float& fx, float& fy) {
  ScreenToPagePoint(GetPageRect(layout, pageIndex), gDoc.pages[static_cast<size_t>(pageIndex)].rotation,
                    static_cast<float>(pt.x), static_cast<float>(pt.y), fx, fy);
}

bool RightOfMiddle(const TextChar& c, float fx) { return c.box.x0 >= 0 && fx > (c.box.x0 + c.box.x1) / 2; }

void PressText(UINT message, WPARAM wParam, const PageLayout& layout, int p, POINT pt) {
  ClearTextSelection();
  if (p < 0) {
    gNeedsRepaint = true;
    return;
  }
  if (const std::vector<TextChar>* chars = CharsOf(p)) {
    float fx = 0, fy = 0;
    PagePoint(layout, p, pt, fx, fy);
    int c = FindNearestChar(*chars, fx, fy, true);
    if (c >= 0 && message == WM_LBUTTONDBLCLK) {
      int first = c, last = c;
      WordAround(*chars, c, first, last);
      gTextSelAnchor = TextPos{p, first};
      gTextSelFocus = TextPos{p, last + 1};
    } else if (c >= 0) {
      int caret = RightOfMiddle((*chars)[static_cast<size_t>(c)], fx) ? c + 1 : c;
      gTextSelAnchor = gTextSelFocus = TextPos{p, caret};
      gSelectingText = true;
      SetCapture(gMainWnd);
    }
  }
  int32_t id = gDoc.pages[static_cast<size_t>(p)].id;
  if (wParam & MK_CONTROL) {
    if (!gSelection.erase(id)) gSelection.insert(id);
    gAnchorPageId = id;
  } else {
    SelectOnlyPage(p);
  }
  if (gViewMode == ViewMode::Thumbnails) ScrollThumbsToPage(p);
  gNeedsRepaint = true;
}

// A press on a mark with the select, highlight or text tool selects it: a double click opens a
// text box's editor or a note's dialog, a single press prepares moving it (or resizing it by its
// handle). True when a mark took the press.
bool PressOnMark(UINT message, const PageLayout& layout, POINT pt) {
  if (gTool != ToolKind::Select && gTool != ToolKind::Highlight && gTool != ToolKind::Text) return false;
  bool onHandle = false;
  const int32_t id = MarkAtPoint(layout, pt, onHandle);
  const MarkupObject* mark = id >= 0 ? FindMark(id) : nullptr;
  if (!mark) return false;
  gSelectedMark = id;
  ClearTextSelection();
  gNeedsRepaint = true;
  if (message == WM_LBUTTONDBLCLK && !gBusy) {
    if (mark->kind == MarkupKind::FreeText) BeginAnnotEdit(id, false);
    else if (mark->kind == MarkupKind::Note) EditNote(id, false);
    return true;
  }
  if (mark->kind != MarkupKind::Highlight && !gBusy) BeginMarkDrag(id, onHandle, pt);
  return true;
}

// The current tool's press on page p; false when the press goes on to select text.
bool PressWithTool(const PageLayout& layout, int p, POINT pt) {
  switch (gTool) {
    case ToolKind::Text: AddTextMarkAt(p, pt); break;
    case ToolKind::Note: AddNoteAt(layout, p, pt); break;
    case ToolKind::Crop:
      gCropPage = -1;
      BeginBoxGesture(p, pt);
      break;
    case ToolKind::Pen:
    case ToolKind::Arrow:
    case ToolKind::Box:
    case ToolKind::Oval:
    case ToolKind::Redact: BeginStroke(layout, p, pt); break;
    case ToolKind::Highlight:
      if (CharsOf(p)) return false;
      BeginBoxGesture(p, pt);  // a page without text gets a highlight box
      break;
    default: return false;
  }
  gNeedsRepaint = true;
  return true;
}

void Press(UINT message, WPARAM wParam, POINT pt) {
  // The keys go back to the view (the search box keeps its text), so that Ctrl+C, Ctrl+A and the
  // other keys of the view act on the page rather than on the box.
  if (gSearchEdit && GetFocus() == gSearchEdit) SetFocus(gMainWnd);
  if (gNoteEdit) EndAnnotEdit(false);
  gPagesFocused = false;
  if (gFieldEdit) EndFormEdit(false, 0);
  PageLayout layout = ComputePageLayout();
  if (PressOnMark(message, layout, pt)) return;
  gSelectedMark = -1;
  int p = PageAtPoint(layout, pt);
  if (p >= 0 && !gBusy) {
    int widget = WidgetAtPoint(layout, p, pt);
    if (widget >= 0) {
      ClearTextSelection();
      ClickField(p, widget);
      gNeedsRepaint = true;
      return;
    }
    int link = gTool == ToolKind::Select && message == WM_LBUTTONDOWN ? LinkAtPoint(layout, p, pt) : -1;
    if (link >= 0) {
      ClearTextSelection();
      OpenLink(p, link);
      gNeedsRepaint = true;
      return;
    }
    if (PressWithTool(layout, p, pt)) return;
  }
  PressText(message, wParam, layout, p, pt);
}

// The page the dragging pointer is over: the last whose top lies at or above it; in the two-page
// view a right-hand page yields to its left neighbour left of the middle of the gap between them.
int DragPage(const PageLayout& layout, POINT pt) {
  int page = -1;
  for (size_t i = 0; i < layout.tops.size(); ++i)
    if (layout.tops[i] - static_cast<float>(gScrollYShown) <= static_cast<float>(pt.y)) page = static_cast<int>(i);
  if (page > 0 && gTwoUp && (page % 2) == 1 &&
      static_cast<float>(pt.x) < GetPageLeft(layout, page) - layout.gap / 2) {
    --page;
  }
  return page;
}

void Drag(POINT pt) {
  gNeedsRepaint = true;
  pt.y = std::clamp(pt.y, static_cast<LONG>(gContentRect.top) + 1, static_cast<LONG>(gContentRect.bottom) - 1);
  if (!IsInPageView(pt)) return;
  PageLayout layout = ComputePageLayout();
  int page = DragPage(layout, pt);
  if (page < 0) return;
  const std::vector<TextChar>* chars = CharsOf(page);
  if (!chars) return;
  float fx = 0, fy = 0;
  PagePoint(layout, page, pt, fx, fy);
  int c = FindNearestChar(*chars, std::clamp(fx, 0.0f, 1.0f), std::clamp(fy, 0.0f, 1.0f), true);
  if (c < 0) return;
  int at = RightOfMiddle((*chars)[static_cast<size_t>(c)], fx) ? c + 1 : c;
  if (fy > 1) at = static_cast<int>(chars->size());
  if (fy < 0) at = 0;
  gTextSelFocus = TextPos{page, at};
}

}  // namespace

bool HandleReadingMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsInPageView(pt)) return false;
      Press(message, wParam, pt);
      return true;
    case WM_MOUSEMOVE:
      if (!gSelectingText) return false;
      Drag(pt);
      return true;
    case WM_LBUTTONUP:
      if (EndMarkGesture(pt)) return true;
      if (!gSelectingText) return false;
      gSelectingText = false;
      if (GetCapture() == gMainWnd) ReleaseCapture();
      if (gTool == ToolKind::Highlight && HasTextSelection()) HighlightSelection();
      gNeedsRepaint = true;
      return true;
    case WM_RBUTTONUP:
      ShowRightClickMenu(pt);
      return true;
    default: return false;
  }
}
