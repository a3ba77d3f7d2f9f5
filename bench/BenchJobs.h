#pragma once
// The benchmarks' page lists: every page of their sources, in order.

#include <cstdint>
#include <vector>

#include "output/Job.h"

// Appends every page of each source (its pageCount), source by source, ids numbered on from the
// pages the job already has.
inline void AddEveryPage(Job& job, const std::vector<Source>& sources) {
  int32_t id = static_cast<int32_t>(job.pages.size()) + 1;
  for (const Source& s : sources)
    for (int32_t i = 0; i < s.pageCount; ++i) {
      PageItem page;
      page.id = id++;
      page.sourceId = s.id;
      page.pageIndex = i;
      job.pages.push_back(page);
    }
}
