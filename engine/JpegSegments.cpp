#include "engine/JpegSegments.h"

#include <algorithm>
#include <optional>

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

bool JpegDecodesWithin(const unsigned char* data, size_t size, uint64_t maxHeld) {
  const uint64_t held = JpegHeldBytes(data, size).value_or(0);  // cut short: a reader decodes nothing
  if (held == 0) return true;
  return held <= maxHeld && CountJpegScans(data, size, kMaxJpegScans) <= kMaxJpegScans;
}
