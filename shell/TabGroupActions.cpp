/*
 * Joins, switches, merges and splits tabs through the table of window calls in TabWindows. No
 * state is kept here: groups and orders are read from the windows again on each call. The usual
 * path lists a group in tab order, asks the rules for an index or for new orders, then writes
 * places and shows or hides windows. JoinGroup runs before a new window is shown and FinishJoin
 * after it. No lock is taken here, so a caller whose steps must look like one to other processes
 * holds it around the call.
 */
#include "shell/TabGroupActions.h"

std::vector<TabPlace> ListGroupPlaces(const TabWindows& w, UINT_PTR group) {
  std::vector<TabPlace> all;
  if (group == 0) return all;
  for (HWND h : w.mainWindows()) all.push_back({h, w.group(h), w.order(h)});
  return SelectGroup(all, group);
}

std::vector<HWND> ListGroupWindowsOf(const TabWindows& w, UINT_PTR group) {
  std::vector<HWND> out;
  for (const TabPlace& p : ListGroupPlaces(w, group)) out.push_back(p.window);
  return out;
}

// A target that is null, gone or ungrouped leaves self alone in newGroup with order 1.
void JoinGroup(const TabWindows& w, HWND self, HWND target, UINT_PTR newGroup) {
  UINT_PTR group = newGroup, order = 1;
  UINT_PTR targetGroup = target && w.exists(target) ? w.group(target) : 0;
  if (targetGroup != 0) {
    const UINT_PTR targetOrder = w.order(target);
    group = targetGroup;
    // Tabs to the right move up before self takes its place, so self enters a free slot: with
    // orders 1, 2, 3 and target 2, the 3 becomes 4 and self gets 3.
    for (const OrderChange& c : ShiftForJoin(ListGroupPlaces(w, group), targetOrder))
      if (c.window != self) w.setPlace(c.window, group, c.order);
    w.adoptPlacementHidden(self, target);
    order = JoinedOrder(targetOrder);
  }
  w.setPlace(self, group, order);
}

void FinishJoin(const TabWindows& w, HWND self, HWND target) {
  const UINT_PTR group = w.group(self);
  // The target may have closed or changed group since JoinGroup; hiding windows then could act on
  // the wrong group.
  if (!target || !w.exists(target) || group == 0 || w.group(target) != group) return;
  if (w.maximised(target)) w.show(self, true);
  for (HWND other : ListGroupWindowsOf(w, group))
    if (other != self && w.visible(other)) w.hide(other);
}

HWND FindJoinable(const TabWindows& w) {
  for (HWND h : w.mainWindows())
    if (w.visible(h) && !w.minimised(h) && w.group(h) != 0) return h;
  return nullptr;
}

void ShowTabOf(const TabWindows& w, HWND current, HWND target) {
  // A tab whose window closed meanwhile is not handed the place: current stays shown.
  if (!target || target == current || !w.exists(target)) return;
  w.handOver(current, target);
}

// The target index wraps, and a delta that leads back to self does nothing because ShowTabOf
// ignores the current window.
void SwitchBy(const TabWindows& w, HWND self, int delta) {
  std::vector<TabPlace> tabs = ListGroupPlaces(w, w.group(self));
  const int n = static_cast<int>(tabs.size());
  int p = FindTab(tabs, self);
  // An unlisted self counts as position n: with three tabs, delta 1 gives index 1 and delta -1
  // gives index 2.
  if (p < 0) p = n;
  const int to = SwitchTarget(n, p, delta);
  if (to >= 0) ShowTabOf(w, self, tabs[to].window);
}

void SwitchTo(const TabWindows& w, HWND self, int index) {
  std::vector<TabPlace> tabs = ListGroupPlaces(w, w.group(self));
  if (index < 0 || index >= static_cast<int>(tabs.size())) return;
  ShowTabOf(w, self, tabs[index].window);
}

