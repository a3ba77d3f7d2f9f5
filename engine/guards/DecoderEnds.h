// Where PDFium's decoders stop in an inline picture's data, for the filters whose data tells its
// end only to its decoder (LZW, DCT). PDFium takes a filtered inline picture's data as the bytes
// its decoder consumed and then reads on to the keyword EI, so the end is found here by decoding
// the same way, counting what is consumed and keeping nothing.
#pragma once

#include <cstdint>
#include <string_view>

// LZW codes as PDFium's decoder reads them: the bytes it consumed (up to and with the end-of-data
// code, or the last whole code, or the code after one that refers past the table); 0 when it fails
// (a code that refers to nothing, or nothing decoded): PDFium then takes no data.
int64_t LzwDataEnd(std::string_view data, bool earlyChange);

// A JPEG picture's data (the rest of the content from the data's start) as PDFium's decoder reads
// it: the JPEG begins at the first FF D8 in it, is decoded row by row as far as it goes, and the
// bytes consumed from that FF D8 are what PDFium takes (counted from the data's start, as PDFium
// counts them). 0 when PDFium makes no decoder of it (no header, or narrower than `width`); -1
// when it is not decoded here: larger than kMaxInlineJpegEndSamples, a header PDFium may patch
// up, or past what is left of `budget` (taken from it as the bytes are looked at and decoded).
struct JpegEndBudget {
  uint64_t bytes = 0;    // looked at and copied
  uint64_t samples = 0;  // decoded
};
int64_t JpegDataEnd(std::string_view data, int64_t width, JpegEndBudget& budget);

// What finding the ends of the JPEG pictures of content of `contentBytes` bytes may cost: a few
// times its bytes, and the samples of a few of the largest pictures decoded here
// (kMaxInlineJpegEndSamplesTotal).
JpegEndBudget MakeJpegEndBudget(uint64_t contentBytes);
