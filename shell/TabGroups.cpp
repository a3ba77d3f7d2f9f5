#include "shell/TabGroups.h"

#include <algorithm>

#include "shell/AppState.h"
#include "shell/TabGroupActions.h"
#include "shell/Toast.h"

int gTabCount = 1;
std::vector<TabListEntry> gTabList;

namespace {

uint64_t gGroupCounter = 0;

const TabWindows& Real() { return RealTabWindows(); }

void RegisterTabsMessage() {
  if (gTabsMessage == 0) gTabsMessage = RegisterWindowMessageW(L"NimbrelTessaroTabs");
}

UINT_PTR OwnGroup() { return gMainWnd ? Real().group(gMainWnd) : 0; }

// Waits for the mutex while still answering messages sent by other windows (a window holding
// the lock may be hiding or placing this one).
bool WaitPumping(HANDLE mutex, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    ULONGLONG now = GetTickCount64();
    DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
    DWORD r = MsgWaitForMultipleObjectsEx(1, &mutex, left, QS_SENDMESSAGE, 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Runs a change of other windows' places under the lock.
template <typename Change>
auto Locked(Change change) {
  HANDLE lock = LockTabGroups();
  auto result = change();
  UnlockTabGroups(lock);
  return result;
}

}  // namespace

UINT_PTR MakeGroupId() {
  uint64_t id = MakeGroupIdFrom(GetCurrentProcessId(), GetTickCount64(), gGroupCounter++);
  return static_cast<UINT_PTR>(id);
}

HANDLE LockTabGroups() { return LockTabGroupsWithin(10000); }

HANDLE LockTabGroupsWithin(DWORD timeoutMs) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\TessaroTabGroups");
  if (!mutex) return nullptr;
  if (!WaitPumping(mutex, timeoutMs)) {
    CloseHandle(mutex);
    return nullptr;
  }
  return mutex;
}

void UnlockTabGroups(HANDLE lock) {
  if (!lock) return;
  ReleaseMutex(lock);
  CloseHandle(lock);
}

void JoinTabGroup(HWND window, HWND target) {
  RegisterTabsMessage();
  JoinGroup(Real(), window, target && IsMainWindow(target) ? target : nullptr, MakeGroupId());
}

void FinishTabJoin(HWND window, HWND target) { FinishJoin(Real(), window, target); }

HWND FindJoinableWindow() { return FindJoinable(Real()); }

std::vector<HWND> ListGroupWindows(UINT_PTR group) { return ListGroupWindowsOf(Real(), group); }

void NotifyTabGroup(HANDLE group) {
  RegisterTabsMessage();
  NotifyOthers(Real(), gMainWnd, reinterpret_cast<UINT_PTR>(group));
  // This window's own strip shows its own title too.
  if (UpdateTabCount()) gNeedsRepaint = true;
}

bool UpdateTabCount() {
  std::vector<TabListEntry> list;
  const UINT_PTR group = OwnGroup();
  if (group != 0)
    for (HWND h : ListGroupWindows(group)) list.push_back({h, GetTabTitle(h)});
  gTabCount = group == 0 ? 1 : std::max(1, static_cast<int>(list.size()));
  bool changed = list.size() != gTabList.size();
  for (size_t i = 0; !changed && i < list.size(); ++i)
    changed = list[i].window != gTabList[i].window || list[i].title != gTabList[i].title;
  gTabList = std::move(list);
  return changed;
}

void ShowTabWindow(HWND current, HWND target) { ShowTabOf(Real(), current, target); }

void ShowNeighbourTab(HWND window) { ShowNeighbourOf(Real(), window); }

void LeaveTabGroup(HWND window) { LeaveGroup(Real(), window); }

void TakeOverVisibleTab() {
  if (!gMainWnd) return;
  // A window joining the group shows itself and hides the rest under the lock; taking over
  // between its two steps would leave two windows shown.
  Locked([] {
    TakeOverVisible(Real(), gMainWnd);
    return true;
  });
}

void EnsureGroupVisible() {
  if (!gMainWnd) return;
  // While another window changes a group (a join, a merge, a tab moving out), the group may look
  // empty for a moment: this round is skipped and the next one looks again.
  if (HANDLE lock = LockTabGroupsWithin(0)) {
    if (EnsureVisible(Real(), gMainWnd)) gNeedsRepaint = true;
    UnlockTabGroups(lock);
  }
  if (UpdateTabCount()) gNeedsRepaint = true;
}

void SwitchTabBy(int delta) {
  if (gMainWnd) SwitchBy(Real(), gMainWnd, delta);
}

void SwitchToTab(int index) {
  if (gMainWnd) SwitchTo(Real(), gMainWnd, index);
}

void MoveTabToNewWindow() {
  if (!gMainWnd) return;
  const bool moved = Locked([] { return MoveOutOfGroup(Real(), gMainWnd, MakeGroupId()); });
  if (!moved) return;
  UpdateTabCount();
  gNeedsRepaint = true;
}

void MergeAllWindows() {
  if (!gMainWnd) return;
  RegisterTabsMessage();
  const int moved = Locked([] { return MergeInto(Real(), gMainWnd); });
  UpdateTabCount();
  gNeedsRepaint = true;
  if (moved > 0)
    ShowBusyToast(L"已合并 " + std::to_wstring(moved) + L" 个窗口", false);
  else
    ShowBusyToast(L"没有别的窗口", false);
}

std::wstring DescribeTabs() { return gMainWnd ? DescribeGroup(Real(), gMainWnd) : std::wstring(); }

std::wstring GetTabTitle(HWND window) { return TabTitleFromCaption(Real().caption(window)); }
