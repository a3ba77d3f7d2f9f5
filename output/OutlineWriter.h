// The outline (bookmarks) of a saved PDF, built from the job's outline per origin source.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "output/Job.h"

// Page key: the source id and the page index in that source, as a pair, so that any id and any
// page count stay apart.
using PageKey = std::pair<int32_t, int32_t>;
inline PageKey MakePageKey(int32_t sourceId, int32_t pageIndex) { return {sourceId, pageIndex}; }

// One entry of the outline to write, in reading order.
struct OutlineEntry {
  std::wstring title;
  int32_t depth = 0;               // the requested level; clamped when linked
  std::optional<PageKey> target;   // page key of the entry's output page; none: no destination
};

// The entries to write: source by source in the order the job's pages first use them, each
// outline's items whose page is in the output (`mappedKeys`). When more than one of those sources
// has an outline, each gets an entry of its own (its display name, at its first page) with its
// items one level deeper. A file entry's page may be missing from `mappedKeys`.
std::vector<OutlineEntry> FlattenOutline(const Job& job, const std::set<PageKey>& mappedKeys);

// The remark a save gives when it writes pages and the outline of a file whose outline was read
// only in part (Source::outlineCut): the window shows, and the save keeps, the first bookmarks
// only. One sentence per such file, in the order the job's pages first use them, joined with "；";
// empty when there is none.
std::wstring OutlineCutNotice(const Job& job);

// How the entries hang together: each entry's level is its depth clamped to the entries open
// above it, and its parent the nearest preceding entry one level up (-1: the outline root).
struct OutlineLinks {
  std::vector<int32_t> parent;      // per entry
  std::vector<int32_t> childCount;  // per entry: its direct children
  int32_t topCount = 0;             // entries directly under the root
};
OutlineLinks PlanOutlineLinks(const std::vector<OutlineEntry>& entries);

// Writes /Outlines for the job's pages (referring to origin sources) through the page map; nested
// entries start closed. Writes nothing when no entry is left.
void WriteOutlines(QPDF& out, const Job& job, std::map<PageKey, QPDFObjectHandle>& pageMap);
