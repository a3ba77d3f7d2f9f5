// Placeholders until tab groups land: every window stands alone.
#include "shell/TabGroups.h"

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
