#include "engine/guards/JpegSegments.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/guards/Bounds.h"

JpegStep NextJpegSegment(const unsigned char* data, size_t size, size_t* pos, JpegSegment* segment) {
  for (;;) {
    const size_t at = *pos;
    if (at + 2 > size || at + 2 < at) return JpegStep::CutShort;
    if (data[at] != 0xFF) return JpegStep::Damaged;
    const unsigned char marker = data[at + 1];
    if (marker == 0xFF) {  // a fill byte
      *pos = at + 1;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      *pos = at + 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return JpegStep::ImageData;
    if (at + 4 > size) return JpegStep::CutShort;
    const size_t length = static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
    if (length < 2) return JpegStep::Damaged;
    segment->marker = marker;
    segment->start = at;
    segment->length = length;
    *pos = at + 2 + length;
    return JpegStep::Segment;
  }
}

size_t CountJpegScans(const unsigned char* data, size_t size, size_t limit) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  size_t scans = 0;
  size_t pos = 2;
  JpegSegment segment;
  while (scans <= limit) {
    const JpegStep step = NextJpegSegment(data, size, &pos, &segment);
    if (step == JpegStep::Segment) continue;
    if (step != JpegStep::ImageData) break;
    // pos is at a SOS or EOI marker.
    if (pos + 4 > size || data[pos + 1] != 0xDA) break;
    ++scans;
    // Past the scan header, then through the entropy-coded data to the next marker: a 0xFF
    // followed by 0 is a data byte, by 0xFF a fill byte, by a restart marker part of the scan.
    size_t at = pos + 2 + (static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3]);
    for (;;) {
      while (at < size && data[at] != 0xFF) ++at;
      if (at + 1 >= size) return scans;
      const unsigned char next = data[at + 1];
      if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
        at += next == 0xFF ? 1 : 2;
        continue;
      }
      break;
    }
    pos = at;
  }
  return scans;
}

std::optional<uint64_t> JpegHeldBytes(const unsigned char* data, size_t size) {
  if (!data || size < 4) return std::nullopt;
  if (data[0] != 0xFF || data[1] != 0xD8) return 0;
  size_t pos = 2;
  JpegSegment segment;
  bool framed = false, progressive = false;
  uint64_t components = 0, held = 0;
  JpegStep step;
  while ((step = NextJpegSegment(data, size, &pos, &segment)) == JpegStep::Segment) {
    const unsigned char m = segment.marker;
    if (!IsJpegFrameMarker(m)) continue;
    if (segment.start + 10 > size) return std::nullopt;
    const unsigned char* frame = data + segment.start;
    const uint64_t height = static_cast<uint64_t>(frame[5]) << 8 | frame[6];
    const uint64_t width = static_cast<uint64_t>(frame[7]) << 8 | frame[8];
    components = frame[9];
    progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
    framed = true;
    if (segment.start + 10 + 3 * components > size) return std::nullopt;
    // Each component's samples, at its share of the largest sampling factors, in whole blocks of
    // 8 x 8 (a factor of 0 is read as 1, as it cannot be).
    uint64_t mostH = 1, mostV = 1;
    for (uint64_t c = 0; c < components; ++c) {
      const unsigned char factors = frame[11 + 3 * c];
      mostH = std::max<uint64_t>(mostH, factors >> 4);
      mostV = std::max<uint64_t>(mostV, factors & 15);
    }
    held = 0;
    for (uint64_t c = 0; c < components; ++c) {
      const unsigned char factors = frame[11 + 3 * c];
      const uint64_t h = std::max<uint64_t>(1, factors >> 4), v = std::max<uint64_t>(1, factors & 15);
      const uint64_t across = (width * h + mostH - 1) / mostH, down = (height * v + mostV - 1) / mostV;
      held += ((across + 7) / 8) * ((down + 7) / 8) * 64 * 2;
    }
  }
  if (step == JpegStep::CutShort || (step == JpegStep::ImageData && pos + 5 > size)) return std::nullopt;
  if (!framed || step != JpegStep::ImageData || data[pos + 1] != 0xDA) return 0;  // nothing to decode
  // The first scan: a sequential picture whose scan holds every component is decoded a row of
  // blocks at a time; any other is held whole until its last scan.
  if (!progressive && data[pos + 4] >= components) return 0;
  return held;
}

JpegWalk MakeJpegWalk(uint64_t maxHeld) {
  JpegWalk walk;
  walk.maxHeld = maxHeld;
  return walk;
}

