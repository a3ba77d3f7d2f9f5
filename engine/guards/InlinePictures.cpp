#include "engine/guards/InlinePictures.h"

#include <cstring>

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "engine/guards/Bounds.h"
#include "engine/guards/ContentTokens.h"
#include "engine/guards/JpegSegments.h"

// How a reader finds the end of an inline picture's data: by decoding it with its first filter.
// Jpeg: the data is a JPEG (DCT is the first filter); Hex and Ascii85 are decoded only for a JPEG
// under them.
enum class InlineFilter { None, Flate, Lzw, RunLength, Hex, Ascii85, Jpeg };

// One picture's data as a reader decodes it: only how much it gives is kept.
struct InlineDecoder {
  InlineFilter filter = InlineFilter::None;
  bool done = false;    // the data ended (or cannot be decoded further)
  bool ended = false;   // ... at its end-of-data mark
  std::weak_ptr<InlineDecoder> sibling;  // LZW: the decoder of the other early change
  uint64_t given = 0;   // bytes decoded so far
  // Flate.
  z_stream z{};
  bool zReady = false;
  // LZW: the length of each table entry's string is all that counting needs.
  int earlyChange = 1;
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  int codeWidth = 9;
  uint32_t next = 258;
  int64_t previous = -1;  // the length of the previous code's string; -1 after a clear
  std::vector<uint32_t> lengths;
  // LZW over a JPEG: each entry's string as the entry before it and one byte more, for the bytes.
  std::vector<uint16_t> lzwPrefix;
  std::vector<unsigned char> lzwLast, lzwFirst;
  int32_t previousCode = -1;
  // Run-length: bytes of a literal run still to come, or a repeat count waiting for its byte.
  int literalLeft = 0;
  int repeatCount = 0;
  // Hex: the first digit of a byte, or -1.
  int highDigit = -1;
  // ASCII85: the group of five digits so far, and how many.
  uint32_t group = 0;
  int groupDigits = 0;
  // A JPEG (the last filter DCT), walked on what the first filter gives, or on the data itself.
  std::unique_ptr<JpegWalk> jpeg;
  bool beyond = false;  // the JPEG is beyond what a reader decodes within bounds

  ~InlineDecoder() {
    if (zReady) inflateEnd(&z);
  }
};

