// The outline (bookmarks) of a saved PDF, built from the job's outline per origin source.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <map>

#include "output/Job.h"

// Page key: the source id shifted left by 24 bits, or the page index in that source.
inline int64_t MakePageKey(int32_t sourceId, int32_t pageIndex) {
  return (static_cast<int64_t>(sourceId) << 24) | static_cast<int64_t>(pageIndex);
}

// Writes /Outlines for the job's pages (referring to origin sources) through the page map.
void WriteOutlines(QPDF& out, const Job& job, std::map<int64_t, QPDFObjectHandle>& pageMap);