void ShowNeighbourOf(const TabWindows& w, HWND window) {
  const UINT_PTR group = w.group(window);
  // A hidden tab holds no place on the screen to hand on, so its closing changes nothing shown.
  if (group == 0 || !w.visible(window)) return;
  std::vector<TabPlace> tabs = ListGroupPlaces(w, group);
  const int to = NeighbourOnClose(static_cast<int>(tabs.size()), FindTab(tabs, window));
  if (to >= 0) ShowTabOf(w, window, tabs[to].window);
}

void LeaveGroup(const TabWindows& w, HWND window) {
  // The group is read before removePlace, which takes that property away. The remaining orders are
  // not renumbered; a gap such as 1, 3 still sorts correctly.
  const UINT_PTR group = w.group(window);
  if (group == 0) return;
  std::vector<HWND> tabs = ListGroupWindowsOf(w, group);
  w.removePlace(window);
  for (HWND h : tabs)
    if (h != window) w.notify(h);
}

bool EnsureVisible(const TabWindows& w, HWND self) {
  const UINT_PTR group = w.group(self);
  if (group == 0 || w.visible(self)) return false;
  std::vector<HWND> tabs = ListGroupWindowsOf(w, group);
  for (HWND h : tabs)
    if (w.visible(h)) return false;
  // Each window of the group may run this check for itself; letting just the first tab act keeps
  // several from showing themselves at once.
  if (tabs.empty() || tabs.front() != self) return false;
  w.show(self, false);
  return true;
}

void TakeOverVisible(const TabWindows& w, HWND self) {
  if (w.visible(self)) return;
  for (HWND h : ListGroupWindowsOf(w, w.group(self))) {
    if (h != self && w.visible(h)) {
      w.takePlaceOf(self, h);
      break;
    }
  }
  // Reached without a shown tab in the group too, so self is shown either way, keeping the
  // maximised state it has by now.
  w.show(self, w.maximised(self));
}

int MergeInto(const TabWindows& w, HWND self) {
  const UINT_PTR g = w.group(self);
  if (g == 0) return 0;
  std::vector<TabPlace> all;
  for (HWND h : w.mainWindows()) all.push_back({h, w.group(h), w.order(h)});
  int moved = 0;
  for (const OrderChange& c : PlanMerge(all, g)) {
    // The new place is written before the hide, so the window already belongs to g when it
    // disappears.
    w.setPlace(c.window, g, c.order);
    w.hide(c.window);
    ++moved;
  }
  NotifyOthers(w, self, g);
  return moved;
}

bool MoveOutOfGroup(const TabWindows& w, HWND self, UINT_PTR newGroup) {
  std::vector<TabPlace> tabs = ListGroupPlaces(w, w.group(self));
  const int n = static_cast<int>(tabs.size());
  const int p = FindTab(tabs, self);
  // Past this check the neighbour index is valid, as there is at least one other tab.
  if (n < 2 || p < 0) return false;
  HWND neighbour = tabs[NeighbourOnMoveOut(n, p)].window;
  // The neighbour is shown before this window leaves, so the old group never looks empty to
  // the group watch of its other windows.
  w.moveOut(self, neighbour);
  w.setPlace(self, newGroup, 1);
  // The list was taken before self left, so it still names the old group's windows to tell.
  for (const TabPlace& t : tabs)
    if (t.window != self) w.notify(t.window);
  return true;
}

void NotifyOthers(const TabWindows& w, HWND self, UINT_PTR group) {
  for (HWND h : ListGroupWindowsOf(w, group))
    if (h != self) w.notify(h);
}

std::wstring DescribeGroup(const TabWindows& w, HWND self) {
  std::vector<TabDescription> list;
  for (HWND h : ListGroupWindowsOf(w, w.group(self)))
    list.push_back({TabTitleFromCaption(w.caption(h)), w.visible(h), h == self});
  return DescribeTabList(list);
}