namespace {

constexpr size_t kMaxDictionaryText = 4096;  // an inline picture's dictionary is short
constexpr size_t kScratchBytes = 64 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name as readers take it: "#" and two hexadecimal digits stand for that byte.
std::string NameDecoded(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '#' && i + 2 < name.size() && HexDigit(name[i + 1]) >= 0 && HexDigit(name[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(name[i + 1]) * 16 + HexDigit(name[i + 2]));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The tokens of an inline picture's dictionary as far as the filter needs them: names, numbers,
// brackets; anything else read as a word.
std::vector<std::string> DictionaryTokens(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size() && tokens.size() < 256) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsPdfWhite(c)) {
      ++i;
    } else if (c == '[' || c == ']') {
      tokens.emplace_back(1, static_cast<char>(c));
      ++i;
    } else if (c == '/') {
      size_t end = i + 1;
      while (end < text.size() && IsPdfRegular(static_cast<unsigned char>(text[end]))) ++end;
      tokens.push_back(NameDecoded(text.substr(i, end - i)));
      i = end;
    } else if (IsPdfDelimiter(c)) {
      ++i;
    } else {
      size_t end = i + 1;
      while (end < text.size() && IsPdfRegular(static_cast<unsigned char>(text[end]))) ++end;
      tokens.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  return tokens;
}

// The filters of an inline picture as far as the watch needs them.
struct InlineFilters {
  InlineFilter first = InlineFilter::None;  // readers find the end of the data by this one
  bool jpeg = false;   // the picture is a JPEG under `first` (or DCT is the first filter)
  int earlyChange = 1;  // LZW's
};

InlineFilter FilterNamed(const std::string& name) {
  if (name == "/Fl" || name == "/FlateDecode") return InlineFilter::Flate;
  if (name == "/LZW" || name == "/LZWDecode") return InlineFilter::Lzw;
  if (name == "/RL" || name == "/RunLengthDecode") return InlineFilter::RunLength;
  if (name == "/AHx" || name == "/ASCIIHexDecode") return InlineFilter::Hex;
  if (name == "/A85" || name == "/ASCII85Decode") return InlineFilter::Ascii85;
  if (name == "/DCT" || name == "/DCTDecode") return InlineFilter::Jpeg;
  return InlineFilter::None;
}

// The first filter the dictionary names (readers decode an inline picture's data by that one),
// whether the picture is a JPEG the watch walks, and LZW's early change. A JPEG is walked when
// DCT is the first filter or follows one of flate, LZW, run-length, hex and ASCII85 alone.
InlineFilters FiltersOf(const std::string& dictionary) {
  const std::vector<std::string> tokens = DictionaryTokens(dictionary);
  InlineFilters filters;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i] == "/EarlyChange" && tokens[i + 1] == "0") filters.earlyChange = 0;
    if (tokens[i] != "/F" && tokens[i] != "/Filter") continue;
    std::vector<InlineFilter> named;
    if (tokens[i + 1] != "[") {
      named.push_back(FilterNamed(tokens[i + 1]));
    } else {
      for (size_t k = i + 2; k < tokens.size() && tokens[k] != "]" && named.size() < 16; ++k)
        named.push_back(FilterNamed(tokens[k]));
    }
    if (named.empty()) continue;
    filters.first = named[0];
    filters.jpeg = named[0] == InlineFilter::Jpeg ||
                   (named.size() == 2 && named[1] == InlineFilter::Jpeg &&
                    (named[0] == InlineFilter::Flate || named[0] == InlineFilter::Lzw ||
                     named[0] == InlineFilter::RunLength || named[0] == InlineFilter::Hex ||
                     named[0] == InlineFilter::Ascii85));
    if ((filters.first == InlineFilter::Hex || filters.first == InlineFilter::Ascii85) && !filters.jpeg)
      filters.first = InlineFilter::None;
  }
  return filters;
}

// What the first filter gave goes on to the JPEG's walk.
void WalkDecoded(InlineDecoder& d, const unsigned char* data, size_t size) {
  if (!d.jpeg || d.jpeg->done || size == 0) return;
  if (!WalkJpeg(*d.jpeg, data, size)) d.beyond = true;
}

void FeedFlate(InlineDecoder& d, const unsigned char* data, size_t size, std::vector<unsigned char>& scratch,
               uint64_t stopAt) {
  d.z.next_in = const_cast<Bytef*>(data);
  d.z.avail_in = static_cast<uInt>(size);
  while (!d.done && d.given <= stopAt) {
    d.z.next_out = scratch.data();
    d.z.avail_out = static_cast<uInt>(scratch.size());
    const uInt takenBefore = d.z.avail_in;
    const int status = inflate(&d.z, Z_NO_FLUSH);
    const size_t gave = scratch.size() - d.z.avail_out;
    d.given += gave;
    WalkDecoded(d, scratch.data(), gave);
    if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) d.done = true;
    if (d.z.avail_out != 0) break;                          // all taken, nothing more to give now
    if (gave == 0 && d.z.avail_in == takenBefore) break;   // no progress either way
  }
}

// What a filter decodes goes to the JPEG's walk through scratch, a piece at a time.
struct ScratchOut {
  InlineDecoder& d;
  std::vector<unsigned char>& scratch;
  size_t out = 0;
  void Put(unsigned char byte) {
    if (out == scratch.size()) Flush();
    scratch[out++] = byte;
    ++d.given;
  }
  void Flush() {
    WalkDecoded(d, scratch.data(), out);
    out = 0;
  }
};

unsigned char LzwFirstByte(const InlineDecoder& d, uint32_t code) {
  return code < 256 ? static_cast<unsigned char>(code) : d.lzwFirst[code];
}

