/*
 * Finds a source by id and, through that lookup, traces a derived page one step back to its
 * recorded origins.
 */
#include "engine/EngineRecords.h"

std::atomic<int32_t> gNextSourceId{1};

const Source* FindSourceIn(const std::vector<Source>& sources, int32_t id) {
  for (auto it = sources.rbegin(); it != sources.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

std::vector<std::pair<int32_t, int32_t>> PageOrigins(const std::vector<Source>& sources, int32_t sourceId,
                                                     int32_t pageIndex) {
  const Source* source = FindSourceIn(sources, sourceId);
  const size_t i = static_cast<size_t>(pageIndex);
  // The result is never empty: with two origins recorded for source 7, page 2 gives back (7, 2)
  // itself.
  if (!source || pageIndex < 0 || i >= source->origins.size()) return {{sourceId, pageIndex}};
  std::vector<std::pair<int32_t, int32_t>> origins{source->origins[i]};
  // Checked separately because this list may be shorter than `origins`, or empty.
  if (i < source->moreOrigins.size())
    origins.insert(origins.end(), source->moreOrigins[i].begin(), source->moreOrigins[i].end());
  return origins;
}
