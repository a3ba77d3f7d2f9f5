// The view's message handler: the order in which input reaches the overlays inside the view, the
// cursor, the keyboard (through the key map), typed page numbers, the notifications of the view's
// EDIT controls, the search debounce timer, the wheel, hover and loss of capture.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "shell/FrameComposition.h"
#include "shell/Overlay.h"
#include "shell/TabGroups.h"
#include "shell/TabStrip.h"
#include "shell/UiClock.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/FrameWake.h"
#include "view/KeyMap.h"
#include "view/Links.h"
#include "view/MarkupEditing.h"
#include "view/PageCaches.h"
#include "view/PageGeometry.h"
#include "view/Panels.h"
#include "view/RecentRows.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewInput.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

// Turns window messages into changes of the view's shared state. ViewHandle first lays out the
// areas again, offers mouse and other input to the overlays in a fixed order, and only then sorts
// the message by kind. Keys and the wheel take the same three steps: the state is gathered into a
// context, a decision is made from that context, and a separate step carries it out. Scrolling
// handlers move scroll targets and set gNeedsRepaint; painting happens elsewhere.
constexpr UINT kNoteEditBlur = WM_APP + 30;
constexpr UINT kFieldEditBlur = WM_APP + 31;
constexpr int kNoteEditId = 904;
constexpr int kFieldEditId = 905;
constexpr int kSearchEditId = 902;

// The macros read each half as a signed number. Client coordinates turn negative left of or above
// the window, for example while the mouse is captured, and LOWORD would make -5 into 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// GetKeyState sets the high bit of its SHORT for a key that is down, which makes the value
// negative. It reflects the keyboard as of the message being handled, not the present instant.
bool Pressed(int vk) { return GetKeyState(vk) < 0; }

// A dialog that is already closing no longer blocks, so the page cursors come back while it is
// still fading.
bool OverlayBlocks() { return gMenu.open || (gDialogs.open && !gDialogs.closing); }

// gCurrentPage can lie past the end after pages are removed: 7 with five pages gives 4. An empty
// document also gives 0, so the result is an index only when there are pages.
int ClampedCurrent() {
  int n = static_cast<int>(gDoc.pages.size());
  return n == 0 ? 0 : std::clamp(gCurrentPage, 0, n - 1);
}

// Decides the cursor from the most specific thing under the pointer: drawing tool, running text
// selection, form field, link, then text. Outside the client area it declines, so that the borders
// keep their resize cursors.
bool HandleCursor(LPARAM lParam, LRESULT* result) {
  if (LOWORD(lParam) != HTCLIENT) return false;
  // The lParam of WM_SETCURSOR holds a hit-test code and a message number, not a position, so the
  // pointer has to be asked for.
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(gMainWnd, &pt);
  LPCWSTR cursor = IDC_ARROW;
  bool free = !OverlayBlocks();
  PageLayout layout = ComputePageLayout();
  // With an overlay in the way, or the pointer outside the reading view, page is -1 and the arrow
  // stays unless text is being selected.
  int page = (free && IsInPageView(pt)) ? PageAtPoint(layout, pt) : -1;
  int tool = static_cast<int>(gTool);
  // The range compares the numeric values of ToolKind, so reordering or inserting tools there
  // changes which of them show the cross.
  if (!gSelectingText && page >= 0 && tool >= 3 && tool <= 9) {
    cursor = IDC_CROSS;
  } else if (gSelectingText) {
    cursor = IDC_IBEAM;
  } else if (page >= 0) {
    const PageItem& p = gDoc.pages[page];
    int widget = WidgetAtPoint(layout, page, pt);
    const std::vector<FormField>* widgets = GetPageWidgets(p.id);
    // The index and the list come from separate calls and the list may be null, so both are
    // checked before the field is read.
    if (widget >= 0 && widgets && static_cast<size_t>(widget) < widgets->size()) {
      cursor = (*widgets)[widget].kind == FormFieldKind::Text ? IDC_IBEAM : IDC_HAND;
    } else if (gTool == ToolKind::Select && LinkAtPoint(layout, page, pt) >= 0) {
      cursor = IDC_HAND;
    } else {
      // Without an entry for the page in gPageChars the arrow simply stays; nothing is requested
      // from here.
      auto chars = gPageChars.find(p.id);
      if (chars != gPageChars.end()) {
        float u = 0, v = 0;
        ScreenToPagePoint(GetPageRect(layout, page), p.rotation, static_cast<float>(pt.x),
                          static_cast<float>(pt.y), u, v);
        if (FindNearestChar(chars->second, u, v, false) >= 0) cursor = IDC_IBEAM;
      }
    }
  }
  // A result of 1 tells Windows that the cursor is settled; otherwise default processing would put
  // the window class's cursor back.
  SetCursor(LoadCursorW(nullptr, cursor));
  *result = 1;
  return true;
}

