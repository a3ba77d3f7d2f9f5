// Search: starting a search on the worker, the flat hit list, moving between hits, and the search
// box (an EDIT child over the toolbar's search button).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "commands/Commands.h"
#include "engine/DocumentNames.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/ControlPicture.h"
#include "shell/Translate.h"
#include "shell/UiClock.h"
#include "view/Document.h"
#include "view/KeyMap.h"
#include "view/PageGeometry.h"
#include "view/TextSelection.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

constexpr int kSearchEditId = 902;  // IDC_SEARCH_EDIT

WNDPROC gSearchEditPrevProc = nullptr;
HFONT gSearchEditFont = nullptr;
HBRUSH gSearchEditBrush = nullptr;
constexpr COLORREF kSearchEditText = RGB(245, 245, 247);
constexpr COLORREF kSearchEditBack = RGB(58, 58, 61);  // the toolbar's search box
constexpr UINT kPlaceSearchBox = WM_APP + 1;  // posted to the box: move to where the toolbar wants it

// Where the box was last asked to be. The box is moved only when this changes, never by
// comparing with where the system says it is, so that no frame asks again and again.
struct SearchBoxSpot {
  bool shown = true;
  RECT rect{0, 0, 0, 0};
  bool operator==(const SearchBoxSpot& o) const {
    return shown == o.shown && EqualRect(&rect, &o.rect) != FALSE;
  }
};
SearchBoxSpot gSearchBoxSpot;
bool gSearchPlacePosted = false;  // the box was asked to move itself
bool gSearchFocusTaken = false;   // hiding the box took the keys from it

// Moves, shows or hides the box outside any frame: moving a child window from inside the
// painting of a frame stalled the window for good (seen under Wine).
void MoveSearchBoxNow() {
  if (!gSearchEdit) return;
  const SearchBoxSpot& to = gSearchBoxSpot;
  if (!to.shown && GetFocus() == gSearchEdit) {
    gSearchFocusTaken = true;
    if (gMainWnd) SetFocus(gMainWnd);  // keys typed under an overlay do not reach the box
  }
  if (!to.shown) ShowWindow(gSearchEdit, SW_HIDE);
  SetWindowPos(gSearchEdit, nullptr, to.rect.left, to.rect.top, to.rect.right - to.rect.left,
               to.rect.bottom - to.rect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
  if (to.shown) ShowWindow(gSearchEdit, SW_SHOWNOACTIVATE);
  InvalidateRect(gSearchEdit, nullptr, TRUE);
  if (to.shown && gSearchFocusTaken) {
    gSearchFocusTaken = false;
    if (gMainWnd && GetFocus() == gMainWnd) SetFocus(gSearchEdit);
  }
  gNeedsRepaint = true;
}

std::wstring SearchBoxText() {
  int len = GetWindowTextLengthW(gSearchEdit);
  std::wstring text(static_cast<size_t>(std::max(len, 0)) + 1, L'\0');
  int got = GetWindowTextW(gSearchEdit, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// Removes the box and gives the focus back to the window; the search ends.
void DestroySearchBox() {
  if (gSearchEdit) {
    HWND edit = gSearchEdit;
    gSearchEdit = nullptr;
    DestroyWindow(edit);
    if (gMainWnd) SetFocus(gMainWnd);
  }
  if (gMainWnd) KillTimer(gMainWnd, TIMER_SEARCH_DEBOUNCE);
  StartSearch(L"");
}

bool ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

LRESULT CALLBACK SearchBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = gSearchEditPrevProc;
  if (message == kPlaceSearchBox) {
    gSearchPlacePosted = false;
    MoveSearchBoxNow();
    return 0;
  }
  if (message == WM_KEYDOWN) {
    const SearchBoxKey key =
        DecideSearchBoxKey(static_cast<unsigned>(wParam), GetKeyState(VK_CONTROL) < 0, ShiftHeld());
    switch (key.action) {
      case SearchBoxKeyAction::SearchOrStep: {
        if (gMainWnd) KillTimer(gMainWnd, TIMER_SEARCH_DEBOUNCE);
        std::wstring text = SearchBoxText();
        if (text != gSearchText) StartSearch(text);
        else GoToSearchHit(key.step);
        return 0;
      }
      case SearchBoxKeyAction::Step: GoToSearchHit(key.step); return 0;
      case SearchBoxKeyAction::Close: DestroySearchBox(); return 0;
      case SearchBoxKeyAction::Own: break;
    }
  }
  if (message == WM_CHAR && (wParam == L'\r' || wParam == 0x1B)) return 0;
  return CallEditControl(previous, hwnd, message, wParam, lParam);
}

}  // namespace

std::vector<std::pair<int, int>> ListSearchHits() {
  std::vector<int32_t> ids;
  ids.reserve(gDoc.pages.size());
  for (const PageItem& page : gDoc.pages) ids.push_back(page.id);
  return FlattenSearchHits(ids, gSearchHits);
}

void StartSearch(const std::wstring& text) {
  gSearchHits.clear();
  gSearchHitIndex = -1;
  gSearchJumped = false;
  gSearchText = text;
  ++gUiSearchGen;
  gSearchStartMs = GetNowMs();
  gSearchFirstHitMs = gSearchDoneMs = -1;
  if (text.empty()) {
    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      gWorkerQueues.searchQueue.clear();
      gWorkerQueues.searchGen = -1;
    }
    gSearchDone = true;
    gSearchDoneMs = gSearchStartMs;
    gNeedsRepaint = true;
    return;
  }
  gSearchDone = false;
  // From the page being read on, so that the first hit to move to comes soon in a long document;
  // the hit list stays in page order whatever order the hits arrive in.
  std::deque<PageRef> pages;
  for (int i : SearchPageOrder(static_cast<int>(gDoc.pages.size()), gCurrentPage)) {
    const PageItem& page = gDoc.pages[static_cast<size_t>(i)];
    const Source* src = FindSource(page.sourceId);
    if (src && !src->blank) pages.push_back(PageRef{page.id, page.sourceId, page.pageIndex});
  }
  if (pages.empty()) {
    gSearchDone = true;
    gSearchDoneMs = gSearchStartMs;
  }
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.searchGen = gUiSearchGen;
    gWorkerQueues.searchQuery = text;
    gWorkerQueues.searchQueue = std::move(pages);
  }
  gWorkerCond.notify_all();
  gNeedsRepaint = true;
}

