/*
 * Judges image files from their raw header bytes, before a decoder spends memory or time on them.
 * ReadDeclaredImageSize picks a format reader by signature, and each reader checks the length it
 * needs, reads the sides at fixed or walked offsets and returns through Sized or CutShort.
 * DeclaredImageFits holds that size to a caller's limit, while JudgePageImage holds it to the
 * decoded-memory bound and then checks the file's structure. The TIFF chain and GIF frame walkers
 * below work on whole files and follow offsets the file itself supplies. The functions share no
 * state.
 */
#include "engine/guards/ImageHeader.h"

#include "engine/guards/Bounds.h"
#include "engine/guards/JpegSegments.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The caller must have checked that the bytes are there. Four is the most that fits: the bytes 00
// 00 01 2C give 300, and a fifth would push the first one out.
uint32_t Big(const unsigned char* p, size_t bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

uint32_t Little(const unsigned char* p, size_t bytes) {
  uint32_t value = 0;
  // Testing before the decrement lets the unsigned index run down to 0 without wrapping. The last
  // byte is taken first, so 2C 01 gives 0x012C, or 300.
  for (size_t i = bytes; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

// The length is passed in, not measured, because the TIFF signatures contain a zero byte. The size
// is compared first, so memcmp stays inside the data.
bool StartsWith(const unsigned char* data, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

// The outcome when a header runs past the bytes given.
DeclaredSize CutShort(bool complete) { return complete ? DeclaredSize::Damaged : DeclaredSize::Unknown; }

// Writes the outputs on success alone, so after Damaged they still hold the zeros
// ReadDeclaredImageSize put there.
DeclaredSize Sized(uint32_t w, uint32_t h, uint32_t& width, uint32_t& height) {
  if (w == 0 || h == 0) return DeclaredSize::Damaged;
  width = w;
  height = h;
  return DeclaredSize::Read;
}

DeclaredSize ReadPng(const unsigned char* data, size_t size, bool complete, uint32_t& width, uint32_t& height) {
  // Signature (8 bytes), chunk length (4), chunk type (4), then width and height (4 each) make 24.
  if (size < 24) return CutShort(complete);
  if (std::memcmp(data + 12, "IHDR", 4) != 0) return DeclaredSize::Damaged;
  const uint32_t w = Big(data + 16, 4), h = Big(data + 20, 4);
  // PNG keeps its sides within 31 bits, so a set top bit means a broken header.
  if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return DeclaredSize::Damaged;
  return Sized(w, h, width, height);
}

DeclaredSize ReadJpeg(const unsigned char* data, size_t size, bool complete, uint32_t& width, uint32_t& height) {
  // Starts behind the two signature bytes. NextJpegSegment moves pos on at each call, and segments
  // that are not frame headers are passed over.
  size_t pos = 2;
  JpegSegment segment;
  for (;;) {
    switch (NextJpegSegment(data, size, &pos, &segment)) {
      case JpegStep::CutShort: return CutShort(complete);
      case JpegStep::Damaged:
      case JpegStep::ImageData: return DeclaredSize::Damaged;  // image data before any frame header
      case JpegStep::Segment: break;
    }
    if (!IsJpegFrameMarker(segment.marker)) continue;
    // The segment's length field (2 bytes), the sample precision (1), the height (2) and the width
    // (2) add up to 7. With the two marker bytes in front, the sides end at offset 9, which the
    // next check needs.
    if (segment.length < 7) return DeclaredSize::Damaged;
    if (segment.start + 9 > size) return CutShort(complete);
    const unsigned char* frame = data + segment.start;
    // JPEG stores the height before the width, hence offset 7 for the width and 5 for the height.
    return Sized(Big(frame + 7, 2), Big(frame + 5, 2), width, height);
  }
}

DeclaredSize ReadBmp(const unsigned char* data, size_t size, bool complete, uint32_t& width, uint32_t& height) {
  if (size < 18) return CutShort(complete);
  // A 14-byte file header comes first. The information header behind it opens with its own size,
  // which tells how wide the side fields are.
  const uint32_t header = Little(data + 14, 4);
  if (header == 12) {  // the old core header: unsigned 16-bit sides
    if (size < 22) return CutShort(complete);
    return Sized(Little(data + 18, 2), Little(data + 20, 2), width, height);
  }
  // From 16 bytes on, the header has room for its size field, two 32-bit sides and the two 16-bit
  // fields after them.
  if (header < 16) return DeclaredSize::Damaged;
  if (size < 26) return CutShort(complete);
  const int32_t w = static_cast<int32_t>(Little(data + 18, 4)), h = static_cast<int32_t>(Little(data + 22, 4));
  // A negative height stands for rows stored top down; its size is the same.
  if (w <= 0 || h == 0 || h == INT32_MIN) return DeclaredSize::Damaged;
  // Negating h cannot overflow, since INT32_MIN was turned away above.
  return Sized(static_cast<uint32_t>(w), static_cast<uint32_t>(h < 0 ? -h : h), width, height);
}

DeclaredSize ReadGif(const unsigned char* data, size_t size, bool complete, uint32_t& width, uint32_t& height) {
  if (size < 13) return CutShort(complete);
  const uint32_t screenW = Little(data + 6, 2), screenH = Little(data + 8, 2);
  size_t pos = 13;
  // The low three bits n stand for 2^(n+1) colours of 3 bytes each: n = 7 gives 2 << 7 = 256
  // colours, so 768 bytes are skipped.
  if (data[10] & 0x80) pos += 3 * (size_t{2} << (data[10] & 7));  // the global colour table
  for (;;) {
    if (pos >= size) return CutShort(complete);
    const unsigned char block = data[pos];
    if (block == 0x2C) {  // the first image: its place and size on the screen
      if (pos + 9 > size) return CutShort(complete);
      const uint32_t left = Little(data + pos + 1, 2), top = Little(data + pos + 3, 2);
      const uint32_t w = Little(data + pos + 5, 2), h = Little(data + pos + 7, 2);
      if (w == 0 || h == 0) return DeclaredSize::Damaged;
      // A frame may reach past the screen: on a screen 100 wide, a frame at left 50 and 80 wide
      // gives 130. All four values are 16-bit, so the sums cannot overflow.
      return Sized(std::max(screenW, left + w), std::max(screenH, top + h), width, height);
    }
    if (block != 0x21) return DeclaredSize::Damaged;  // the trailer, or anything else, before any image
    pos += 2;  // an extension: its label, then sub-blocks up to an empty one
    for (;;) {
      if (pos >= size) return CutShort(complete);
      const size_t length = data[pos];
      // Steps over the length byte and the data it announces. The empty block is stepped over too,
      // leaving pos on the next block.
      pos += 1 + length;
      if (length == 0) break;
    }
  }
}

DeclaredSize ReadTiff(const unsigned char* data, size_t size, bool complete, uint32_t& width, uint32_t& height) {
  // Reading data[0] ahead of the size check relies on the caller having matched the four signature
  // bytes.
  const bool little = data[0] == 'I';
  auto read = [&](size_t at, size_t bytes) { return little ? Little(data + at, bytes) : Big(data + at, bytes); };
  if (size < 8) return CutShort(complete);
  const size_t ifd = read(4, 4);
  // A smaller offset would place the directory inside the 8-byte file header.
  if (ifd < 8) return DeclaredSize::Damaged;
  if (ifd + 2 > size) return CutShort(complete);
  const size_t count = read(ifd, 2);
  uint32_t w = 0, h = 0;
  for (size_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 1 starts at 8 +
    // 2 + 12 = 22.
    const size_t entry = ifd + 2 + i * 12;
    if (entry + 12 > size) return CutShort(complete);
    const uint32_t tag = read(entry, 2), type = read(entry + 2, 2);
    // Tag 256 is the image width and 257 its height. If a tag is repeated, the last value wins.
    if (tag != 256 && tag != 257) continue;
    uint32_t value = 0;
    // Type 3 is a 16-bit value, stored in the first two bytes of the 4-byte value field in either
    // byte order. Reading all four would give a wrong number in a big-endian file.
    if (type == 3) value = read(entry + 8, 2);
    else if (type == 4) value = read(entry + 8, 4);
    else return DeclaredSize::Damaged;
    (tag == 256 ? w : h) = value;
  }
  // A side whose tag never appeared is still 0, which Sized reports as Damaged.
  return Sized(w, h, width, height);
}

DeclaredSize ReadWebp(const unsigned char* data, size_t size, bool complete, uint32_t& width, uint32_t& height) {
  if (size < 20) return CutShort(complete);
  const unsigned char* chunk = data + 12;
  if (std::memcmp(chunk, "VP8 ", 4) == 0) {
    if (size < 30) return CutShort(complete);
    // These three bytes are the start code of a VP8 key frame, behind the 3-byte frame tag at
    // offset 20.
    if (data[23] != 0x9D || data[24] != 0x01 || data[25] != 0x2A) return DeclaredSize::Damaged;
    // The top two bits of each field are a scaling hint, so only the lower 14 belong to the size.
    return Sized(Little(data + 26, 2) & 0x3FFF, Little(data + 28, 2) & 0x3FFF, width, height);
  }
  if (std::memcmp(chunk, "VP8L", 4) == 0) {
    if (size < 25) return CutShort(complete);
    if (data[20] != 0x2F) return DeclaredSize::Damaged;
    const uint32_t bits = Little(data + 21, 4);
    // Both sides are stored less one in 14 bits each, width lowest: bits 0 to 13 holding 299 mean
    // a width of 300.
    return Sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, width, height);
  }
  if (std::memcmp(chunk, "VP8X", 4) == 0) {
    if (size < 30) return CutShort(complete);
    return Sized(Little(data + 24, 3) + 1, Little(data + 27, 3) + 1, width, height);
  }
  return DeclaredSize::Damaged;
}

}  // namespace

DeclaredSize ReadDeclaredImageSize(const unsigned char* data, size_t size, bool complete, uint32_t& width,
                                   uint32_t& height) {
  width = height = 0;
  if (!data) return DeclaredSize::Unknown;
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return ReadPng(data, size, complete, width, height);
  if (StartsWith(data, size, "\xFF\xD8", 2)) return ReadJpeg(data, size, complete, width, height);
  if (StartsWith(data, size, "BM", 2)) return ReadBmp(data, size, complete, width, height);
  if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
    return ReadGif(data, size, complete, width, height);
  // These signatures match classic TIFF only; a BigTIFF carries 43 instead of 42 and comes out as
  // Unknown.
  if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4))
    return ReadTiff(data, size, complete, width, height);
  if (StartsWith(data, size, "RIFF", 4) && size >= 12 && std::memcmp(data + 8, "WEBP", 4) == 0)
    return ReadWebp(data, size, complete, width, height);
  return DeclaredSize::Unknown;
}

