/*
 * Turns the machine's free memory into a number of values a save may reach, and charges the save's
 * needs against it. SaveValuesForThisSave gives the starting figure, TakeSavedFilesCost lowers it
 * by the files taken from, and InPlaceWriteFits compares a file's objects with what is left.
 */
#include "output/SaveBudget.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "engine/guards/Bounds.h"
#include "output/Job.h"

FreeMemory ReadFreeMemory() {
  MEMORYSTATUSEX status{};
  // Windows refuses the call unless the structure's size is set first.
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return {};
  return {status.ullAvailPhys, status.ullAvailPageFile, status.ullAvailVirtual};
}

uint64_t SaveValuesTheMachineHolds(const FreeMemory& free) {
  if (free.physical == 0 && free.commit == 0 && free.addressSpace == 0) return kMaxSavedPageValues;
  // Past the memory that may be committed, or the address space, allocations fail; past the free
  // physical memory the save would page out the rest of the machine.
  const uint64_t hardLimit = std::min(free.commit, free.addressSpace);
  const uint64_t usable = std::min(free.physical, hardLimit);
  // Unsigned: subtracting without the test would wrap to a huge figure.
  const uint64_t spare = usable > kSaveMemoryKeptFree ? usable - kSaveMemoryKeptFree : 0;
  const uint64_t ownBudget = std::min(kMaxSavedPageValues * kSavedValueBytes, hardLimit);
  return std::max(spare, ownBudget) / kSavedValueBytes;
}

uint64_t CountSavedFiles(const Job& job) {
  std::set<int32_t> used;
  for (const PageItem& p : job.pages) used.insert(p.sourceId);
  std::set<int32_t> files;
  for (const Source& s : job.sources)
    if (!s.blank && used.count(s.id)) files.insert(s.id);
  return files.size();
}

bool TakeSavedFilesCost(uint64_t& values, uint64_t files) {
  const uint64_t perFile = kSavedSourceBytes / kSavedValueBytes;
  // Dividing avoids overflow in files * perFile. If perFile were 300, 1000 values would allow 3
  // files and leave 100; a fourth is refused.
  if (files > values / perFile) return false;
  values -= files * perFile;
  return true;
}

bool InPlaceWriteFits(uint64_t objects, uint64_t valuesLeft) {
  return objects <= std::min(valuesLeft, kMaxSavedPageValues);
}

namespace {
uint64_t gTestValues = 0;
}  // namespace

void SetSaveValuesForTests(uint64_t values) { gTestValues = values; }

uint64_t SaveValuesForThisSave() {
  return gTestValues != 0 ? gTestValues : SaveValuesTheMachineHolds(ReadFreeMemory());
}
