// Placeholders until tab groups land: every window stands alone, and the commands that would
// move windows between groups say they are not available yet.
#include "shell/TabGroups.h"

#include "shell/Toast.h"

int gTabCount = 1;

void JoinTabGroup(HWND, HWND) {}
HWND FindJoinableWindow() { return nullptr; }
void NotifyTabGroup(HANDLE) {}
void UpdateTabCount() { gTabCount = 1; }
void ShowNeighbourTab(HWND) {}
void LeaveTabGroup(HWND) {}
void TakeOverVisibleTab() {}
void EnsureGroupVisible() {}
void SwitchTabBy(int) {}
void MoveTabToNewWindow() { ShowNotAvailableToast(); }
void MergeAllWindows() { ShowNotAvailableToast(); }