bool ImageSizeFits(uint32_t width, uint32_t height, const ImageSizeLimit& limit) {
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the pixel
  // limit.
  return width > 0 && height > 0 && width <= limit.maxSide && height <= limit.maxSide &&
         static_cast<uint64_t>(width) * height <= limit.maxPixels;
}

bool DeclaredImageFits(const unsigned char* data, size_t size, bool complete, const ImageSizeLimit& limit) {
  uint32_t width = 0, height = 0;
  switch (ReadDeclaredImageSize(data, size, complete, width, height)) {
    case DeclaredSize::Read: return ImageSizeFits(width, height, limit);
    case DeclaredSize::Damaged: return false;
    case DeclaredSize::Unknown: break;
  }
  return true;
}

namespace {

// The layout of a TIFF's directories: classic (2-byte entry count, 12-byte entries, 4-byte
// offsets) or BigTIFF (8, 20 and 8). False for bytes that are not a TIFF.
struct TiffLayout {
  bool little = false;
  size_t countBytes = 0, entryBytes = 0, offsetBytes = 0;
  uint64_t first = 0;  // the offset of the first directory

  uint64_t Read(const unsigned char* data, size_t at, size_t bytes) const {
    uint64_t value = 0;
    // Takes the most significant byte first in both orders: for four little-endian bytes the
    // offsets run 3, 2, 1, 0. The caller checks the range.
    for (size_t i = 0; i < bytes; ++i) value = value << 8 | data[at + (little ? bytes - 1 - i : i)];
    return value;
  }
};

bool ReadTiffLayout(const unsigned char* data, size_t size, TiffLayout& t) {
  if (!data || size < 8) return false;
  t.little = data[0] == 'I' && data[1] == 'I';
  if (!t.little && !(data[0] == 'M' && data[1] == 'M')) return false;
  // Read depends on t.little, so the byte order has to be settled before this.
  const uint64_t version = t.Read(data, 2, 2);
  if (version != 42 && version != 43) return false;
  const bool big = version == 43;
  if (big && size < 16) return false;
  t.countBytes = big ? 8 : 2;
  t.entryBytes = big ? 20 : 12;
  t.offsetBytes = big ? 8 : 4;
  t.first = big ? t.Read(data, 8, 8) : t.Read(data, 4, 4);
  return true;
}

// The offset of the pointer to the directory after the one at `at`; false when the directory or
// its pointer lies beyond the bytes (which ends the chain).
bool TiffLinkOf(const unsigned char* data, size_t size, const TiffLayout& t, uint64_t at, uint64_t& link) {
  // Offsets come from the file and may be any 64-bit value. Comparing at with size first keeps
  // size - at from wrapping, where at + countBytes could.
  if (at < 8 || at > size || size - at < t.countBytes) return false;
  const uint64_t count = t.Read(data, static_cast<size_t>(at), t.countBytes);
  // Each entry takes several bytes, so a count above the file size cannot fit. Refusing it also
  // keeps the multiplication below from overflowing.
  if (count > size) return false;
  // A classic directory at 8 with 10 entries has its pointer at 8 + 2 + 120 = 130.
  link = at + t.countBytes + count * t.entryBytes;
  return link <= size && size - link >= t.offsetBytes;
}

}  // namespace

