// Sources found by their id without a walk over all of them: a save of many files looks up a
// source for each of its pages.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "output/Job.h"

struct SourceLookup {
  std::unordered_map<int32_t, const Source*> byId;
};

// The last source with an id is the one found, as FindSourceIn finds it. The sources must stay
// where they are while the lookup is used.
inline SourceLookup MakeSourceLookup(const std::vector<Source>& sources) {
  SourceLookup lookup;
  lookup.byId.reserve(sources.size());
  for (const Source& s : sources) lookup.byId[s.id] = &s;
  return lookup;
}

inline const Source* FindSource(const SourceLookup& lookup, int32_t id) {
  auto found = lookup.byId.find(id);
  return found != lookup.byId.end() ? found->second : nullptr;
}
