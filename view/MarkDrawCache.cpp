/*
 * Keeps reference-counted drawing objects in one map, each under a key with the fingerprint it was
 * made for. A lookup stamps the piece with a rising tick; a changed fingerprint releases the old
 * piece before a new one is made. When the map is full, the oldest stamps are dropped first.
 */
#include "view/MarkDrawCache.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct Piece {
  uint64_t fingerprint = 0;
  IUnknown* object = nullptr;  // one reference
  uint64_t lastUse = 0;
};

struct Pieces {
  std::unordered_map<uint64_t, Piece> byKey;
  uint64_t tick = 0;
  void Clear() {
    for (auto& p : byKey) p.second.object->Release();
    byKey.clear();
  }
  ~Pieces() { Clear(); }
};
Pieces gPieces;

// Drops the least recently used quarter.
void MakeRoom() {
  std::vector<uint64_t> uses;
  uses.reserve(gPieces.byKey.size());
  for (const auto& p : gPieces.byKey) uses.push_back(p.second.lastUse);
  // Each call has its own tick, so stamps never tie. With 512 pieces the cut is at index 128, and
  // it goes too: 129 are dropped.
  auto cut = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 4);
  std::nth_element(uses.begin(), cut, uses.end());
  const uint64_t oldest = *cut;
  for (auto it = gPieces.byKey.begin(); it != gPieces.byKey.end();) {
    if (it->second.lastUse <= oldest) {
      it->second.object->Release();
      it = gPieces.byKey.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

IUnknown* GetMarkPiece(uint64_t key, uint64_t fingerprint, const std::function<IUnknown*()>& make) {
  const uint64_t now = ++gPieces.tick;
  auto found = gPieces.byKey.find(key);
  if (found != gPieces.byKey.end()) {
    if (found->second.fingerprint == fingerprint) {
      found->second.lastUse = now;
      return found->second.object;
    }
    found->second.object->Release();
    gPieces.byKey.erase(found);
  }
  IUnknown* object = make();
  if (!object) return nullptr;
  // Making room before inserting keeps the new piece itself from being dropped.
  if (gPieces.byKey.size() >= kMaxMarkPieces) MakeRoom();
  gPieces.byKey[key] = Piece{fingerprint, object, now};
  return object;
}

void ReleaseMarkPieces() { gPieces.Clear(); }

size_t CountMarkPieces() { return gPieces.byKey.size(); }
