#include "shell/TabWindows.h"

#include <cwchar>

#include "shell/AppState.h"

namespace {

constexpr const wchar_t* kGroupProp = L"TessGroup";
constexpr const wchar_t* kOrderProp = L"TessOrder";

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

void SetPlace(HWND window, UINT_PTR group, UINT_PTR order) {
  SetPropW(window, kGroupProp, reinterpret_cast<HANDLE>(group));
  SetPropW(window, kOrderProp, reinterpret_cast<HANDLE>(order));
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

void HandOver(HWND current, HWND target) {
  WINDOWPLACEMENT wp{sizeof(wp)};
  if (!GetWindowPlacement(current, &wp)) return;
  const bool max = IsZoomed(current) != FALSE;
  wp.showCmd = max ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  wp.flags = 0;
  LetTakeForeground(target);
  SetWindowPlacement(target, &wp);
  ShowWindow(target, max ? SW_SHOWMAXIMIZED : SW_SHOW);
  SetForegroundWindow(target);
  ShowWindow(current, SW_HIDE);
}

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
    wp.showCmd = max ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp.flags = 0;
    SetWindowPlacement(window, &wp);
    ShowWindow(window, max ? SW_SHOWMAXIMIZED : SW_SHOW);
  }
  ShowWindow(shown, SW_HIDE);
}

void MoveOut(HWND window, HWND neighbour) {
  WINDOWPLACEMENT wp{sizeof(wp)};
  if (!GetWindowPlacement(window, &wp)) return;
  const bool max = IsZoomed(window) != FALSE;
  WINDOWPLACEMENT given = wp;
  given.showCmd = max ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE;
  given.flags = 0;
  SetWindowPlacement(neighbour, &given);
  ShowWindow(neighbour, max ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE);

  const LONG offset = static_cast<LONG>(36 * gScale);
  wp.showCmd = SW_SHOWNORMAL;
  wp.flags = 0;
  OffsetRect(&wp.rcNormalPosition, offset, offset);
  SetWindowPlacement(window, &wp);
  SetForegroundWindow(window);
}

void Show(HWND window, bool maximised) { ShowWindow(window, maximised ? SW_SHOWMAXIMIZED : SW_SHOW); }
void Hide(HWND window) { ShowWindow(window, SW_HIDE); }

void Notify(HWND window) {
  if (gTabsMessage != 0) PostMessageW(window, gTabsMessage, 0, 0);
}

std::wstring Caption(HWND window) {
  wchar_t buffer[512] = {};
  int n = GetWindowTextW(window, buffer, 512);
  return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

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