KeyContext ReadKeyContext() {
  KeyContext k;
  k.ctrl = Pressed(VK_CONTROL);
  k.shift = Pressed(VK_SHIFT);
  k.alt = Pressed(VK_MENU);
  k.viewMode = gViewMode;
  k.pageCount = static_cast<int>(gDoc.pages.size());
  k.currentPage = gCurrentPage;
  k.pagesFocused = gPagesFocused;
  // gFieldFocusPage is a page id, not an index. If that page has left the document the focus is
  // dropped here, before a key can be decided for a field that no longer exists.
  if (gFieldFocusPage >= 0 && FindPageIndex(gFieldFocusPage) < 0) gFieldFocusPage = -1;
  k.fieldFocus = gFieldFocusPage >= 0;
  if (k.fieldFocus) {
    const std::vector<FormField>* widgets = GetPageWidgets(gFieldFocusPage);
    const size_t w = static_cast<size_t>(gFieldFocusWidget);
    // Only a combo box with at least one option counts as a choice, so stepping through an empty
    // list is not offered to the key map.
    k.fieldIsChoice = widgets && gFieldFocusWidget >= 0 && w < widgets->size() &&
                      (*widgets)[w].kind == FormFieldKind::ComboBox && !(*widgets)[w].options.empty();
  }
  if (k.pageCount > 0) {
    const std::vector<FormField>* widgets = GetPageWidgets(gDoc.pages[ClampedCurrent()].id);
    k.currentPageHasWidgets = widgets && !widgets->empty();
  }
  k.cropBox = gCropPage >= 0;
  k.gotoActive = gGotoActive;
  k.gotoDigits = gGotoDigits;
  k.popupOpen = gPopup != 0;
  k.markSelected = gSelectedMark >= 0;
  k.toolNotSelect = gTool != ToolKind::Select;
  k.textSelection = HasTextSelection();
  k.searchText = !gSearchText.empty();
  k.fullScreen = gFullScreen;
  k.sheetColumns = ComputeThumbLayout(gSheetArea).columns;
  k.contentHeight = gContentRect.bottom - gContentRect.top;
  k.sheetHeight = gSheetArea.bottom - gSheetArea.top;
  k.scale = gScale;
  return k;
}

// Moves only the target; the shown position is left alone here. Clearing gPendingPage gives up the
// page that an earlier ScrollToPage recorded, since the user has now scrolled elsewhere.
void ScrollViewBy(double amount) {
  gScrollTarget += amount;
  gPendingPage = -1;
  gLastScrollMs = GetNowMs();
}

void SetToolSelect() { gTool = ToolKind::Select; }

}  // namespace

