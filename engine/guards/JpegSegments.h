// The header blocks of a JPEG file, walked from its start: the one walk behind reading the size a
// file declares and its EXIF orientation. Bounds are checked before every read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct JpegSegment {
  unsigned char marker = 0;
  size_t start = 0;   // offset of the marker's 0xFF
  size_t length = 0;  // the block's length field: the field itself and the body, not the marker
};

enum class JpegStep {
  Segment,    // *segment holds the next block; it may run past the bytes given
  ImageData,  // the scan (SOS) or the end (EOI) came before any further block
  CutShort,   // the next marker or its length lies beyond the bytes given
  Damaged,    // no marker where one must be, or a length below 2
};

// Whether the marker begins a frame header (SOF0 to SOF15; C4, C8 and CC are other blocks).
inline bool IsJpegFrameMarker(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Reads the block at *pos (2 for a whole file, just past its SOI), skipping fill bytes and the
// markers that carry no length (SOI, TEM, RSTn). On Segment, *pos moves past the block.
JpegStep NextJpegSegment(const unsigned char* data, size_t size, size_t* pos, JpegSegment* segment);

// The number of scans (SOS markers) in the JPEG, counting up to `limit` + 1 and stopping there;
// the entropy-coded data between them is stepped over byte by byte, so the count costs one pass
// over the bytes and nothing more.
size_t CountJpegScans(const unsigned char* data, size_t size, size_t limit);

// What a reader holds of the JPEG at once while it decodes it: 0 for a sequential picture whose
// first scan holds every component (decoded a row of blocks at a time) and for data that is no
// JPEG; for any other, the coefficients of the whole picture (two bytes for every sample of every
// component, at the component's sampling). Nothing when the bytes end before the first scan (a
// leading part of the data may be given).
std::optional<uint64_t> JpegHeldBytes(const unsigned char* data, size_t size);

// A JPEG walked as its bytes flow, in pieces of any size, for whether a reader decodes it within
// bounds. A sequential picture whose first scan holds every component is decoded a row of blocks at
// a time: always within. Any other (progressive, or components in scans of their own) is held
// whole until its last scan: within when its coefficients (two bytes for every sample of every
// component) take at most `maxHeld` bytes and it has at most kMaxJpegScans scans (each a pass over
// the whole picture). Data that is no JPEG decodes to nothing and is within. As a reader, the walk
// steps over stray bytes between blocks. Only the frame header and the first scan's header are
// kept.
struct JpegWalk {
  enum class State : unsigned char {
    Start,
    StartD8,
    Marker,
    MarkerCode,
    LengthHigh,
    LengthLow,
    Body,
  };
  uint64_t maxHeld = 0;
  State state = State::Start;
  unsigned char marker = 0;
  size_t left = 0;      // bytes of the block's body still to come
  bool keep = false;    // the block goes into `head`
  bool framed = false;
  size_t scans = 0;
  std::string head;     // SOI, the frame header and the first scan's header
  bool done = false;    // the picture ended, the data is no JPEG, or the verdict is in
  bool within = true;   // false for good once the picture is found beyond bounds
};

JpegWalk MakeJpegWalk(uint64_t maxHeld);

// Walks the next piece; false (and `done`) once the picture is found beyond bounds. Pieces after
// `done` are not looked at.
bool WalkJpeg(JpegWalk& walk, const unsigned char* data, size_t size);

// The walk over a JPEG held whole (bytes that end early: as far as they go).
bool JpegDecodesWithin(const unsigned char* data, size_t size, uint64_t maxHeld);