// Puts the string of a code the table holds.
void PutLzwString(const InlineDecoder& d, uint32_t code, ScratchOut& out) {
  unsigned char reversed[4096];
  size_t n = 0;
  while (code >= 258 && n + 1 < sizeof reversed) {
    reversed[n++] = d.lzwLast[code];
    code = d.lzwPrefix[code];
  }
  reversed[n++] = static_cast<unsigned char>(code);
  while (n > 0) out.Put(reversed[--n]);
}

void LzwCode(InlineDecoder& d, uint32_t code, ScratchOut* out) {
  if (code == 256) {
    d.next = 258;
    d.codeWidth = 9;
    d.previous = -1;
    d.previousCode = -1;
    return;
  }
  if (code == 257) {
    d.done = d.ended = true;
    return;
  }
  int64_t length = 0;
  if (code < 256) {
    length = 1;
  } else if (d.previous >= 0 && code < d.next) {
    length = d.lengths[code];
  } else if (d.previous >= 0 && code == d.next) {
    length = d.previous + 1;  // the previous string and its own first byte
  } else {
    d.done = true;  // a code the table does not hold
    return;
  }
  const bool bytes = out && d.jpeg && !d.jpeg->done;
  if (bytes) {
    // The string's bytes: a code the table holds, or (the code about to be added) the previous
    // string and its first byte. They are counted below, as without the bytes.
    const uint64_t given = d.given;
    if (code < d.next) {
      PutLzwString(d, code, *out);
    } else {
      PutLzwString(d, static_cast<uint32_t>(d.previousCode), *out);
      out->Put(LzwFirstByte(d, static_cast<uint32_t>(d.previousCode)));
    }
    d.given = given;
  }
  if (d.previous >= 0 && d.next < 4096) {
    if (!d.lzwPrefix.empty()) {
      const uint32_t before = static_cast<uint32_t>(d.previousCode);
      d.lzwPrefix[d.next] = static_cast<uint16_t>(before);
      d.lzwFirst[d.next] = LzwFirstByte(d, before);
      d.lzwLast[d.next] = code == d.next ? LzwFirstByte(d, before) : LzwFirstByte(d, code);
    }
    d.lengths[d.next++] = static_cast<uint32_t>(d.previous + 1);
  }
  d.given += static_cast<uint64_t>(length);
  d.previous = length;
  d.previousCode = static_cast<int32_t>(code);
  const uint32_t reach = d.next + static_cast<uint32_t>(d.earlyChange);
  d.codeWidth = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
}

void FeedLzw(InlineDecoder& d, const unsigned char* data, size_t size, std::vector<unsigned char>& scratch,
             uint64_t stopAt) {
  ScratchOut out{d, scratch};
  for (size_t i = 0; i < size && !d.done && d.given <= stopAt; ++i) {
    d.bitBuffer = (d.bitBuffer << 8) | data[i];
    d.bitCount += 8;
    while (d.bitCount >= d.codeWidth && !d.done) {
      const uint32_t code = (d.bitBuffer >> (d.bitCount - d.codeWidth)) & ((1u << d.codeWidth) - 1);
      d.bitCount -= d.codeWidth;
      LzwCode(d, code, d.jpeg ? &out : nullptr);
    }
  }
  out.Flush();
}

void FeedRunLength(InlineDecoder& d, const unsigned char* data, size_t size, std::vector<unsigned char>& scratch,
                   uint64_t stopAt) {
  ScratchOut out{d, scratch};
  auto give = [&](unsigned char byte, size_t count) {
    if (!d.jpeg) {
      d.given += count;  // only counted
      return;
    }
    while (count-- > 0) out.Put(byte);
  };
  for (size_t i = 0; i < size && !d.done && d.given <= stopAt; ++i) {
    const unsigned char c = data[i];
    if (d.literalLeft > 0) {
      --d.literalLeft;
      give(c, 1);
    } else if (d.repeatCount > 0) {
      give(c, static_cast<size_t>(d.repeatCount));
      d.repeatCount = 0;
    } else if (c < 128) {
      d.literalLeft = c + 1;
    } else if (c == 128) {
      d.done = true;
    } else {
      d.repeatCount = 257 - c;
    }
  }
  out.Flush();
}

