// What the pages of one save may reach all together, from what the machine has free.
#include <gtest/gtest.h>

#include "engine/guards/Bounds.h"
#include "output/Job.h"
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

// Every file a save takes pages from costs it beside what the pages reach (20,000 one-page files
// pasted at once took 245 MB in the save alone, while their pages reach a few values each): the
// files are counted before any page, and a save whose files alone the memory cannot hold is refused
// before anything is read or written.
TEST(SaveBudget, TheFilesOfASaveAreCountedBeforeItsPages) {
  const uint64_t perFile = kSavedSourceBytes / kSavedValueBytes;
  const struct Case {
    const char* name;
    uint64_t values, files;
    bool fits;
    uint64_t left;
  } cases[] = {
      {"one document", kMaxSavedPageValues, 1, true, kMaxSavedPageValues - perFile},
      {"200 files added", kMaxSavedPageValues, 200, true, kMaxSavedPageValues - 200 * perFile},
      {"20,000 files pasted, the program's own budget", kMaxSavedPageValues, 20000, true,
       kMaxSavedPageValues - 20000 * perFile},
      {"more files than the memory holds", 100000, 100000 / perFile + 1, false, 100000},
      {"files that take all of it", 100 * perFile, 100, true, 0},
      {"nothing to save from", 500, 0, true, 500},
  };
  for (const Case& c : cases) {
    uint64_t values = c.values;
    EXPECT_EQ(TakeSavedFilesCost(values, c.files), c.fits) << c.name;
    EXPECT_EQ(values, c.left) << c.name;
  }
}

// Pictures and PDFs count once each however many of their pages are saved; blank pages and files
// no page is taken from are not counted.
TEST(SaveBudget, FilesOfASaveAreThoseItsPagesComeFrom) {
  Job job;
  for (int32_t id = 1; id <= 5; ++id) {
    Source s;
    s.id = id;
    s.pageCount = 3;
    s.isImage = id == 2;
    s.blank = id == 3;
    job.sources.push_back(s);
  }
  const int32_t pages[][2] = {{1, 0}, {1, 2}, {2, 0}, {3, 0}, {4, 1}, {4, 1}, {9, 0}};
  for (const auto& p : pages) {
    PageItem item;
    item.sourceId = p[0];
    item.pageIndex = p[1];
    job.pages.push_back(item);
  }
  EXPECT_EQ(CountSavedFiles(job), 3u) << "files 1, 2 and 4";
}

TEST(SaveBudget, WindowsTellsTheFreeMemory) {
  const FreeMemory free = ReadFreeMemory();
  EXPECT_GT(free.physical, 0u);
  EXPECT_GT(free.commit, 0u);
  EXPECT_GT(free.addressSpace, free.physical) << "a 64-bit process has far more address space than memory";
  EXPECT_GE(SaveValuesTheMachineHolds(free), kMaxSavedPageValues);
}

}  // namespace
