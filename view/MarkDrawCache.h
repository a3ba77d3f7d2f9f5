// The device-independent pieces of drawn marks kept between frames: the laid-out text of a text
// box or a note's bubble, the path of an ink stroke, the rectangles of a highlight as one shape.
// Each is kept for one mark at one size on screen (the page and its thumbnail hold one each), and
// made again only when what it shows changes, so that a frame costs the same however much a mark
// holds. UI thread only.
#pragma once

#include <unknwn.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// At most this many pieces are kept; beyond it the least recently used go.
constexpr size_t kMaxMarkPieces = 512;

// The piece kept under `key` when it was made for `fingerprint` (what it shows); otherwise `make`
// is called and its result (one reference, or null, which is not kept) replaces it. The cache
// owns the piece; it stays valid until the next call.
IUnknown* GetMarkPiece(uint64_t key, uint64_t fingerprint, const std::function<IUnknown*()>& make);

template <typename T>
T* GetMarkPieceAs(uint64_t key, uint64_t fingerprint, const std::function<T*()>& make) {
  return static_cast<T*>(GetMarkPiece(key, fingerprint, [&]() -> IUnknown* { return make(); }));
}

// Releases every piece (device loss, exit).
void ReleaseMarkPieces();

// How many pieces are kept, for the tests.
size_t CountMarkPieces();
