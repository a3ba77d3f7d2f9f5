/*
 * Computes group ids, tab orders, neighbour positions and tab labels from plain values, without
 * calling any window. Functions that reorder tabs return a list of changes for the caller to
 * write. Orders need not be consecutive, since position comes from sorting, and group 0 means
 * ungrouped throughout.
 */
#include "shell/TabGroupRules.h"

#include <algorithm>

uint64_t MakeGroupIdFrom(uint32_t processId, uint64_t tickCount, uint64_t counter) {
  // The final OR keeps the id from being 0, the value that stands for no group.
  return ((static_cast<uint64_t>(processId) << 32) ^ tickCount ^ ((counter + 1) << 48)) | 1;
}

void SortTabOrder(std::vector<TabPlace>& places) {
  std::stable_sort(places.begin(), places.end(), [](const TabPlace& a, const TabPlace& b) {
    if (a.order != b.order) return a.order < b.order;
    return reinterpret_cast<UINT_PTR>(a.window) < reinterpret_cast<UINT_PTR>(b.window);
  });
}

std::vector<TabPlace> SelectGroup(const std::vector<TabPlace>& all, UINT_PTR group) {
  std::vector<TabPlace> out;
  if (group == 0) return out;
  for (const TabPlace& p : all)
    if (p.group == group) out.push_back(p);
  SortTabOrder(out);
  return out;
}

int FindTab(const std::vector<TabPlace>& tabs, HWND window) {
  for (size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].window == window) return static_cast<int>(i);
  return -1;
}

// Only orders above the target's change, so gaps stay and the target keeps its order.
std::vector<OrderChange> ShiftForJoin(const std::vector<TabPlace>& group, UINT_PTR targetOrder) {
  std::vector<OrderChange> out;
  for (const TabPlace& p : group)
    if (p.order > targetOrder) out.push_back({p.window, p.order + 1});
  return out;
}

UINT_PTR JoinedOrder(UINT_PTR targetOrder) { return targetOrder + 1; }

int SwitchTarget(int n, int p, int delta) {
  if (n < 2) return -1;
  // The remainder of a negative number is negative in C++, so n is added before the second
  // remainder: n = 3, p = 0, delta = -1 gives -1, then 2.
  return ((p + delta) % n + n) % n;
}

// An unlisted window, p = -1, yields the first tab. The last of three tabs, p = 2, yields 1.
int NeighbourOnClose(int n, int p) {
  if (n < 2) return -1;
  if (p + 1 < n) return p + 1;
  if (p - 1 > 0) return p - 1;
  return 0;
}

int NeighbourOnMoveOut(int n, int p) {
  if (n < 2) return -1;
  return p + 1 < n ? p + 1 : p - 1;
}

std::vector<OrderChange> PlanMerge(std::vector<TabPlace> all, UINT_PTR g) {
  std::vector<TabPlace> mine = SelectGroup(all, g);
  // Numbering continues after g's highest order, not its count: orders 1, 2, 5 make the first
  // merged window 6.
  UINT_PTR next = mine.empty() ? 1 : mine.back().order + 1;
  // Ungrouped windows are dropped from this function's own copy, so a merge leaves them where they
  // are.
  all.erase(std::remove_if(all.begin(), all.end(), [](const TabPlace& p) { return p.group == 0; }), all.end());
  std::stable_sort(all.begin(), all.end(), [](const TabPlace& a, const TabPlace& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.order != b.order) return a.order < b.order;
    return reinterpret_cast<UINT_PTR>(a.window) < reinterpret_cast<UINT_PTR>(b.window);
  });
  std::vector<OrderChange> out;
  for (const TabPlace& p : all)
    if (p.group != g) out.push_back({p.window, next++});
  return out;
}

std::wstring TabTitleFromCaption(const std::wstring& caption) {
  static const std::wstring kSuffix = L" - Tessaro";
  // The strict comparison keeps a caption that consists of the suffix alone, so stripping never
  // leaves an empty label.
  if (caption.size() > kSuffix.size() && caption.compare(caption.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    return caption.substr(0, caption.size() - kSuffix.size());
  return caption;
}

// The separator follows the last tab as well, and an empty list gives an empty string.
std::wstring DescribeTabList(const std::vector<TabDescription>& tabs) {
  std::wstring out;
  for (const TabDescription& t : tabs) {
    out += t.title;
    if (t.visible) out += L"*";
    if (t.me) out += L"(me)";
    out += L" | ";
  }
  return out;
}
