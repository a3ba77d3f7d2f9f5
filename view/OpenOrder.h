// The order of the files of one open while some of them wait for their passwords, so that a file
// opened once its password is given takes its place among the others instead of going last.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "view/DocumentRecords.h"

// One file of the open that made pages or waits for a password, in the order given.
struct OpenOrderEntry {
  std::vector<int32_t> pageIds;  // its pages once placed; empty while it waits
};

struct OpenOrder {
  int32_t insertAt = -1;               // where the open asked its pages to go; -1 the end
  std::vector<OpenOrderEntry> entries;
};

// The order of an open from its result: the sources (whose pages are `pages`, source after
// source, as the result made them) with the paths that need a password put between them where
// the request had them. waiting[i] is the entry of needPassword[i].
OpenOrder MakeOpenOrder(const LoadResult& result, const std::vector<PageItem>& pages, std::vector<size_t>& waiting);

// Where the pages of entry k go in the page list: right after the nearest earlier entry with a
// page still in the list (after the last such page), else right before the nearest later one
// (before its first page still in the list), else where the open asked (clamped; -1 the end).
int OrderedInsertPosition(const OpenOrder& order, size_t k, const std::vector<PageItem>& pages);
