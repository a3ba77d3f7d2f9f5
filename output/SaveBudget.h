// What a save may hold of the machine's memory. A hostile save shows in what one page reaches
// (kMaxSavedPageValues); the pages of an honest save all together may use what the machine has
// free, and a save that needs more is refused before anything is written.
#pragma once

#include <cstdint>
#include <string>

struct Job;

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

// The files a save takes pages from: the PDFs and pictures that at least one of its pages comes
// from, each counted once (blank pages have no file).
uint64_t CountSavedFiles(const Job& job);

// Takes what `files` files cost a save beside what their pages reach (kSavedSourceBytes each) from
// the values its pages may reach all together. False, with `values` unchanged, when the files alone
// take more than that: the save is refused before anything is read or written.
bool TakeSavedFilesCost(uint64_t& values, uint64_t files);

// Whether a save of one file's pages may write that file in place (its document becomes the
// output): qpdf's writer then reads every object the file's cross-reference places, `objects`, not
// only those the pages reach, at about kSavedValueBytes each (three million small objects packed
// in object streams took a save in place to 2.7 GB, qpdf --rotate alone to 2.7 GB). In place only
// when they fit what one save may hold of the program's memory (kMaxSavedPageValues) and what is
// left of this save's budget; otherwise the pages are copied, which reads what they reach.
bool InPlaceWriteFits(uint64_t objects, uint64_t valuesLeft);

// Message of a save refused because the files it takes pages from need more memory than is free.
inline std::wstring TooManyFilesMessage(uint64_t files) {
  return L"要存的 " + std::to_wstring(files) +
         L" 个文件需要的内存超出这台电脑现在空闲的内存，没有存储。可以关掉别的程序再试，或者分几次存，每次少存一些文件。";
}

// What the next saves may reach all together instead of what the machine holds, for tests that
// try the budget with small files; 0 goes back to the machine's free memory.
void SetSaveValuesForTests(uint64_t values);

// What a save starting now may reach all together: what the machine holds, or the tests' figure.
uint64_t SaveValuesForThisSave();