// Which fields of the decision matter depends on the action: step carries a direction, index a
// page or mode, amount a distance or factor. Conditions such as whether there are pages are
// expected to be settled by the decision, since several cases act without checking again.
void CarryOutKey(const KeyDecision& d) {
  switch (d.action) {
    case KeyAction::Unhandled:
    case KeyAction::Nothing: break;
    case KeyAction::FieldNext: {
      // Page and widget are read before the focus is cleared, because the move starts from them.
      // If the page is gone, the focus just ends.
      int page = FindPageIndex(gFieldFocusPage);
      int widget = gFieldFocusWidget;
      gFieldFocusPage = -1;
      if (page >= 0) MoveToNextWidget(page, widget, d.step);
      break;
    }
    case KeyAction::FieldClick: ClickField(FindPageIndex(gFieldFocusPage), gFieldFocusWidget); break;
    case KeyAction::FieldChoice: StepFieldChoice(FindPageIndex(gFieldFocusPage), gFieldFocusWidget, d.step); break;
    case KeyAction::FieldClearFocus: gFieldFocusPage = -1; break;
    case KeyAction::EnterForm: {
      int page = ClampedCurrent();
      const std::vector<FormField>* widgets = GetPageWidgets(gDoc.pages[page].id);
      int count = widgets ? static_cast<int>(widgets->size()) : 0;
      // Starts one place outside the list so that a single step lands on an end: with four
      // widgets, -1 going forward reaches 0 and 4 going back reaches 3.
      MoveToNextWidget(page, d.step > 0 ? -1 : count, d.step);
      break;
    }
    case KeyAction::CropApply: CropCommand(); break;
    case KeyAction::CropCancel:
      gCropPage = -1;
      SetToolSelect();
      break;
    case KeyAction::GotoBackspace:
      if (!gGotoDigits.empty()) gGotoDigits.pop_back();
      break;
    case KeyAction::GotoClose:
      gGotoActive = false;
      // A negative index closes the page-number typing without going anywhere.
      if (d.index >= 0) GoToPage(d.index);
      break;
    case KeyAction::Open: OpenCommand(); break;
    case KeyAction::SaveAs: SaveDocumentAs(); break;
    case KeyAction::Save: SaveDocument(); break;
    case KeyAction::ToggleMarkupBar: RunCmd(Cmd::MarkupBar, D2D1::RectF(0, 0, 0, 0)); break;
    case KeyAction::SelectPageTextOrAll:
      // Selecting the page's text has priority; only when that reports false are all pages
      // selected instead.
      if (!SelectPageText()) SelectAllPages();
      break;
    case KeyAction::SelectAllPages: SelectAllPages(); break;
    case KeyAction::Rotate: RotatePages(d.step); break;
    case KeyAction::Undo: UndoRedo(false); break;
    case KeyAction::Redo: UndoRedo(true); break;
    case KeyAction::SetMode: SetViewMode(static_cast<ViewMode>(d.index)); break;
    case KeyAction::Print: PrintDocument(); break;
    case KeyAction::Crop: CropCommand(); break;
    case KeyAction::DocInfo: CmdDocInfo(); break;
    case KeyAction::AddBookmark: CmdAddBookmark(); break;
    case KeyAction::SwitchTab: SwitchTabBy(d.step); break;
    case KeyAction::CopySelection: CopySelection(); break;
    case KeyAction::CopyPagesAsFile: CopyPagesAsFile(); break;
    case KeyAction::Paste: PasteFilesFromClipboard(); break;
    case KeyAction::OpenSearch: OpenSearchBox(); break;
    case KeyAction::GoToPageDialog: CmdGoToPage(); break;
    case KeyAction::SearchHit: GoToSearchHit(d.step); break;
    // Posted rather than sent, so closing starts after this key has been fully handled and not in
    // the middle of it.
    case KeyAction::CloseWindow: PostMessageW(gMainWnd, WM_CLOSE, 0, 0); break;
    case KeyAction::FitWidth: FitWidth(); break;
    case KeyAction::ScaleSheet: ScaleContactSheet(static_cast<float>(d.amount)); break;
    case KeyAction::StepZoom: StepZoom(d.step); break;
    case KeyAction::DeleteMark: DeleteSelectedMark(); break;
    case KeyAction::DeletePages: DeletePages(); break;
    case KeyAction::ClosePopup: gPopup = 0; break;
    case KeyAction::DeselectMark: gSelectedMark = -1; break;
    case KeyAction::SelectTool: SetToolSelect(); break;
    case KeyAction::ClearTextSelection: ClearTextSelection(); break;
    case KeyAction::CloseSearch: CloseSearchBox(); break;
    case KeyAction::ToggleFullScreen: ToggleFullScreen(); break;
    case KeyAction::ClearPageSelection: gSelection.clear(); break;
    case KeyAction::ScrollSheet:
      gSheetArea.targetScroll += d.amount;
      gLastThumbScrollMs = GetNowMs();
      break;
    case KeyAction::MoveSheet: MoveSheetSelection(d.step, d.extend); break;
    case KeyAction::ScrollView: ScrollViewBy(d.amount); break;
    case KeyAction::GoToPage: GoToPage(d.index); break;
  }
  if (d.repaint) gNeedsRepaint = true;
}

void SetHoverButton(int index) {
  // Returning early for the same button keeps its start time, so small movements within one button
  // do not restart the wait for the tooltip.
  if (index == gHoverCmd) return;
  gHoverCmd = index;
  gHoverStartMs = GetNowMs();
  gTooltipFade = 0;
  gNeedsRepaint = true;
}

