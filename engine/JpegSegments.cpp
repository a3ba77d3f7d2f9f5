#include "engine/JpegSegments.h"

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
