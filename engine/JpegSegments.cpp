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