void GoToSearchHit(int direction) {
  std::vector<std::pair<int, int>> flat = ListSearchHits();
  if (flat.empty()) return;
  if (gViewMode == ViewMode::Sheet) SetViewMode(gModeBeforeSheet);
  int index = NextSearchHit(flat, gSearchHitIndex, gCurrentPage, direction);
  gSearchHitIndex = index;
  auto [p, h] = flat[static_cast<size_t>(index)];
  const PageItem& page = gDoc.pages[static_cast<size_t>(p)];
  const std::vector<FloatRect>& rects = gSearchHits[page.id][static_cast<size_t>(h)];
  if (rects.empty()) return;
  PageLayout layout = ComputePageLayout();
  ViewGeometry g = CurrentViewGeometry();
  g.scrollX = 0;
  g.scrollY = 0;
  D2D1_RECT_F area = PageRectFor(layout, p, g);
  D2D1_RECT_F r = PageRectToScreen(area, page.rotation, rects.front());
  float contentWidth = gContentRect.right - gContentRect.left;
  // The hit's top 35 % down the view. The spot goes with the jump, so that a frame that lays the
  // pages out anew (sizes learned meanwhile) keeps the hit there rather than the page's top.
  JumpSpot spot;
  spot.down = area.bottom > area.top ? (r.top - area.top) / (area.bottom - area.top) : 0;
  spot.viewFraction = 0.35f;
  spot.offset = 0;
  gScrollTarget = ScrollTargetForSpot(layout, g, p, spot);
  if (layout.totalWidth > contentWidth) {
    gScrollXTarget = std::clamp(static_cast<double>(r.left - gContentRect.left - 0.3f * contentWidth), 0.0,
                                static_cast<double>(layout.totalWidth - contentWidth));
  }
  gPendingPage = p;
  gPendingSpot = spot;
  // The scroll bar shows where a move went; a hit already in place moves nothing, and a bar shown
  // for it would only keep the window drawing its fade-out a second later.
  if (std::abs(gScrollTarget - gScrollYShown) >= 0.5 || std::abs(gScrollXTarget - gScrollX) >= 0.5)
    gLastScrollMs = GetNowMs();
  SelectOnlyPage(p);
  if (gViewMode == ViewMode::Thumbnails) ScrollThumbsToPage(p);
  gNeedsRepaint = true;
}

void OpenSearchBox() {
  const ToolButton* button = nullptr;
  for (const ToolButton& b : gToolButtons)
    if (b.cmd == Cmd::Search) button = &b;
  if (!button || !gMainWnd) return;
  const float s = gScale;
  if (!gSearchEdit) {
    int x = static_cast<int>(button->l + 30 * s);
    int width = static_cast<int>(button->r - 64 * s - (button->l + 30 * s));
    int top = static_cast<int>((button->t + button->b) / 2 - 10 * s);
    gSearchEdit = CreateWindowExW(0, L"EDIT", gSearchText.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, x, top,
                                  std::max(width, 1), static_cast<int>(20 * s), gMainWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSearchEditId)),
                                  GetModuleHandleW(nullptr), nullptr);
    if (!gSearchEdit) return;
    gSearchBoxSpot.shown = true;
    gSearchBoxSpot.rect = RECT{x, top, x + std::max(width, 1), top + static_cast<int>(20 * s)};
    gSearchPlacePosted = false;
    gSearchFocusTaken = false;
    if (gSearchEditFont) DeleteObject(gSearchEditFont);
    gSearchEditFont = CreateFontW(-static_cast<int>(13 * s), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei UI");
    // It stays one scrolling line (it shows its hint while empty), so it takes a limited text.
    LimitEditText(gSearchEdit, static_cast<int>(13 * s));
    SendMessageW(gSearchEdit, WM_SETFONT, reinterpret_cast<WPARAM>(gSearchEditFont), TRUE);
    std::wstring cue = Translate(L"搜索");
    SendMessageW(gSearchEdit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue.c_str()));
    gSearchEditPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(gSearchEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SearchBoxProc)));
  }
  SetFocus(gSearchEdit);
  SendMessageW(gSearchEdit, EM_SETSEL, 0, -1);
  gNeedsRepaint = true;
}

void CloseSearchBox() { DestroySearchBox(); }

void PlaceSearchBox(const RECT& rect, bool shown) {
  if (!gSearchEdit) return;
  SearchBoxSpot want;
  want.shown = shown;
  want.rect = rect;
  if (want == gSearchBoxSpot) return;
  gSearchBoxSpot = want;
  if (!gSearchPlacePosted) gSearchPlacePosted = PostMessageW(gSearchEdit, kPlaceSearchBox, 0, 0) != FALSE;
}

HBRUSH SearchBoxColors(HDC dc) {
  if (!gSearchEditBrush) gSearchEditBrush = CreateSolidBrush(kSearchEditBack);
  SetTextColor(dc, kSearchEditText);
  SetBkColor(dc, kSearchEditBack);
  return gSearchEditBrush;
}
