#include "engine/EngineRecords.h"

std::atomic<int32_t> gNextSourceId{1};

const Source* FindSourceIn(const std::vector<Source>& sources, int32_t id) {
  for (auto it = sources.rbegin(); it != sources.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}
