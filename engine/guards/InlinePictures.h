// Inline pictures of content streams ("BI <dictionary> ID <data> EI"). A reader decodes an inline
// picture's data whole while it reads the content, to find where the data ends, whatever size the
// picture says it has: a few kilobytes of content may hold data that inflates to gigabytes. The
// watch looks at decoded content as it flows, in pieces of any size, and decodes every inline
// picture's data as such a reader would, counting what it gives without keeping it. A JPEG picture
// is decoded whole by readers too (to find its end, and again to draw it): its blocks are walked
// as for a JPEG of an image object (JpegWalk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct InlineDecoder;  // one picture's data, decoded and counted as it flows (InlinePictures.cpp)

struct InlinePictureWatch {
  uint64_t limit = 0;  // what one picture's data may decode to; all of them together twice that
  uint64_t jpegHeldLimit = 0;  // what a JPEG picture may take held whole (JpegWalk)
  bool over = false;   // set for good once a picture's data went past it (or the watch gave up)
  // The look for "BI ... ID" across pieces.
  bool inDictionary = false;
  std::string dictionary;  // the text after "BI" so far
  uint32_t recent = 0x20202020;  // the last four bytes seen, the newest lowest
  std::vector<std::shared_ptr<InlineDecoder>> decoders;  // pictures whose data is still flowing
  uint64_t decodedTotal = 0;
  std::vector<unsigned char> scratch;  // where decoders put what they give
  // What the content looked at holds, for its weight (ContentMayWeighPast): its bytes and the
  // marked-content levels it may begin (CountMarkBegins).
  uint64_t contentBytes = 0;
  uint64_t markBegins = 0;
  uint16_t markCarry = 0;
};

InlinePictureWatch MakeInlinePictureWatch(uint64_t limit, uint64_t jpegHeldLimit);

// Looks at the next piece of decoded content; false (and `over` set) once an inline picture's data
// decodes past the limit or a JPEG picture is beyond its bounds. Pieces after that are not looked
// at.
bool WatchInlinePictures(InlinePictureWatch& watch, const unsigned char* data, size_t size);

// The same over content held whole.
bool InlinePicturesWithin(const std::string& content, uint64_t limit, uint64_t jpegHeldLimit);

// Looks at content deflated once (zlib's format, no parameters), inflated as it is looked at; false
// too when it inflates past `decodeLimit`. What came before a fault in the data is looked at, as
// readers keep it.
bool WatchDeflatedInlinePictures(InlinePictureWatch& watch, const unsigned char* data, size_t size,
                                 uint64_t decodeLimit);
