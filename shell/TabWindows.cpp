#include "shell/TabWindows.h"

#include <atomic>
#include <cstdint>
#include <cwchar>

#include "shell/AppState.h"
#include "shell/FullScreenWindow.h"
#include "view/EditState.h"

namespace {

constexpr const wchar_t* kGroupProp = L"TessGroup";
constexpr const wchar_t* kOrderProp = L"TessOrder";
// The mark of the last hand-over the window took.
constexpr const wchar_t* kTakenProp = L"TessPlaceTaken";
constexpr uint32_t kNumberMask = 0x0fffffff;

uint32_t NextHandOverNumber() {
  static std::atomic<uint32_t> counter{0};
  uint32_t n = 0;
  while (n == 0) n = ++counter & kNumberMask;
  return n;
}

BOOL CALLBACK CollectMainWindowsProc(HWND window, LPARAM param) {
  if (IsMainWindow(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

std::vector<HWND> MainWindows() {
  std::vector<HWND> out;
  EnumWindows(CollectMainWindowsProc, reinterpret_cast<LPARAM>(&out));
  return out;
}

UINT_PTR Prop(HWND window, const wchar_t* name) { return reinterpret_cast<UINT_PTR>(GetPropW(window, name)); }
UINT_PTR Group(HWND window) { return Prop(window, kGroupProp); }
UINT_PTR Order(HWND window) { return Prop(window, kOrderProp); }

// The order first: a window of another process that finds this one in the group finds it at its
// place there.
void SetPlace(HWND window, UINT_PTR group, UINT_PTR order) {
  SetPropW(window, kOrderProp, reinterpret_cast<HANDLE>(order));
  SetPropW(window, kGroupProp, reinterpret_cast<HANDLE>(group));
}

void RemovePlace(HWND window) {
  RemovePropW(window, kGroupProp);
  RemovePropW(window, kOrderProp);
}

bool Exists(HWND window) { return IsWindow(window) != FALSE; }
bool Visible(HWND window) { return IsWindowVisible(window) != FALSE; }
bool Minimised(HWND window) { return IsIconic(window) != FALSE; }
bool Maximised(HWND window) { return IsZoomed(window) != FALSE; }

void LetTakeForeground(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid) AllowSetForegroundWindow(pid);
}

// The rectangle a window maximised over the monitor of `place` takes when its minimum and
// maximum sizes leave the system's own: the monitor's work area with the window's sizing frame
// outside it.
bool MaximisedRect(HWND window, const RECT& place, RECT* out) {
  MONITORINFO info{sizeof(info)};
  HMONITOR monitor = MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~(WS_MAXIMIZE | WS_MINIMIZE);
  if ((style & WS_CAPTION) == WS_CAPTION) style &= ~WS_BORDER;  // the frame without the caption
  RECT frame{0, 0, 0, 0};
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (!AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, GetDpiForWindow(window))) return false;
  *out = info.rcWork;
  InflateRect(out, -frame.left, -frame.top);
  return true;
}

// A hidden window takes a place as a window that is not maximised: see ShowMaximisedFromHidden.
void DropHiddenMaximise(HWND window) {
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if (!IsWindowVisible(window) && (style & WS_MAXIMIZE)) SetWindowLongPtrW(window, GWL_STYLE, style & ~WS_MAXIMIZE);
}

// Shows a hidden window maximised over the monitor of `normal`, going back to `normal` when it is
// restored. Under Wine without a window manager (the display the program's tests run on) the X
// window of a window that becomes maximised keeps the size and place it had, and so does that of
// a maximised window that moves: the screen showed the tab at its old place and size while it
// counted as maximised, and an X event about its last move, coming in after the maximise, put the
// window itself back there too. So the window first takes the maximised rectangle while it is
// neither shown nor maximised, is maximised there, and only then is given its normal place
// (placing it first, as before, moved it to the normal place just before the maximise).
void ShowMaximisedFromHidden(HWND window, const RECT& normal) {
  DropHiddenMaximise(window);
  RECT maximised{};
  if (MaximisedRect(window, normal, &maximised))
    SetWindowPos(window, nullptr, maximised.left, maximised.top, maximised.right - maximised.left,
                 maximised.bottom - maximised.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOWMAXIMIZED);
  RECT shown{};
  GetWindowRect(window, &shown);
  WINDOWPLACEMENT wp{sizeof(wp)};
  GetWindowPlacement(window, &wp);
  wp.flags = 0;
  wp.showCmd = SW_SHOWMAXIMIZED;
  wp.rcNormalPosition = normal;
  SetWindowPlacement(window, &wp);
  // Wine moves a maximised window whose placement is set into the work area, which its frame
  // overhangs: it goes back to where it was maximised.
  RECT now{};
  if (GetWindowRect(window, &now) && !EqualRect(&now, &shown))
    SetWindowPos(window, nullptr, shown.left, shown.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// How long a window of another process is given to show that its thread takes messages before
// it is asked to hide without waiting for it: a quarter of a second, well above an idle window's
// answer on a loaded machine and well below a start's own time.
constexpr UINT kAnswerWaitMs = 250;

// A window cannot place a window of another process (SetWindowPlacement fails there), so the
// window that hands over its place sends it to the target, and the target places, shows and
// fronts itself, then hides the sender. Until the target answers the sender stays shown, so the
// group is never left without a shown window by a slow target.
// A window in full screen hands over full screen with the place it goes back to from there.
// A target that answers has shown itself when this returns (a busy one still gets the place,
// later): a window that leaves its group or closes right after would otherwise leave the group
// with no shown window for a moment, and the group's other windows would show one of themselves
// beside the target.
void SendPlace(HWND from, HWND target, bool activate, bool hideSender) {
  WINDOWPLACEMENT wp{sizeof(wp)};
  if (!GetWindowPlacement(from, &wp)) return;
  WINDOWPLACEMENT before{sizeof(before)};
  const bool fullScreen = from == gMainWnd && FullScreenReturnPlacement(&before);
  PlaceRequest request = PlaceToHandOver(wp, IsZoomed(from) != FALSE, fullScreen ? &before : nullptr);
  request.activate = activate;
  request.sender = from;
  request.hideSender = hideSender;
  request.number = NextHandOverNumber();
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  PackPlaceRequest(request, &wParam, &lParam);
  if (activate) LetTakeForeground(target);
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(target, PlaceMessage(), wParam, lParam, SMTO_ABORTIFHUNG, kAnswerWaitMs, &answer))
    return;
  // Not answered in time: a message sent that timed out may still be taken later (always, when
  // the target was already taking it), one to a hung window may not be. The target takes the
  // first of the two that reaches it and leaves the other.
  PostMessageW(target, PlaceMessage(), wParam, lParam);
}

void HandOver(HWND current, HWND target) { SendPlace(current, target, true, true); }

void AdoptPlacementHidden(HWND window, HWND target) {
  WINDOWPLACEMENT wp{sizeof(wp)};
  if (!GetWindowPlacement(target, &wp)) return;
  wp.showCmd = SW_HIDE;
  wp.flags = 0;
  SetWindowPlacement(window, &wp);
}

void TakePlaceOf(HWND window, HWND shown) {
  WINDOWPLACEMENT wp{sizeof(wp)};
  if (GetWindowPlacement(shown, &wp)) {
    const bool max = IsZoomed(shown) != FALSE;
    if (max && !IsWindowVisible(window)) {
      ShowMaximisedFromHidden(window, wp.rcNormalPosition);
    } else {
      wp.showCmd = max ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      wp.flags = 0;
      SetWindowPlacement(window, &wp);
      ShowWindow(window, max ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
  }
  ShowWindow(shown, SW_HIDE);
}

// The neighbour takes this window's place, full screen included; this window leaves full screen
// for the place it had before and moves on from there.
void MoveOut(HWND window, HWND neighbour) {
  WINDOWPLACEMENT wp{sizeof(wp)};
  if (!GetWindowPlacement(window, &wp)) return;
  SendPlace(window, neighbour, false, false);

  const bool fullScreen = window == gMainWnd && FullScreenReturnPlacement(&wp);
  const LONG offset = static_cast<LONG>(36 * gScale);
  wp.showCmd = SW_SHOWNORMAL;
  wp.flags = 0;
  OffsetRect(&wp.rcNormalPosition, offset, offset);
  if (fullScreen)
    EndFullScreen(window, wp);
  else
    SetWindowPlacement(window, &wp);
  SetForegroundWindow(window);
}

void Show(HWND window, bool maximised) { ShowWindow(window, maximised ? SW_SHOWMAXIMIZED : SW_SHOW); }
// Hiding a window of another thread waits until that thread has carried it out. A window that
// answers is hidden so, at once, as the steps after a join rely on (the next window to join
// finds only the new one shown, and the hidden window's own work after hiding is done before the
// group changes again). A busy or hung window is asked to hide itself when it next takes
// messages instead, so that a new tab's start or a merge never waits for it: it stays shown
// beside the new window until then, and a hand-over posted to it later (a switch back to it) is
// taken after the hide.
void Hide(HWND window) {
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerWaitMs, &answer))
    ShowWindow(window, SW_HIDE);
  else
    ShowWindowAsync(window, SW_HIDE);
}

void Notify(HWND window) {
  if (gTabsMessage != 0) PostMessageW(window, gTabsMessage, 0, 0);
}

std::wstring Caption(HWND window) {
  wchar_t buffer[512] = {};
  int n = GetWindowTextW(window, buffer, 512);
  return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

UINT PlaceMessage() {
  static const UINT id = RegisterWindowMessageW(L"NimbrelTessaroPlace");
  return id;
}

void PackPlaceRequest(const PlaceRequest& request, WPARAM* wParam, LPARAM* lParam) {
  auto word = [](LONG v) { return static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(v))); };
  const RECT& r = request.normal;
  *wParam = static_cast<WPARAM>(word(r.left) | word(r.top) << 16 | word(r.right) << 32 | word(r.bottom) << 48);
  const uint64_t sender = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request.sender));
  const uint64_t number = request.number & kNumberMask;
  *lParam = static_cast<LPARAM>((request.maximised ? 1u : 0u) | (request.activate ? 2u : 0u) |
                                (request.fullScreen ? 4u : 0u) | (request.hideSender ? 8u : 0u) | number << 4 |
                                sender << 32);
}