void FeedHex(InlineDecoder& d, const unsigned char* data, size_t size, std::vector<unsigned char>& scratch) {
  ScratchOut out{d, scratch};
  for (size_t i = 0; i < size && !d.done; ++i) {
    const unsigned char c = data[i];
    if (c == '>') {
      d.done = d.ended = true;
      break;
    }
    const int digit = HexDigit(static_cast<char>(c));
    if (digit < 0) {
      if (!IsPdfWhite(c)) d.done = true;  // a reader stops at anything else
      continue;
    }
    if (d.highDigit < 0) {
      d.highDigit = digit;
      continue;
    }
    out.Put(static_cast<unsigned char>(d.highDigit * 16 + digit));
    d.highDigit = -1;
  }
  out.Flush();
}

void FeedAscii85(InlineDecoder& d, const unsigned char* data, size_t size, std::vector<unsigned char>& scratch) {
  ScratchOut out{d, scratch};
  for (size_t i = 0; i < size && !d.done; ++i) {
    const unsigned char c = data[i];
    if (c == '~') {  // "~>" ends the data; what a last short group holds is given
      d.done = d.ended = true;
      if (d.groupDigits > 1) {
        uint32_t group = d.group;
        for (int k = d.groupDigits; k < 5; ++k) group = group * 85 + 84;
        for (int k = 0; k < d.groupDigits - 1; ++k) out.Put(static_cast<unsigned char>(group >> (24 - 8 * k)));
      }
      break;
    }
    if (IsPdfWhite(c)) continue;
    if (c == 'z' && d.groupDigits == 0) {
      for (int k = 0; k < 4; ++k) out.Put(0);
      continue;
    }
    if (c < '!' || c > 'u') {  // a reader stops at anything else
      d.done = true;
      break;
    }
    d.group = d.group * 85 + (c - '!');
    if (++d.groupDigits == 5) {
      for (int k = 0; k < 4; ++k) out.Put(static_cast<unsigned char>(d.group >> (24 - 8 * k)));
      d.group = 0;
      d.groupDigits = 0;
    }
  }
  out.Flush();
}

void Feed(InlineDecoder& d, const unsigned char* data, size_t size, std::vector<unsigned char>& scratch,
          uint64_t stopAt) {
  if (d.done || size == 0) return;
  switch (d.filter) {
    case InlineFilter::Flate: FeedFlate(d, data, size, scratch, stopAt); break;
    case InlineFilter::Lzw: FeedLzw(d, data, size, scratch, stopAt); break;
    case InlineFilter::RunLength: FeedRunLength(d, data, size, scratch, stopAt); break;
    case InlineFilter::Hex: FeedHex(d, data, size, scratch); break;
    case InlineFilter::Ascii85: FeedAscii85(d, data, size, scratch); break;
    case InlineFilter::Jpeg: WalkDecoded(d, data, size); break;
    case InlineFilter::None: d.done = true; break;
  }
  if (d.jpeg && d.jpeg->done && d.filter == InlineFilter::Jpeg) d.done = true;  // the JPEG's end is the data's
}

std::shared_ptr<InlineDecoder> MakeDecoder(InlineFilter filter, int earlyChange, bool jpeg, uint64_t jpegHeldLimit) {
  auto d = std::make_shared<InlineDecoder>();
  d->filter = filter;
  d->earlyChange = earlyChange;
  if (jpeg) d->jpeg = std::make_unique<JpegWalk>(MakeJpegWalk(jpegHeldLimit));
  if (filter == InlineFilter::Flate) {
    d->zReady = inflateInit(&d->z) == Z_OK;
    if (!d->zReady) d->done = true;
  }
  if (filter == InlineFilter::Lzw) d->lengths.assign(4096, 1);
  if (filter == InlineFilter::Lzw && jpeg) {
    d->lzwPrefix.assign(4096, 0);
    d->lzwLast.assign(4096, 0);
    d->lzwFirst.assign(4096, 0);
  }
  return d;
}