bool TiffDirectoriesEnd(const unsigned char* data, size_t size) {
  TiffLayout t;
  if (!ReadTiffLayout(data, size, t)) return true;
  // Brent's walk: a directory is kept at each power of two of steps, and the chain loops when it
  // comes back to the one kept. No memory grows with the chain; a loop through the first n
  // directories is found within 3n steps.
  uint64_t next = t.first, kept = 0;
  // For directories at 8, 100 and 200, with 200 pointing back to 100, the walk keeps 8, then 200
  // two steps later, passes 100 again and returns false on meeting 200.
  size_t power = 1, steps = 0;
  for (size_t walked = 0; next != 0; ++walked) {
    if (walked == 3 * kMaxTiffDirectories) return true;  // not walked further: the decoders never see it
    uint64_t link = 0;
    if (!TiffLinkOf(data, size, t, next, link)) return true;  // beyond the bytes: the end
    // Has to come before kept is replaced, or a directory would be compared with itself. The
    // starting value 0 never matches, as the loop ends at 0.
    if (next == kept) return false;
    if (++steps == power) {
      kept = next;
      power *= 2;
      steps = 0;
    }
    next = t.Read(data, static_cast<size_t>(link), t.offsetBytes);
  }
  return true;
}

bool TiffFirstLink(const unsigned char* data, size_t size, size_t& at, size_t& bytes) {
  TiffLayout t;
  uint64_t link = 0;
  if (!ReadTiffLayout(data, size, t) || t.first == 0 || !TiffLinkOf(data, size, t, t.first, link)) return false;
  // A pointer of 0 marks the last directory. The outputs are left untouched on every false return.
  if (t.Read(data, static_cast<size_t>(link), t.offsetBytes) == 0) return false;
  at = static_cast<size_t>(link);
  bytes = t.offsetBytes;
  return true;
}

