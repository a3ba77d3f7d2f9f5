#include "engine/guards/PngChunks.h"

#include <cstring>

namespace {

constexpr size_t kSignatureBytes = 8;
constexpr size_t kChunkFrameBytes = 12;  // length, type and checksum around the data

size_t ChunkLength(const unsigned char* p) {
  return static_cast<size_t>(p[0]) << 24 | static_cast<size_t>(p[1]) << 16 | static_cast<size_t>(p[2]) << 8 | p[3];
}

}  // namespace

bool IsNeededPngChunk(const unsigned char* type) {
  if (!(type[0] & 0x20)) return true;  // critical: an upper-case first letter
  static const char* const kKept[] = {"tRNS", "pHYs", "gAMA", "cHRM", "sRGB", "sBIT", "bKGD"};
  for (const char* kept : kKept)
    if (std::memcmp(type, kept, 4) == 0) return true;
  return false;
}

bool LeaveOutUnneededPngChunks(const unsigned char* data, size_t size, std::vector<unsigned char>& kept) {
  kept.clear();
  if (!data || size < kSignatureBytes) return false;
  // First a walk that only looks, so a file with nothing to leave out costs no copy.
  bool unneeded = false;
  size_t pos = kSignatureBytes;
  while (!unneeded && pos + kChunkFrameBytes <= size) {
    const size_t length = ChunkLength(data + pos);
    if (length > size - pos - kChunkFrameBytes) break;  // runs past the bytes
    const unsigned char* type = data + pos + 4;
    if (std::memcmp(type, "IEND", 4) == 0) {
      unneeded = pos + kChunkFrameBytes + length < size;  // bytes after the end
      break;
    }
    unneeded = !IsNeededPngChunk(type);
    pos += kChunkFrameBytes + length;
  }
  if (!unneeded) return false;
  kept.assign(data, data + kSignatureBytes);
  pos = kSignatureBytes;
  while (pos + kChunkFrameBytes <= size) {
    const size_t length = ChunkLength(data + pos);
    if (length > size - pos - kChunkFrameBytes) break;
    const unsigned char* type = data + pos + 4;
    const size_t end = pos + kChunkFrameBytes + length;
    if (IsNeededPngChunk(type)) kept.insert(kept.end(), data + pos, data + end);
    pos = end;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
  }
  kept.insert(kept.end(), data + pos, data + size);
  return true;
}
