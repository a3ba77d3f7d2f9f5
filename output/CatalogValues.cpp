#include "output/CatalogValues.h"

#include <algorithm>
#include <set>

#include "engine/guards/Bounds.h"

namespace {

struct Walk {
  uint64_t& left;
  std::set<QPDFObjGen> visited;
};

bool Take(Walk& w, uint64_t values) {
  if (values > w.left) {
    w.left = 0;
    return false;
  }
  w.left -= values;
  return true;
}

// Whether an indirect object is met for the first time; direct values always are.
bool FirstVisit(Walk& w, QPDFObjectHandle value) {
  return !value.isIndirect() || w.visited.insert(value.getObjGen()).second;
}

// A value with what it holds: an array's items, a dictionary's entries, and within them the direct
// arrays and dictionaries (a destination's array, an embedded file's /EF dictionary). References it holds
// lead to pages and streams, which the save weighs where it copies them.
bool TakeValue(Walk& w, QPDFObjectHandle value, int depth) {
  if (!FirstVisit(w, value) || depth > kMaxNameTreeDepth) return true;
  if (value.isArray()) {
    if (!Take(w, 1 + static_cast<uint64_t>(value.getArrayNItems()))) return false;
    for (QPDFObjectHandle item : value.aitems())
      if (!item.isIndirect() && (item.isArray() || item.isDictionary()) && !TakeValue(w, item, depth + 1)) return false;
    return true;
  }
  if (value.isDictionary()) {
    if (!Take(w, 1 + static_cast<uint64_t>(value.getKeys().size()))) return false;
    for (auto [key, item] : value.ditems())
      if (!item.isIndirect() && (item.isArray() || item.isDictionary()) && !TakeValue(w, item, depth + 1)) return false;
    return true;
  }
  return Take(w, 1);
}

// A name tree (`itemsKey` "/Names") or number tree ("/Nums"): each node with its entries, the
// items of its leaves and what their values hold, and its kids, counted before they are read.
bool TakeTree(Walk& w, QPDFObjectHandle node, const char* itemsKey, int depth) {
  if (!node.isDictionary() || depth > kMaxNameTreeDepth || !FirstVisit(w, node)) return true;
  if (!Take(w, 1 + static_cast<uint64_t>(node.getKeys().size()))) return false;
  QPDFObjectHandle items = node.getKey(itemsKey);
  if (items.isArray()) {
    if (!Take(w, static_cast<uint64_t>(items.getArrayNItems()))) return false;
    for (QPDFObjectHandle item : items.aitems())
      if ((item.isArray() || item.isDictionary()) && !TakeValue(w, item, 0)) return false;
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray()) {
    if (!Take(w, static_cast<uint64_t>(kids.getArrayNItems()))) return false;
    for (QPDFObjectHandle kid : kids.aitems())
      if (!TakeTree(w, kid, itemsKey, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool TakeCatalogValues(QPDF& source, uint64_t& valuesLeft) {
  Walk w{valuesLeft, {}};
  QPDFObjectHandle catalog = source.getRoot();
  QPDFObjectHandle dests = catalog.getKey("/Dests");
  if (dests.isDictionary()) {
    if (!TakeValue(w, dests, 0)) return false;
    for (auto [key, dest] : dests.ditems())
      if (dest.isIndirect() && !TakeValue(w, dest, 0)) return false;
  }
  QPDFObjectHandle names = catalog.getKey("/Names");
  if (names.isDictionary()) {
    if (!TakeTree(w, names.getKey("/Dests"), "/Names", 0)) return false;
    if (!TakeTree(w, names.getKey("/EmbeddedFiles"), "/Names", 0)) return false;
  }
  return TakeTree(w, catalog.getKey("/PageLabels"), "/Nums", 0);
}

uint64_t CatalogRoom(uint64_t valuesLeft) {
  const uint64_t room =
      std::min(valuesLeft, UINT64_MAX / kSavedValueBytes) * kSavedValueBytes / kSavedCatalogValueBytes;
  return std::min(room, kMaxSavedCatalogValues);
}

bool HoldsNamesOrLabels(QPDF& source) {
  QPDFObjectHandle catalog = source.getRoot();
  if (!catalog.isDictionary()) return false;
  QPDFObjectHandle names = catalog.getKey("/Names");
  return catalog.getKey("/Dests").isDictionary() || catalog.getKey("/PageLabels").isDictionary() ||
         (names.isDictionary() &&
          (names.getKey("/Dests").isDictionary() || names.getKey("/EmbeddedFiles").isDictionary()));
}

std::wstring CatalogRefusedMessage(CatalogWeight weight, const std::wstring& displayName) {
  return weight == CatalogWeight::PastBound ? CatalogTooLargeMessage(displayName)
                                            : CatalogMachineShortMessage(displayName);
}

namespace {

// Takes `used` catalog values of the room from the save's budget.
void TakeFromBudget(uint64_t used, uint64_t& valuesLeft) {
  const uint64_t taken = (used * kSavedCatalogValueBytes + kSavedValueBytes - 1) / kSavedValueBytes;
  valuesLeft -= std::min(taken, valuesLeft);
}

}  // namespace

CatalogWeight WeighCatalog(QPDF& source, uint64_t& valuesLeft, uint64_t* reached) {
  const uint64_t room = CatalogRoom(valuesLeft);
  uint64_t left = room;
  const bool fits = TakeCatalogValues(source, left);
  TakeFromBudget(room - left, valuesLeft);
  if (fits && reached) *reached = room - left;
  return fits ? CatalogWeight::Fits : WeightPastRoom(room);
}

CatalogWeight TakeCatalogWeight(uint64_t reached, uint64_t& valuesLeft) {
  const uint64_t room = CatalogRoom(valuesLeft);
  // The walk takes what is left of the room and stops where the parts reach past it.
  TakeFromBudget(std::min(reached, room), valuesLeft);
  return reached <= room ? CatalogWeight::Fits : WeightPastRoom(room);
}
