// What the pages of one save may reach all together, from what the machine has free.
#include <gtest/gtest.h>

#include "engine/guards/Bounds.h"
#include "output/SaveBudget.h"

namespace {

constexpr uint64_t kMB = 1ull << 20, kGB = 1ull << 30, kTB = 1ull << 40;

TEST(SaveBudget, ValuesFollowTheFreeMemoryWithinWhatMayBeCommitted) {
  const struct Case {
    const char* name;
    FreeMemory free;
    uint64_t values;
  } cases[] = {
      {"Windows could not tell: the program's own budget", {0, 0, 0}, kMaxSavedPageValues},
      {"plenty free: all of it but what is kept free",
       {16 * kGB, 40 * kGB, 128 * kTB},
       (16 * kGB - kSaveMemoryKeptFree) / kSavedValueBytes},
      {"a merge of manuals on a machine with 3 GB free",
       {3 * kGB, 8 * kGB, 128 * kTB},
       (3 * kGB - kSaveMemoryKeptFree) / kSavedValueBytes},
      {"little free: still the program's own budget", {300 * kMB, 4 * kGB, 128 * kTB}, kMaxSavedPageValues},
      {"just what is kept free", {kSaveMemoryKeptFree, 4 * kGB, 128 * kTB}, kMaxSavedPageValues},
      {"the memory that may be committed runs out first",
       {16 * kGB, 2 * kGB, 128 * kTB},
       (2 * kGB - kSaveMemoryKeptFree) / kSavedValueBytes},
      {"less may be committed than the own budget", {16 * kGB, 300 * kMB, 128 * kTB}, 300 * kMB / kSavedValueBytes},
      {"the address space runs out first",
       {16 * kGB, 40 * kGB, 3 * kGB},
       (3 * kGB - kSaveMemoryKeptFree) / kSavedValueBytes},
      {"nothing may be committed", {16 * kGB, 0, 128 * kTB}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveValuesTheMachineHolds(c.free), c.values) << c.name;
}

TEST(SaveBudget, WindowsTellsTheFreeMemory) {
  const FreeMemory free = ReadFreeMemory();
  EXPECT_GT(free.physical, 0u);
  EXPECT_GT(free.commit, 0u);
  EXPECT_GT(free.addressSpace, free.physical) << "a 64-bit process has far more address space than memory";
  EXPECT_GE(SaveValuesTheMachineHolds(free), kMaxSavedPageValues);
}

}  // namespace