namespace {

bool IsRestartMarker(unsigned char m) { return m >= 0xD0 && m <= 0xD7; }

// A marker read after the picture's start.
void TakeMarker(JpegWalk& walk, unsigned char m) {
  using State = JpegWalk::State;
  if (m == 0xD9 || m == 0xD8) {  // the end; a second start is an error to a reader
    walk.done = true;
  } else if (IsRestartMarker(m) || m == 0x01) {
    walk.state = State::Marker;  // no length: part of a scan's data
  } else {
    walk.marker = m;
    walk.state = State::LengthHigh;
  }
}

// The block's body has been read.
void EndBlock(JpegWalk& walk) {
  walk.state = JpegWalk::State::Marker;  // a scan's data, or the next block
  if (walk.marker != 0xDA || walk.scans != 1) return;
  const uint64_t held =
      JpegHeldBytes(reinterpret_cast<const unsigned char*>(walk.head.data()), walk.head.size()).value_or(0);
  if (held == 0) {
    walk.done = true;  // decoded a row of blocks at a time: nothing more to look at
  } else if (held > walk.maxHeld) {
    walk.done = true;
    walk.within = false;
  }
}

// The length of a block has been read.
void BeginBlock(JpegWalk& walk) {
  using State = JpegWalk::State;
  if (walk.left < 2) {  // an error to a reader
    walk.done = true;
    return;
  }
  const unsigned char m = walk.marker;
  const unsigned char length[2] = {static_cast<unsigned char>(walk.left >> 8), static_cast<unsigned char>(walk.left)};
  walk.left -= 2;
  walk.keep = false;
  if (IsJpegFrameMarker(m)) {
    if (walk.framed) {  // a second frame is an error to a reader
      walk.done = true;
      return;
    }
    walk.framed = walk.keep = true;
  } else if (m == 0xDA) {
    if (!walk.framed) {  // a scan before the frame is an error to a reader
      walk.done = true;
      return;
    }
    if (++walk.scans > kMaxJpegScans) {
      walk.done = true;
      walk.within = false;
      return;
    }
    walk.keep = walk.scans == 1;
  }
  if (walk.keep) {
    walk.head += '\xFF';
    walk.head += static_cast<char>(m);
    walk.head.append(reinterpret_cast<const char*>(length), 2);
  }
  walk.state = State::Body;
  if (walk.left == 0) EndBlock(walk);
}

}  // namespace

bool WalkJpeg(JpegWalk& walk, const unsigned char* data, size_t size) {
  using State = JpegWalk::State;
  size_t i = 0;
  while (i < size && !walk.done) {
    const unsigned char c = data[i];
    switch (walk.state) {
      case State::Start:
        if (c != 0xFF) walk.done = true;
        walk.state = State::StartD8;
        ++i;
        break;
      case State::StartD8:
        if (c != 0xD8) walk.done = true;
        walk.head.assign("\xFF\xD8", 2);
        walk.state = State::Marker;
        ++i;
        break;
      case State::Marker: {
        // Bytes up to the next 0xFF are stepped over: a scan's data, or stray bytes between blocks
        // (readers step over those too).
        const void* ff = std::memchr(data + i, 0xFF, size - i);
        if (!ff) {
          i = size;
          break;
        }
        i = static_cast<size_t>(static_cast<const unsigned char*>(ff) - data) + 1;
        walk.state = State::MarkerCode;
        break;
      }
      case State::MarkerCode:  // 0 after 0xFF is a data byte, 0xFF a fill byte
        if (c == 0x00)
          walk.state = State::Marker;
        else if (c != 0xFF)
          TakeMarker(walk, c);
        ++i;
        break;
      case State::LengthHigh:
        walk.left = static_cast<size_t>(c) << 8;
        walk.state = State::LengthLow;
        ++i;
        break;
      case State::LengthLow:
        walk.left |= c;
        ++i;
        BeginBlock(walk);
        break;
      case State::Body: {
        const size_t n = std::min(walk.left, size - i);
        if (walk.keep) walk.head.append(reinterpret_cast<const char*>(data + i), n);
        walk.left -= n;
        i += n;
        if (walk.left == 0) EndBlock(walk);
        break;
      }
    }
  }
  return walk.within;
}

bool JpegDecodesWithin(const unsigned char* data, size_t size, uint64_t maxHeld) {
  if (!data) return true;
  JpegWalk walk = MakeJpegWalk(maxHeld);
  return WalkJpeg(walk, data, size);
}