namespace {

// The low word of wParam is the control's id and the high word its notification code. False passes
// on whatever is not from the view's own fields.
bool HandleCommand(WPARAM wParam) {
  int id = LOWORD(wParam);
  int code = HIWORD(wParam);
  if (id == kNoteEditId && code == EN_CHANGE && gNoteEdit) {
    RefitEditedTextMark();
    gNeedsRepaint = true;
    return true;
  }
  // An EDIT control sends EN_MAXTEXT when it cuts an insertion at its limit. The toast tells the
  // user that the excess was left out, which would otherwise go unnoticed.
  if (code == EN_MAXTEXT && (id == kNoteEditId || id == kFieldEditId || id == IDC_DIALOG_EDIT || id == kSearchEditId)) {
    ShowBusyToast(L"文字太长，超出的部分没有放进来", false);
    return true;
  }
  if (id == kSearchEditId && code == EN_CHANGE) {
    // Setting a timer whose id is already running restarts it, so the search waits until 250 ms
    // after the last change. Three letters typed 100 ms apart cause one search, not three.
    SetTimer(gMainWnd, TIMER_SEARCH_DEBOUNCE, 250, nullptr);
    return true;
  }
  return false;
}

bool HandleTimer(WPARAM wParam) {
  // The frame's wake timer is offered each WM_TIMER first; the rest of this method knows only the
  // search timer.
  if (HandleFrameWakeTimer(wParam)) return true;
  if (wParam != TIMER_SEARCH_DEBOUNCE) return false;
  // A window timer keeps firing until it is killed, and the debounce must fire only once per pause
  // in typing.
  KillTimer(gMainWnd, TIMER_SEARCH_DEBOUNCE);
  if (gSearchEdit) {
    int len = GetWindowTextLengthW(gSearchEdit);
    // GetWindowTextW also writes a terminating null, so the buffer is one longer than the text and
    // is trimmed afterwards: "abc" needs four characters and ends up as three.
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    GetWindowTextW(gSearchEdit, text.data(), len + 1);
    text.resize(static_cast<size_t>(len));
    // Typing a letter and removing it within the delay leaves the text as it was, and the running
    // search is then not started anew.
    if (text != gSearchText) StartSearch(text);
  }
  return true;
}

}  // namespace

// Works from the context alone and touches no view state. Ctrl wins over the place of the pointer;
// after that the outline comes before the page list and the list before the reading view.
WheelDecision DecideWheel(const WheelContext& w) {
  WheelDecision d;
  // Kept as a fraction, because fine wheels and touchpads send less than 120 at a time: 60 is half
  // a step.
  double steps = w.delta / 120.0;
  if (w.ctrl) {
    if (w.sheet) {
      d.action = WheelAction::ScaleSheet;
      d.factor = std::pow(1.12, steps);
    } else {
      d.action = WheelAction::Zoom;
      // A power makes the steps reversible: +120 gives 1.1 and -120 gives 1/1.1, so a notch
      // forward and one back return to the same zoom. Two half steps also equal one whole step.
      d.factor = std::pow(1.1, steps);
    }
    return d;
  }
  if (w.overOutline) {
    d.action = WheelAction::ScrollOutline;
    d.amount = -90.0 * w.scale * steps;
  } else if (w.overPageList) {
    d.action = WheelAction::ScrollPageList;
    d.amount = -90.0 * w.scale * steps;
  } else if (w.inPageView && w.shift) {
    d.action = WheelAction::ScrollViewX;
    d.amount = -90.0 * w.scale * steps;
  } else if (w.inPageView) {
    d.action = WheelAction::ScrollViewY;
    // Turning the wheel away from the user gives a positive delta and must lower the scroll
    // position, hence the minus. At scale 1.5 a delta of -240 is -2 steps and adds 300 pixels.
    d.amount = -100.0 * w.scale * steps;
  } else {
    d.action = WheelAction::RepaintOnly;
  }
  return d;
}

