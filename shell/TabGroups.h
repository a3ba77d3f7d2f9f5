// Window tab groups: several main windows of several processes shown as tabs of one window.
#pragma once

#include <windows.h>

extern int gTabCount;  // windows in this window's group, at least 1

void JoinTabGroup(HWND window, HWND target);
HWND FindJoinableWindow();
void NotifyTabGroup(HANDLE group);
void UpdateTabCount();
void ShowNeighbourTab(HWND window);
void LeaveTabGroup(HWND window);
void TakeOverVisibleTab();
void EnsureGroupVisible();
// Shows the tab that lies delta places further in the group (wrapping).
void SwitchTabBy(int delta);
// The tab-group commands of the menu: this tab into a window of its own, and every window of
// the program into this one's group.
void MoveTabToNewWindow();
void MergeAllWindows();
