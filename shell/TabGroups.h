// Window tab groups: several main windows of several processes shown as tabs of one window.
// Every main window carries its group ("TessGroup") and its place in it ("TessOrder"); exactly
// one window of a settled group is shown. A window that changes the group posts the registered
// message "NimbrelTessaroTabs" to the others, which recount and redraw.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

extern int gTabCount;  // windows in this window's group, at least 1

// The group as the tab strip draws it: refreshed on the tab message, on changes this window
// makes and on the group watch timer, never per frame.
struct TabListEntry {
  HWND window = nullptr;
  std::wstring title;
};
extern std::vector<TabListEntry> gTabList;

// A new group id (the process id, the tick count and a per-process counter mixed; never 0).
UINT_PTR MakeGroupId();

// Joining is serialised across processes: windows started together (the shell opening several
// files as separate processes) take turns choosing their group, taking their order and
// showing themselves. The lock is held from before the target is chosen until FinishTabJoin;
// null when it could not be had (the join then goes on without it).
HANDLE LockTabGroups();
// The same, waiting at most timeoutMs (0: only when free at once).
HANDLE LockTabGroupsWithin(DWORD timeoutMs);
void UnlockTabGroups(HANDLE lock);

void JoinTabGroup(HWND window, HWND target);
// After the new window is shown: when the target is still in its group, show it maximised if the
// target is, and hide the group's other shown windows.
void FinishTabJoin(HWND window, HWND target);
HWND FindJoinableWindow();
std::vector<HWND> ListGroupWindows(UINT_PTR group);
void NotifyTabGroup(HANDLE group);
// Recounts the group and refreshes the strip's list; true when the list or a title changed.
bool UpdateTabCount();
void ShowTabWindow(HWND current, HWND target);
void ShowNeighbourTab(HWND window);
void LeaveTabGroup(HWND window);
void TakeOverVisibleTab();
// Group watch timer: shows this window when its group has none shown and it is the first tab;
// also refreshes the strip's list, asking for a frame only when it changed.
void EnsureGroupVisible();
// Shows the tab that lies delta places further in the group (wrapping).
void SwitchTabBy(int delta);
// Shows the tab at the 0-based index; out of range does nothing.
void SwitchToTab(int index);
// The tab-group commands of the menu: this tab into a window of its own, and every window of
// the program into this one's group.
void MoveTabToNewWindow();
void MergeAllWindows();
// One line describing the group, for the script.
std::wstring DescribeTabs();
// The window's title without the trailing " - Tessaro".
std::wstring GetTabTitle(HWND window);