namespace {

void HandleWheel(WPARAM wParam, LPARAM lParam) {
  POINT pt = PointOf(lParam);
  // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, so they are
  // converted before any hit test.
  ScreenToClient(gMainWnd, &pt);
  WheelContext w;
  w.delta = GET_WHEEL_DELTA_WPARAM(wParam);
  WORD keys = GET_KEYSTATE_WPARAM(wParam);
  w.ctrl = (keys & MK_CONTROL) != 0;
  w.shift = (keys & MK_SHIFT) != 0;
  w.sheet = gViewMode == ViewMode::Sheet;
  w.overOutline = IsInOutlinePanel(pt);
  w.overPageList = IsInThumbnailPanel(pt);
  w.inPageView = IsInPageView(pt);
  w.scale = gScale;
  WheelDecision d = DecideWheel(w);
  switch (d.action) {
    case WheelAction::ScaleSheet: ScaleContactSheet(static_cast<float>(d.factor)); break;
    case WheelAction::Zoom: {
      POINT anchor = pt;
      // When the pointer is outside the reading view there is no page point to hold still, so the
      // zoom is centred on the content area instead: edges at 200 and 1000 give x = 600.
      if (!w.inPageView) {
        anchor.x = static_cast<LONG>((gContentRect.left + gContentRect.right) / 2);
        anchor.y = static_cast<LONG>((gContentRect.top + gContentRect.bottom) / 2);
      }
      ZoomAt(d.factor, anchor);
      break;
    }
    case WheelAction::ScrollOutline:
      ScrollOutlineBy(d.amount);
      gNeedsRepaint = true;
      break;
    case WheelAction::ScrollPageList: {
      ThumbArea& area = *gThumbArea;
      // Clamping the target here keeps wheel turns at the end of the list from piling up, which
      // would have to be undone before it moved back.
      double max = MaxThumbScrollFor(ComputeThumbLayout(area), area, gScale);
      area.targetScroll = std::clamp(area.targetScroll + d.amount, 0.0, max);
      gLastThumbScrollMs = GetNowMs();
      gNeedsRepaint = true;
      break;
    }
    case WheelAction::ScrollViewX:
      gScrollXTarget += d.amount;
      gPendingPage = -1;
      gLastScrollMs = GetNowMs();
      gNeedsRepaint = true;
      break;
    case WheelAction::ScrollViewY:
      ScrollViewBy(d.amount);
      gNeedsRepaint = true;
      break;
    case WheelAction::RepaintOnly: gNeedsRepaint = true; break;
  }
}

// A window that appears or moves under a still pointer is sent a move too; only a pointer that
// really moved on the screen since the window's last move starts a hover (and with it a tooltip).
bool PointerMovedOnScreen(POINT client) {
  static bool known = false;
  static POINT last{0, 0};
  POINT now = client;
  if (gMainWnd) ClientToScreen(gMainWnd, &now);
  // Compared in screen coordinates: a window moving under a still pointer changes the client
  // position but not this one. The first call has nothing to compare with and reports no move.
  const bool moved = known && (now.x != last.x || now.y != last.y);
  known = true;
  last = now;
  return moved;
}

// Offers the move from the most specific use to the most general. A running mark gesture may take
// it outright, and then no hover is updated.
void HandleMouseMove(UINT message, WPARAM wParam, LPARAM lParam, const ThumbLayout& thumbs) {
  POINT pt = PointOf(lParam);
  gMousePos = pt;
  if (gDoc.pages.empty()) {
    // The welcome screen shows which recent file is under the pointer; only a change of row is
    // worth a frame.
    int row = RecentRowAt(gRecentRows, static_cast<float>(pt.x), static_cast<float>(pt.y));
    if (row != gHoverRecentRow) {
      gHoverRecentRow = row;
      gNeedsRepaint = true;
    }
  }
  if (gMarkGesture != MarkGesture::NoGesture && HandleMarkGestureMove(pt)) return;
  if (gViewMode == ViewMode::Toc) {
    int row = OutlineRowAtPoint(pt);
    if (row != gHoverOutlineRow) {
      gHoverOutlineRow = row;
      gNeedsRepaint = true;
    }
  }
  // Asked even while a button is held, so that the remembered position stays current. Asked only
  // inside the branch below, the first move after a drag would be compared with the place where
  // the drag began.
  const bool moved = PointerMovedOnScreen(pt);
  if (gPress == 0) {
    int title = HitTestMenuBar(pt);
    if (title != gHoverBarTitle) {
      gHoverBarTitle = title;
      gNeedsRepaint = true;
    }
    if (moved) SetHoverButton(HitTestToolbar(pt));
    // A leave request is used up once WM_MOUSELEAVE has been sent, so it is renewed on moves.
    // Without it a button would stay highlighted after the pointer left the window.
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, gMainWnd, 0};
    TrackMouseEvent(&track);
  }
  if (!HandleBarsAndListMouse(message, wParam, lParam, thumbs)) HandleReadingMouse(message, wParam, lParam);
}

}  // namespace