PlaceRequest UnpackPlaceRequest(WPARAM wParam, LPARAM lParam) {
  auto coordinate = [wParam](int shift) { return static_cast<LONG>(static_cast<int16_t>((wParam >> shift) & 0xffff)); };
  PlaceRequest request;
  request.normal = RECT{coordinate(0), coordinate(16), coordinate(32), coordinate(48)};
  const uint64_t flags = static_cast<uint64_t>(lParam);
  request.maximised = (flags & 1) != 0;
  request.activate = (flags & 2) != 0;
  request.fullScreen = (flags & 4) != 0;
  request.hideSender = (flags & 8) != 0;
  request.number = static_cast<uint32_t>(flags >> 4) & kNumberMask;
  // Window handles keep their meaning in 32 bits across processes.
  request.sender = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(flags >> 32)));
  return request;
}

bool HandlePlaceMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != PlaceMessage() || message == 0) return false;
  // Any program may post these, and in a flood: of the posted hand-overs waiting in the queue only
  // the last is taken, so that the window goes on drawing and answering. (A sent one is newer
  // than any posted one still queued, which is left for later.)
  if (!InSendMessage()) {
    MSG later;
    while (PeekMessageW(&later, window, message, message, PM_REMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE)) {
      wParam = later.wParam;
      lParam = later.lParam;
    }
  }
  const PlaceRequest request = UnpackPlaceRequest(wParam, lParam);
  if (!PlaceRequestActs(request, window, request.sender && IsMainWindow(request.sender))) return true;
  const uint64_t mark = PlaceRequestMark(request);
  if (mark != 0) {
    if (reinterpret_cast<uint64_t>(GetPropW(window, kTakenProp)) == mark) return true;
    SetPropW(window, kTakenProp, reinterpret_cast<HANDLE>(mark));
  }
  const bool hidden = !IsWindowVisible(window);
  DropHiddenMaximise(window);
  WINDOWPLACEMENT wp{sizeof(wp)};
  GetWindowPlacement(window, &wp);
  wp.flags = 0;
  wp.rcNormalPosition = request.normal;
  RECT monitor{};
  if (request.fullScreen && window == gMainWnd && MonitorRectNear(request.normal, &monitor)) {
    wp.showCmd = request.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    EnterFullScreen(window, wp, monitor);
    ShowWindow(window, request.activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  } else if (request.maximised && hidden && !(window == gMainWnd && gFullScreen)) {
    ShowMaximisedFromHidden(window, request.normal);
  } else {
    wp.showCmd = request.maximised ? SW_SHOWMAXIMIZED : request.activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
    if (window == gMainWnd && gFullScreen)
      EndFullScreen(window, wp);
    else
      SetWindowPlacement(window, &wp);
    ShowWindow(window, request.maximised ? SW_SHOWMAXIMIZED : request.activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  }
  if (request.activate) SetForegroundWindow(window);
  if (request.hideSender && request.sender && request.sender != window && IsMainWindow(request.sender))
    ShowWindowAsync(request.sender, SW_HIDE);
  return true;
}

bool PlaceRequestActs(const PlaceRequest& request, HWND window, bool senderIsMain) {
  if (request.normal.right <= request.normal.left || request.normal.bottom <= request.normal.top) return false;
  return senderIsMain && request.sender != window;
}

uint64_t PlaceRequestMark(const PlaceRequest& request) {
  if (request.number == 0 || !request.sender) return 0;
  return static_cast<uint64_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request.sender))) << 32 |
         (request.number & kNumberMask);
}

PlaceRequest PlaceToHandOver(const WINDOWPLACEMENT& placement, bool maximised,
                             const WINDOWPLACEMENT* beforeFullScreen) {
  PlaceRequest request;
  request.normal = placement.rcNormalPosition;
  request.maximised = maximised;
  if (beforeFullScreen) {
    request.normal = beforeFullScreen->rcNormalPosition;
    request.maximised = beforeFullScreen->showCmd == SW_SHOWMAXIMIZED;
    request.fullScreen = true;
  }
  return request;
}

bool IsMainWindow(HWND window) {
  wchar_t name[64] = {};
  if (!GetClassNameW(window, name, 64)) return false;
  return wcscmp(name, L"NimbrelTessaro") == 0;
}

const TabWindows& RealTabWindows() {
  static const TabWindows real{MainWindows, Group,     Order,    SetPlace, RemovePlace,          Exists,
                               Visible,     Minimised, Maximised, HandOver, AdoptPlacementHidden, TakePlaceOf,
                               MoveOut,     Show,      Hide,     Notify,   Caption};
  return real;
}
