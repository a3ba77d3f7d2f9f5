// What a save may hold of the machine's memory. A hostile save shows in what one page reaches
// (kMaxSavedPageValues); the pages of an honest save all together may use what the machine has
// free, and a save that needs more is refused before anything is written.
#pragma once

#include <cstdint>

// What Windows tells of the memory this process may still take, in bytes; all 0 when it could not
// tell.
struct FreeMemory {
  uint64_t physical = 0;      // physical memory free (in use by nothing, or by the file cache)
  uint64_t commit = 0;        // memory that may still be committed before allocations fail
  uint64_t addressSpace = 0;  // the process's own address space not yet taken
};

// Asks Windows now.
FreeMemory ReadFreeMemory();

// The values (objects, array items and dictionary entries) the pages of one save may reach all
// together with this much free: the free physical memory less what is kept free for the rest of
// the program and the system, at kSavedValueBytes each; never less than one page may reach, unless
// the memory that may still be committed or the address space holds less.
uint64_t SaveValuesTheMachineHolds(const FreeMemory& free);