bool ViewHandle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  RECT rc{0, 0, 0, 0};
  if (gMainWnd) GetClientRect(gMainWnd, &rc);
  // Hit tests below rely on these rectangles, and a message can arrive after a resize but before
  // the next frame. It also sets gThumbArea, which the following line dereferences.
  LayoutViewAreas(rc.right - rc.left, rc.bottom - rc.top);
  ThumbLayout thumbs = ComputeThumbLayout(*gThumbArea);

  // The order is the stacking order for input: signature pad, identity card handling, tab strip,
  // popups, then the view itself. Whichever returns true ends the message. Only the cursor case
  // writes *result; the others leave it as the caller set it.
  if (SignaturePadHandle(message, wParam, lParam)) return true;
  if (HandleIdCardMouse(message, wParam, lParam)) return true;
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_MOUSELEAVE) {
    POINT pt = PointOf(lParam);
    if (HandleTabStripMouse(message, pt.x, pt.y)) return true;
  }
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
      message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) {
    // Windows replaces the second of two quick presses with a double-click message. Passing it as
    // a plain press keeps fast clicking in a popup from losing every other click.
    if (PopHandle(message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : message, PointOf(lParam))) return true;
  }

  switch (message) {
    case WM_SETCURSOR: return HandleCursor(lParam, result);
    case WM_KEYDOWN: {
      KeyDecision d = DecideKey(static_cast<unsigned>(wParam), ReadKeyContext());
      // An unhandled key returns false so that the caller can process it further, whereas
      // KeyAction::Nothing counts as handled.
      if (d.action == KeyAction::Unhandled) return false;
      CarryOutKey(d);
      return true;
    }
    case WM_CHAR:
      if (!TypeGotoChar(gGotoActive, gGotoDigits, static_cast<wchar_t>(wParam))) return false;
      gNeedsRepaint = true;
      return true;
    case WM_COMMAND: return HandleCommand(wParam);
    case WM_TIMER: return HandleTimer(wParam);
    case WM_MOUSEMOVE:
      HandleMouseMove(message, wParam, lParam, thumbs);
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The top band takes presses first. One it does not take goes on to the lists and then the
      // page, with the double-click message still distinguishable.
      if (HandleBarPress(PointOf(lParam))) return true;
      [[fallthrough]];
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (HandleBarsAndListMouse(message, wParam, lParam, thumbs)) return true;
      return HandleReadingMouse(message, wParam, lParam);
    case WM_MOUSEWHEEL:
      HandleWheel(wParam, lParam);
      return true;
    case WM_MOUSEHWHEEL:
      // A positive horizontal delta means a tilt to the right, so it is added without the minus of
      // the vertical wheel: one notch of 120 at scale 1 moves 90 pixels.
      gScrollXTarget += 90.0 * gScale * GET_WHEEL_DELTA_WPARAM(wParam) / 120.0;
      gLastScrollMs = GetNowMs();
      gNeedsRepaint = true;
      return true;
    case WM_MOUSELEAVE:
      SetHoverButton(-1);  // a frame when the hover changed
      if (gHoverBarTitle != -1) {
        gHoverBarTitle = -1;
        gNeedsRepaint = true;
      }
      return true;
    case WM_CAPTURECHANGED:
      // lParam names the window that gains the capture. When it is another one, or none, the
      // button release may never arrive here, so selection, mark gesture, press and drop position
      // are ended now.
      if (reinterpret_cast<HWND>(lParam) != gMainWnd) {
        gSelectingText = false;
        AbandonMarkGesture();
        if (gPress != 0) {
          gPress = 0;
          gPageDropIndex = -1;
          gNeedsRepaint = true;
        }
      }
      return false;
    case kNoteEditBlur:
      // The focus is checked again on arrival, since it may have returned to the field in the
      // meantime; editing then goes on. The form field below follows the same rule.
      if (gNoteEdit && GetFocus() != gNoteEdit) EndAnnotEdit(false);
      return true;
    case kFieldEditBlur:
      if (gFieldEdit && GetFocus() != gFieldEdit) EndFormEdit(false, 0);
      return true;
    default: return false;
  }
}

bool DocumentHasPages() { return !gDoc.pages.empty(); }

bool IsDocumentEdited() { return gDoc.edited; }
