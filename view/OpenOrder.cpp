/*
 * Turns the result of one open into a list of entries, and an entry's place in that list into a
 * position in the page list. MakeOpenOrder consumes sources, pages and password paths in step with
 * three running indexes. OrderedInsertPosition looks up page ids in the current page list, so it
 * follows pages that were moved or deleted since the open.
 */
#include "view/OpenOrder.h"

#include <algorithm>

#include "view/ResultRules.h"

OpenOrder MakeOpenOrder(const LoadResult& result, const std::vector<PageItem>& pages, std::vector<size_t>& waiting) {
  OpenOrder order;
  order.insertAt = result.insertAt;
  waiting.assign(result.needPassword.size(), 0);
  size_t page = 0;
  size_t next = 0;  // next password path to place
  auto placeWaitingUpTo = [&](size_t sourcesBefore) {
    // Stops at the first path that belongs later, so paths keep their given order. With two
    // sources and passwordAfter {1}, the entries are source 0, the path, source 1, and waiting[0]
    // is 1.
    for (; next < result.needPassword.size(); ++next) {
      size_t after = next < result.passwordAfter.size() ? static_cast<size_t>(std::max(result.passwordAfter[next], 0))
                                                        : result.sources.size();  // unknown: after every source
      if (after > sourcesBefore) break;
      waiting[next] = order.entries.size();
      order.entries.emplace_back();
    }
  };
  for (size_t s = 0; s < result.sources.size(); ++s) {
    placeWaitingUpTo(s);
    OpenOrderEntry entry;
    for (int32_t j = 0; j < result.sources[s].pageCount && page < pages.size(); ++j, ++page)
      entry.pageIds.push_back(pages[page].id);
    // A source without pages still gets an entry; it matches no page in later searches.
    order.entries.push_back(std::move(entry));
  }
  placeWaitingUpTo(result.sources.size() + 1);
  return order;
}

int OrderedInsertPosition(const OpenOrder& order, size_t k, const std::vector<PageItem>& pages) {
  auto indexesOf = [&](const OpenOrderEntry& entry, int& first, int& last) {
    first = last = -1;
    for (size_t i = 0; i < pages.size(); ++i) {
      if (std::find(entry.pageIds.begin(), entry.pageIds.end(), pages[i].id) == entry.pageIds.end()) continue;
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
  };
  int first = -1, last = -1;
  // Testing before decrementing visits k - 1 down to 0 without wrapping the unsigned index.
  for (size_t e = std::min(k, order.entries.size()); e-- > 0;) {
    indexesOf(order.entries[e], first, last);
    if (last >= 0) return last + 1;
  }
  for (size_t e = k + 1; e < order.entries.size(); ++e) {
    indexesOf(order.entries[e], first, last);
    if (first >= 0) return first;
  }
  return ClampInsertPosition(order.insertAt, static_cast<int>(pages.size()));
}
