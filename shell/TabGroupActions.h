// What the tab-group entry points do, over the window seam so that the tests can run them on a
// table of pretend windows. `self` is this process's main window throughout.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shell/TabGroupRules.h"
#include "shell/TabWindows.h"

// The windows of the group, in tab order (self included).
std::vector<TabPlace> ListGroupPlaces(const TabWindows& w, UINT_PTR group);
std::vector<HWND> ListGroupWindowsOf(const TabWindows& w, UINT_PTR group);

// Gives a new window its group and order: the target's group right after the target when the
// target is a grouped main window, else newGroup with order 1.
void JoinGroup(const TabWindows& w, HWND self, HWND target, UINT_PTR newGroup);
// After the new window of a join is shown: when the target is in its group, the new window is
// shown maximised if the target is, and every other shown window of the group is hidden, so one
// window of the group stays visible even when several joined the same target.
void FinishJoin(const TabWindows& w, HWND self, HWND target);
// The first main window front to back that is visible, not minimised and grouped; null if none.
HWND FindJoinable(const TabWindows& w);

void ShowTabOf(const TabWindows& w, HWND current, HWND target);
void SwitchBy(const TabWindows& w, HWND self, int delta);
void SwitchTo(const TabWindows& w, HWND self, int index);
void ShowNeighbourOf(const TabWindows& w, HWND window);
// Removes the window's place and tells the rest of its group.
void LeaveGroup(const TabWindows& w, HWND window);
// Shows self when its group has no shown window and self is the first tab; true when shown.
bool EnsureVisible(const TabWindows& w, HWND self);
void TakeOverVisible(const TabWindows& w, HWND self);
// Moves every window of other groups into self's group; the number of windows moved.
int MergeInto(const TabWindows& w, HWND self);
// Self leaves its group for newGroup; false (nothing done) with fewer than two tabs.
bool MoveOutOfGroup(const TabWindows& w, HWND self, UINT_PTR newGroup);
// Posts the tab message to every window of the group but self.
void NotifyOthers(const TabWindows& w, HWND self, UINT_PTR group);
std::wstring DescribeGroup(const TabWindows& w, HWND self);