// The four bytes before `c` are `recent` (newest lowest): whether c ends a keyword of two letters
// standing alone.
bool KeywordEnds(uint32_t recent, unsigned char c, char first, char second) {
  return !IsPdfRegular(c) && static_cast<char>(recent & 0xff) == second &&
         static_cast<char>((recent >> 8) & 0xff) == first &&
         !IsPdfRegular(static_cast<unsigned char>((recent >> 16) & 0xff));
}

}  // namespace

InlinePictureWatch MakeInlinePictureWatch(uint64_t limit, uint64_t jpegHeldLimit) {
  InlinePictureWatch watch;
  watch.limit = limit;
  watch.jpegHeldLimit = jpegHeldLimit;
  return watch;
}

namespace {

// The first position from `from` (at least 2) at which a byte may end a "BI" begun in the piece:
// the one right after the next "BI" whose "B" stands at from - 2 or later; `size` or beyond when
// there is none.
size_t NextAfterBI(const unsigned char* data, size_t from, size_t size) {
  for (size_t at = from - 1; at < size;) {
    const void* found = std::memchr(data + at, 'I', size - at);
    if (!found) return size;
    const size_t q = static_cast<size_t>(static_cast<const unsigned char*>(found) - data);
    if (data[q - 1] == 'B') return q + 1;
    at = q + 1;
  }
  return size;
}

// Feeds the decoders still running the piece's bytes from where each stands up to `upTo`; those
// that ended leave the watch. False (the watch over) once one decodes past the limit.
bool FeedRunning(InlinePictureWatch& watch, std::vector<size_t>& fedTo, const unsigned char* data, size_t upTo) {
  if (watch.decoders.empty()) return true;
  if (watch.scratch.empty()) watch.scratch.resize(kScratchBytes);
  const uint64_t allTogether = watch.limit * 2;
  for (size_t k = 0; k < watch.decoders.size(); ++k) {
    InlineDecoder& decoder = *watch.decoders[k];
    const uint64_t had = decoder.given;
    Feed(decoder, data + fedTo[k], upTo - fedTo[k], watch.scratch, watch.limit);
    fedTo[k] = upTo;
    watch.decodedTotal += decoder.given - had;
    if (decoder.given > watch.limit || watch.decodedTotal > allTogether || decoder.beyond) {
      watch.over = true;
      watch.decoders.clear();
      return false;
    }
    if (decoder.ended)
      if (std::shared_ptr<InlineDecoder> other = decoder.sibling.lock()) other->done = true;
  }
  size_t kept = 0;
  for (size_t k = 0; k < watch.decoders.size(); ++k)
    if (!watch.decoders[k]->done) {
      watch.decoders[kept] = watch.decoders[k];
      fedTo[kept++] = fedTo[k];
    }
  watch.decoders.resize(kept);
  fedTo.resize(kept);
  return true;
}

}  // namespace