uint32_t DeclaredBytesPerPixel(const unsigned char* data, size_t size) {
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8) && size >= 26) {
    const uint32_t depth = data[24], type = data[25];
    // Grey with alpha is decoded as RGBA, palettes as one index a pixel.
    const uint32_t channels = type == 2 ? 3 : type == 4 || type == 6 ? 4 : 1;
    // Depths below 8 count as a full byte a sample: 16-bit RGBA gives 4 x 2 = 8 bytes, a 1-bit
    // grey image 1.
    return channels * (depth > 8 ? 2 : 1);
  }
  if (StartsWith(data, size, "\xFF\xD8", 2)) {
    size_t pos = 2;
    JpegSegment segment;
    while (NextJpegSegment(data, size, &pos, &segment) == JpegStep::Segment) {
      if (!IsJpegFrameMarker(segment.marker)) continue;
      // The component count follows the sides at offset 9, one byte beyond what ReadJpeg needs.
      if (segment.start + 10 > size) break;
      const uint32_t components = data[segment.start + 9];
      return components > 4 ? 4 : components < 1 ? 1 : components;
    }
  }
  // Also reached by a JPEG whose frame header was not found and a PNG cut before its colour type.
  return 4;
}

size_t GifFirstFrameEnd(const unsigned char* data, size_t size) {
  if (!data || size < 13 || !(StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))) return 0;
  size_t pos = 13;
  if (data[10] & 0x80) pos += 3 * (size_t{2} << (data[10] & 7));
  // Sub-blocks from `pos` up to the empty one; false when they run past the bytes.
  auto skipSubBlocks = [&]() {
    for (;;) {
      if (pos >= size) return false;
      const size_t length = data[pos];
      pos += 1 + length;
      if (length == 0) return true;
    }
  };
  for (;;) {
    if (pos >= size) return 0;
    if (data[pos] == 0x21) {
      pos += 2;
      if (!skipSubBlocks()) return 0;
      continue;
    }
    // An image descriptor takes 10 bytes with its separator, the last of them holding the flags of
    // the local colour table.
    if (data[pos] != 0x2C || pos + 10 > size) return 0;
    const unsigned char packed = data[pos + 9];
    pos += 10;
    if (packed & 0x80) pos += 3 * (size_t{2} << (packed & 7));
    pos += 1;  // the LZW code size
    if (!skipSubBlocks()) return 0;
    // pos now stands behind the frame's empty sub-block. Reaching the end of the bytes or the
    // trailer 0x3B means nothing follows the frame.
    return pos < size && data[pos] != 0x3B ? pos : 0;
  }
}

