// The rules of a tab group that need no window: the id of a new group, the tab order, which tab
// a switch or a close shows, where a joining or merged window goes, and the tab's title.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A main window with its place: group id ("TessGroup", 0 without) and order ("TessOrder").
struct TabPlace {
  HWND window = nullptr;
  UINT_PTR group = 0;
  UINT_PTR order = 0;
};

// A new order for one window.
struct OrderChange {
  HWND window = nullptr;
  UINT_PTR order = 0;
};

// ((pid << 32) XOR tick XOR ((counter + 1) << 48)) OR 1: never 0, differing between processes,
// moments and the calls of one process.
uint64_t MakeGroupIdFrom(uint32_t processId, uint64_t tickCount, uint64_t counter);

// Sorts into tab order: orders ascending as unsigned numbers; equal orders (which a torn join
// could leave) by window handle, so every process sees the same sequence.
void SortTabOrder(std::vector<TabPlace>& places);
// The windows of the group, in tab order.
std::vector<TabPlace> SelectGroup(const std::vector<TabPlace>& all, UINT_PTR group);
// Position of the window in the list, or -1.
int FindTab(const std::vector<TabPlace>& tabs, HWND window);

// A new tab right of the target: the tabs right of it move one place on; the new tab takes
// the target's order + 1.
std::vector<OrderChange> ShiftForJoin(const std::vector<TabPlace>& group, UINT_PTR targetOrder);
UINT_PTR JoinedOrder(UINT_PTR targetOrder);

// The tab a switch by delta shows from position p of n (p = n when this window is not listed),
// wrapping around; -1 with fewer than two tabs.
int SwitchTarget(int n, int p, int delta);
// The tab shown when the tab at p disappears: its right-hand neighbour, else its left-hand one;
// -1 with fewer than two tabs.
int NeighbourOnClose(int n, int p);
// The tab that takes this window's place when it moves out to a window of its own.
int NeighbourOnMoveOut(int n, int p);

// Merging every window into group g: the windows of other groups, grouped by id and in their own
// tab order within a group, appended after g's last tab.
std::vector<OrderChange> PlanMerge(std::vector<TabPlace> all, UINT_PTR g);

// The label of a tab: the window's caption without a trailing " - Tessaro".
std::wstring TabTitleFromCaption(const std::wstring& caption);

// One line for the script's "tabs": "title*(me) | " per tab (* visible, (me) this window).
struct TabDescription {
  std::wstring title;
  bool visible = false;
  bool me = false;
};
std::wstring DescribeTabList(const std::vector<TabDescription>& tabs);