bool WatchInlinePictures(InlinePictureWatch& watch, const unsigned char* data, size_t size) {
  if (watch.over) return false;
  watch.contentBytes += size;
  watch.markBegins += CountMarkBegins(data, size, watch.markCarry);
  // Where in this piece each running decoder's data stands: the piece's start for those begun
  // before it.
  std::vector<size_t> fedTo(watch.decoders.size(), 0);
  for (size_t i = 0; i < size; ++i) {
    // Outside a dictionary only the end of a "BI" matters: the bytes before the next "BI" of the
    // piece are passed over at memchr speed. (The first bytes of a piece are looked at one by one,
    // as a "BI" may begin in the piece before.)
    if (!watch.inDictionary && i >= 4) {
      const size_t k = NextAfterBI(data, i, size);
      if (k > i) {
        const size_t last = std::min(k, size);
        watch.recent = static_cast<uint32_t>(data[last - 4]) << 24 | static_cast<uint32_t>(data[last - 3]) << 16 |
                       static_cast<uint32_t>(data[last - 2]) << 8 | data[last - 1];
        if (k >= size) break;
        i = k;
      }
    }
    const unsigned char c = data[i];
    // Only a boundary can end a keyword: outside a dictionary nothing else needs a look.
    if (!watch.inDictionary && IsPdfRegular(c)) {
      watch.recent = (watch.recent << 8) | c;
      continue;
    }
    if (!watch.inDictionary) {
      if (KeywordEnds(watch.recent, c, 'B', 'I')) {
        watch.inDictionary = true;
        watch.dictionary.clear();
        if (!IsPdfWhite(c)) watch.dictionary.push_back(static_cast<char>(c));  // "BI/W 8 ..."
      }
    } else if (KeywordEnds(watch.recent, c, 'I', 'D')) {
      watch.inDictionary = false;
      const InlineFilters filters = FiltersOf(watch.dictionary);
      const InlineFilter filter = filters.first;
      const int earlyChange = filters.earlyChange;
      // One white byte after ID belongs to the keyword; a delimiter is the data's first byte.
      const size_t from = IsPdfWhite(c) ? i + 1 : i;
      if (filter != InlineFilter::None) {
        // The pictures before it have had their data up to here: those that ended are gone.
        if (!FeedRunning(watch, fedTo, data, from)) return false;
        if (watch.decoders.size() + (filter == InlineFilter::Lzw ? 2 : 1) > kMaxInlineDecodersAtOnce) {
          watch.over = true;
          watch.decoders.clear();
          return false;
        }
        watch.decoders.push_back(MakeDecoder(filter, earlyChange, filters.jpeg, watch.jpegHeldLimit));
        fedTo.push_back(from);
        // The early change the dictionary gives may not be the one a reader takes: both are
        // counted until one of them reads the end of the data.
        if (filter == InlineFilter::Lzw) {
          std::shared_ptr<InlineDecoder> first = watch.decoders.back();
          watch.decoders.push_back(MakeDecoder(filter, 1 - earlyChange, filters.jpeg, watch.jpegHeldLimit));
          fedTo.push_back(from);
          first->sibling = watch.decoders.back();
          watch.decoders.back()->sibling = first;
        }
      }
    } else {
      watch.dictionary.push_back(static_cast<char>(c));
      if (watch.dictionary.size() > kMaxDictionaryText) watch.inDictionary = false;
    }
    watch.recent = (watch.recent << 8) | c;
  }
  return FeedRunning(watch, fedTo, data, size);
}

bool InlinePicturesWithin(const std::string& content, uint64_t limit, uint64_t jpegHeldLimit) {
  InlinePictureWatch watch = MakeInlinePictureWatch(limit, jpegHeldLimit);
  return WatchInlinePictures(watch, reinterpret_cast<const unsigned char*>(content.data()), content.size());
}

bool WatchDeflatedInlinePictures(InlinePictureWatch& watch, const unsigned char* data, size_t size,
                                 uint64_t decodeLimit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  constexpr size_t kPiece = 16 * 1024;
  std::unique_ptr<unsigned char[]> piece(new unsigned char[kPiece]);  // no need to clear it first
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  uint64_t inflated = 0;
  bool within = true;
  for (;;) {
    z.next_out = piece.get();
    z.avail_out = static_cast<uInt>(kPiece);
    const uInt inBefore = z.avail_in;
    const int status = inflate(&z, Z_NO_FLUSH);
    const size_t gave = kPiece - z.avail_out;
    inflated += gave;
    if (inflated > decodeLimit || !WatchInlinePictures(watch, piece.get(), gave)) {
      within = false;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    if (gave == 0 && z.avail_in == inBefore) break;
  }
  inflateEnd(&z);
  return within;
}