bool ImageStructureBounded(const unsigned char* data, size_t size) {
  if (!data) return true;
  // Only the byte order mark is compared, so BigTIFF files are walked as well; TiffDirectoriesEnd
  // checks the version itself.
  if (StartsWith(data, size, "II", 2) || StartsWith(data, size, "MM", 2)) return TiffDirectoriesEnd(data, size);
  if (StartsWith(data, size, "\xFF\xD8", 2)) return CountJpegScans(data, size, kMaxJpegScans) <= kMaxJpegScans;
  return true;
}

bool DecodedImageFits(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint64_t heldBytes) {
  if (width == 0 || height == 0 || width > kMaxDecodableSide || height > kMaxDecodableSide) return false;
  const uint64_t decoded = static_cast<uint64_t>(width) * height * bytesPerPixel;
  // The subtraction is reached only when decoded is within the bound, so it cannot wrap. A 1000 x
  // 500 picture at 4 bytes a pixel leaves the bound less 2,000,000 for the held bytes.
  return decoded <= kMaxDecodedImageBytes && heldBytes <= kMaxDecodedImageBytes - decoded;
}

ImageVerdict JudgePageImage(const unsigned char* data, size_t size) {
  uint32_t width = 0, height = 0;
  switch (ReadDeclaredImageSize(data, size, true, width, height)) {
    case DeclaredSize::Damaged: return ImageVerdict::Refused;
    case DeclaredSize::Read:
      // The size is judged before the structure, so an oversized file with a looping chain is
      // TooLarge, not Refused.
      if (!DecodedImageFits(width, height, DeclaredBytesPerPixel(data, size), size)) return ImageVerdict::TooLarge;
      break;
    case DeclaredSize::Unknown: break;
  }
  // Files of Unknown size come here too, which is how a BigTIFF still has its directory chain
  // checked.
  return ImageStructureBounded(data, size) ? ImageVerdict::Fits : ImageVerdict::Refused;
}
