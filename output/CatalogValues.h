// What a save reaches of the catalog parts it reads whole to carry them over: the old-style /Dests
// dictionary, the /Names /Dests and /EmbeddedFiles trees and the /PageLabels number tree. A file
// may hold millions of small leaves there, cheap in bytes, which a save would read and copy
// without end; they are counted against the save's budget before anything is copied.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <string>

#include "engine/guards/Bounds.h"

// Takes from `valuesLeft` the values (objects, array items and dictionary entries, each object
// once) those parts of the source's catalog reach. False, with `valuesLeft` 0, as soon as they
// reach more than it held: the walk stops there.
bool TakeCatalogValues(QPDF& source, uint64_t& valuesLeft);

// How a file's catalog parts weigh against a save's budget.
enum class CatalogWeight {
  Fits,  // taken from the budget
  PastBound,  // they reach more than one file's catalog may (kMaxSavedCatalogValues)
  MachineShort,  // they would fit that, but not in what the machine still holds for the save
};

// What a file's catalog parts may reach with `valuesLeft` of the save's budget (in values of
// kSavedValueBytes): as many values of kSavedCatalogValueBytes as that holds, at most
// kMaxSavedCatalogValues.
uint64_t CatalogRoom(uint64_t valuesLeft);

// How parts that reached more than `room` allowed weigh: past one file's bound, or short of what
// the machine holds.
inline CatalogWeight WeightPastRoom(uint64_t room) {
  return room < kMaxSavedCatalogValues ? CatalogWeight::MachineShort : CatalogWeight::PastBound;
}

// Whether the source's catalog holds named destinations (old-style or in its name tree), embedded
// files or page labels: a refusal for its catalog parts names them only then.
bool HoldsNamesOrLabels(QPDF& source);

// The message of a save refused for the catalog parts of the file named, by how they weigh.
std::wstring CatalogRefusedMessage(CatalogWeight weight, const std::wstring& displayName);

// Weighs the source's catalog parts (TakeCatalogValues) against `valuesLeft`, the save's budget in
// values of kSavedValueBytes, at kSavedCatalogValueBytes each and at most kMaxSavedCatalogValues,
// and takes what they reach from it. The walk stops where the room ends, so that weighing never
// costs more than the save may hold. When they fit, `reached` (when given) is set to the values
// they reached, for TakeCatalogWeight.
CatalogWeight WeighCatalog(QPDF& source, uint64_t& valuesLeft, uint64_t* reached = nullptr);

// The same weighing and taking for parts already known to reach `reached` values (a document kept
// unchanged across a series of saves, such as the pages of a split, is not walked again).
CatalogWeight TakeCatalogWeight(uint64_t reached, uint64_t& valuesLeft);

// Message of a save refused because the named destinations and page labels of the file named
// need more memory than the program may use for them.
inline std::wstring CatalogTooLargeMessage(const std::wstring& displayName) {
  return L"「" + displayName + L"」里的命名目标和页码标签太多，存储需要的内存超出了 Tessaro 能用的限度，没有存储。";
}

// Message of a save refused because the named destinations and page labels of the file named
// need more memory than the machine has free.
inline std::wstring CatalogMachineShortMessage(const std::wstring& displayName) {
  return L"「" + displayName +
         L"」里的命名目标和页码标签太多，存储需要的内存已经超出这台电脑现在空闲的内存，没有存储。可以关掉别的程序再试"
         L"。";
}
