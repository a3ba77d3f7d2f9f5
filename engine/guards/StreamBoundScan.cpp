#include "engine/guards/StreamBoundScan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>

#include "engine/guards/Bounds.h"
#include "engine/guards/DeclaredCosts.h"
#include "engine/guards/DrawExpansion.h"
#include "engine/guards/InlinePictures.h"
#include "engine/guards/JpegSegments.h"
#include "engine/guards/StreamDecryption.h"
#include "engine/guards/StreamLimits.h"

namespace {

struct CannotProve {};  // thrown wherever the bytes could be read otherwise than the scan reads them
struct OverBound {};    // an object stream inflates past its bound

constexpr uint64_t kUnbounded = UINT64_MAX / 4;
constexpr int64_t kMaxObjectNumber = 0x7FFFFFFF;
constexpr size_t kMaxNesting = 256;
// What one object may hold while it is read, and the objects, references and keywords kept from
// the whole file: a file beyond these is left to the full check rather than held in memory here.
constexpr size_t kMaxValuesPerObject = 1 << 20;
constexpr size_t kMaxKept = 1 << 21;
// The references noted as possibly read whole (CollectNamed); past these, every stream counts so.
constexpr size_t kMaxWholeReads = 4u << 20;
// Threads that measure object streams together, the calling one among them.
constexpr size_t kMeasuringThreads = 4;

uint64_t AddBounded(uint64_t a, uint64_t b) { return std::min(kUnbounded, a + b); }  // both at most kUnbounded
uint64_t MulBounded(uint64_t a, uint64_t b) { return a != 0 && b > kUnbounded / a ? kUnbounded : a * b; }

// The class of each byte as qpdf's tokenizer takes it, which differs from PDFium's (kPdfBytes): \v is
// white space, 0x80 and 0xFF are regular. The scan stands in for the look with qpdf that it spares
// (FindOversizedStreams), so it reads the file's objects as qpdf reads them.
enum QpdfByteClass : unsigned char { kRegular, kSpace, kDelimiter };
struct QpdfByteClasses {
  QpdfByteClass of[256];
  QpdfByteClasses() {
    for (QpdfByteClass& c : of) c = kRegular;
    for (unsigned char c : {'\0', '\t', '\n', '\v', '\f', '\r', ' '}) of[c] = kSpace;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) of[c] = kDelimiter;
  }
};
const QpdfByteClasses kQpdfBytes;

bool IsQpdfSpace(unsigned char c) { return kQpdfBytes.of[c] == kSpace; }
bool IsQpdfRegular(unsigned char c) { return kQpdfBytes.of[c] == kRegular; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether the n bytes at `at` are those of `word`: a loop, as the words compared are short (a
// library call costs more than comparing them).
bool SameBytes(const unsigned char* at, const char* word, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (at[i] != static_cast<unsigned char>(word[i])) return false;
  return true;
}

struct Bytes {
  const unsigned char* data;
  size_t size;
  template <size_t N>
  bool At(size_t at, const char (&word)[N]) const {
    return at <= size && size - at >= N - 1 && SameBytes(data + at, word, N - 1);
  }
  // The keyword at `at`: the word there, not running on into more regular characters.
  template <size_t N>
  bool KeywordAt(size_t at, const char (&word)[N]) const {
    const size_t end = at + N - 1;
    return At(at, word) && (end == size || !IsQpdfRegular(data[end]));
  }
};

// Calls f with every position where `word` starts, in order. Sixteen places are looked at a time
// for the word's first and last bytes (a single byte of a keyword is common in PDF text).
template <typename F>
void ForEachAt(const Bytes& b, const char* word, F f) {
  const size_t n = std::strlen(word);
  if (n == 0 || b.size < n) return;
  const size_t last = b.size - n;  // where the word may start at the latest
  const __m128i firstByte = _mm_set1_epi8(word[0]);
  const __m128i lastByte = _mm_set1_epi8(word[n - 1]);
  size_t at = 0;
  for (; at + 15 <= last; at += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data + at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data + at + n - 1));
    unsigned hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, firstByte), _mm_cmpeq_epi8(ends, lastByte))));
    while (hits != 0) {
      const size_t hit = at + static_cast<size_t>(__builtin_ctz(hits));
      hits &= hits - 1;
      if (std::memcmp(b.data + hit + 1, word + 1, n - 1) == 0) f(hit);
    }
  }
  for (; at <= last; ++at)
    if (b.data[at] == static_cast<unsigned char>(word[0]) && std::memcmp(b.data + at + 1, word + 1, n - 1) == 0) f(at);
}

// The names the proof looks at; every other name is kOtherName.
enum NameId : int64_t {
  kOtherName,
  kContents,
  kMetadata,
  kType,
  kFilter,
  kLength,
  kW,
  kFirst,
  kFlateDecode,
  kFl,
  kXRef,
  kObjStm,
  kTessaroData,
  kN,
  kDecodeParms,
  kDP,
  kEncrypt,
  kOtherDecoder,  // a filter readers decode as they read a stream whole, other than FlateDecode
  kSubtype,
  kImage,
  kWidth,
  kHeight,
  kBitsPerComponent,
  kColorSpace,
  kDeviceGray,
  kDeviceRGB,
  kXObject,
  kSMask,
  kMask,
  kDCTDecode,
  kForm,
  kType3,
  kPatternType,
  kJPXDecode,
  kShadingType,
  kKids,
  kPages,
  kXRefStm,
  kPrev,
};

struct KnownName {
  std::string_view text;
  NameId id;
};
constexpr KnownName kNames[] = {{"Contents", kContents},
                                {"Metadata", kMetadata},
                                {"Type", kType},
                                {"Filter", kFilter},
                                {"Length", kLength},
                                {"W", kW},
                                {"First", kFirst},
                                {"FlateDecode", kFlateDecode},
                                {"Fl", kFl},
                                {"XRef", kXRef},
                                {"ObjStm", kObjStm},
                                {"TessaroData", kTessaroData},
                                {"N", kN},
                                {"DecodeParms", kDecodeParms},
                                {"DP", kDP},
                                {"Encrypt", kEncrypt},
                                {"LZWDecode", kOtherDecoder},
                                {"LZW", kOtherDecoder},
                                {"RunLengthDecode", kOtherDecoder},
                                {"RL", kOtherDecoder},
                                {"ASCIIHexDecode", kOtherDecoder},
                                {"AHx", kOtherDecoder},
                                {"ASCII85Decode", kOtherDecoder},
                                {"A85", kOtherDecoder},
                                {"Subtype", kSubtype},
                                {"Image", kImage},
                                {"Width", kWidth},
                                {"Height", kHeight},
                                {"BitsPerComponent", kBitsPerComponent},
                                {"ColorSpace", kColorSpace},
                                {"DeviceGray", kDeviceGray},
                                {"DeviceRGB", kDeviceRGB},
                                {"XObject", kXObject},
                                {"SMask", kSMask},
                                {"Mask", kMask},
                                {"DCTDecode", kDCTDecode},
                                {"DCT", kDCTDecode},
                                {"Form", kForm},
                                {"Type3", kType3},
                                {"PatternType", kPatternType},
                                {"JPXDecode", kJPXDecode},
                                {"ShadingType", kShadingType},
                                {"Kids", kKids},
                                {"Pages", kPages},
                                {"XRefStm", kXRefStm},
                                {"Prev", kPrev}};

// The names looked at, by their length and first character.
struct NameGroups {
  static constexpr size_t kLongest = 16;
  static_assert(std::all_of(std::begin(kNames), std::end(kNames), [](const KnownName& n) {
    return !n.text.empty() && n.text.size() <= kLongest && static_cast<unsigned char>(n.text[0]) < 128;
  }));
  KnownName names[std::size(kNames)];
  unsigned char start[kLongest + 1][128] = {}, count[kLongest + 1][128] = {};
  NameGroups() {
    std::copy(std::begin(kNames), std::end(kNames), names);
    std::stable_sort(std::begin(names), std::end(names), [](const KnownName& a, const KnownName& b) {
      return std::make_pair(a.text.size(), a.text[0]) < std::make_pair(b.text.size(), b.text[0]);
    });
    for (size_t i = std::size(names); i-- > 0;) {
      const size_t length = names[i].text.size();
      const auto first = static_cast<unsigned char>(names[i].text[0]);
      start[length][first] = static_cast<unsigned char>(i);
      ++count[length][first];
    }
  }
};
const NameGroups kNameGroups;

NameId NameIdOf(const char* name, size_t length) {
  if (length == 0 || length > NameGroups::kLongest) return kOtherName;
  const auto first = static_cast<unsigned char>(name[0]);
  if (first >= 128) return kOtherName;
  const KnownName* group = kNameGroups.names + kNameGroups.start[length][first];
  for (size_t i = 0; i < kNameGroups.count[length][first]; ++i)
    if (SameBytes(reinterpret_cast<const unsigned char*>(name), group[i].text.data(), length)) return group[i].id;
  return kOtherName;
}

// A parsed value: just what the proof needs.
struct Value {
  enum Kind : unsigned char { kOther, kInteger, kRef, kName, kArray, kDict } kind = kOther;
  int32_t generation = 0;    // a reference's generation; -1 for one past 65535
  int64_t number = 0;        // an integer's value, a reference's object number, a name's NameId
  std::vector<Value> items;  // an array's items; a dictionary's keys and values in turn

  bool IsName(NameId id) const { return kind == kName && number == id; }
  const Value* Find(NameId key) const {
    for (size_t i = 0; i + 1 < items.size(); i += 2)
      if (items[i].number == key) return &items[i + 1];
    return nullptr;
  }
};

struct Token {
  enum Kind { kArrayOpen, kArrayClose, kDictOpen, kDictClose, kName, kString, kWord } kind;
  size_t start = 0, end = 0;
  NameId name = kOtherName;
};

[[gnu::always_inline]] inline size_t SkipSpace(const Bytes& b, size_t at) {
  while (at < b.size) {
    if (IsQpdfSpace(b.data[at])) {
      ++at;
    } else if (b.data[at] == '%') {
      while (at < b.size && b.data[at] != '\n' && b.data[at] != '\r') ++at;
    } else {
      break;
    }
  }
  return at;
}

// A string from `at`, written in hexadecimal or in parentheses. Throws on anything else (a stray
// ')', '>', '{' or '}'), at the end of the bytes, and on a bad hexadecimal digit.
[[gnu::noinline]] Token ReadString(const Bytes& b, size_t at) {
  Token t{Token::kString, at, at + 1, {}};
  const unsigned char c = b.data[at];
  if (c == '<') {
    size_t i = at + 1;
    while (i < b.size && b.data[i] != '>') {
      if (HexValue(b.data[i]) < 0 && !IsQpdfSpace(b.data[i])) throw CannotProve();
      ++i;
    }
    if (i >= b.size) throw CannotProve();
    t.end = i + 1;
  } else if (c == '(') {
    size_t i = at + 1;
    int depth = 1;
    while (i < b.size && depth > 0) {
      if (b.data[i] == '\\')
        ++i;
      else if (b.data[i] == '(')
        ++depth;
      else if (b.data[i] == ')')
        --depth;
      ++i;
    }
    if (depth > 0) throw CannotProve();
    t.end = i;
  } else {
    throw CannotProve();
  }
  return t;
}

// The token at `at` (after white space and comments). Throws at the end of the bytes and on
// anything a reader would only take with a repair. Inlined where objects are read token by token.
[[gnu::always_inline]] inline Token ReadToken(const Bytes& b, size_t at) {
  at = SkipSpace(b, at);
  if (at >= b.size) throw CannotProve();
  Token t{Token::kWord, at, at + 1, {}};
  const unsigned char c = b.data[at];
  if (IsQpdfRegular(c)) {  // a number or a keyword, the most frequent
    size_t i = at + 1;
    while (i < b.size && IsQpdfRegular(b.data[i])) ++i;
    t.end = i;
  } else if (c == '/') {
    // Decoded as far as the longest name looked at; a longer one is none of them.
    char decoded[16];
    size_t length = 0;
    size_t i = at + 1;
    while (i < b.size && IsQpdfRegular(b.data[i])) {
      char next = static_cast<char>(b.data[i]);
      if (next == '#') {
        const int high = i + 2 < b.size ? HexValue(b.data[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(b.data[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) throw CannotProve();
        next = static_cast<char>(high * 16 + low);
        i += 3;
      } else {
        ++i;
      }
      if (length < sizeof decoded) decoded[length] = next;
      ++length;
    }
    t.kind = Token::kName;
    t.name = length <= sizeof decoded ? NameIdOf(decoded, length) : kOtherName;
    t.end = i;
  } else if (c == '[') {
    t.kind = Token::kArrayOpen;
  } else if (c == ']') {
    t.kind = Token::kArrayClose;
  } else if (c == '<' && b.At(at, "<<")) {
    t.kind = Token::kDictOpen;
    t.end = at + 2;
  } else if (c == '>' && b.At(at, ">>")) {
    t.kind = Token::kDictClose;
    t.end = at + 2;
  } else {
    return ReadString(b, at);
  }
  return t;
}

// The integer a word spells (an optional sign and digits only).
[[gnu::always_inline]] inline bool WordInteger(const Bytes& b, const Token& t, int64_t& value) {
  size_t i = t.start;
  const bool negative = b.data[i] == '-';
  if (b.data[i] == '+' || b.data[i] == '-') ++i;
  if (i == t.end) return false;
  int64_t n = 0;  // apart from `value` while the digits are read (a byte may alias it)
  // Fifteen digits stay below the cap: only a longer number is capped as it is read.
  const bool capped = t.end - i > 15;
  for (; i < t.end; ++i) {
    if (!IsDigit(b.data[i])) {
      value = n;
      return false;
    }
    n = n * 10 + (b.data[i] - '0');
    if (capped) n = std::min<int64_t>(n, int64_t{1} << 52);
  }
  value = negative ? -n : n;
  return true;
}

bool WordReal(const Bytes& b, const Token& t) {
  size_t i = t.start, digits = 0, dots = 0;
  if (b.data[i] == '+' || b.data[i] == '-') ++i;
  for (; i < t.end; ++i) {
    if (IsDigit(b.data[i]))
      ++digits;
    else if (b.data[i] == '.')
      ++dots;
    else
      return false;
  }
  return digits > 0 && dots == 1;
}

template <size_t N>
bool IsWord(const Bytes& b, const Token& t, const char (&word)[N]) {
  return t.kind == Token::kWord && t.end - t.start == N - 1 && b.At(t.start, word);
}

// Parses the one object at `at` into `out`; returns the position after it.
size_t ParseObject(const Bytes& b, size_t at, Value& out) {
  std::vector<Value*> open;
  for (size_t values = 0;; ++values) {
    if (values > kMaxValuesPerObject) throw CannotProve();
    const Token t = ReadToken(b, at);
    at = t.end;
    Value v;
    switch (t.kind) {
      case Token::kArrayOpen:
      case Token::kDictOpen:
        if (open.size() >= kMaxNesting) throw CannotProve();
        v.kind = t.kind == Token::kArrayOpen ? Value::kArray : Value::kDict;
        v.items.reserve(8);
        if (open.empty()) {
          out = std::move(v);
          open.push_back(&out);
        } else {
          open.back()->items.push_back(std::move(v));
          open.push_back(&open.back()->items.back());
        }
        continue;
      case Token::kArrayClose:
      case Token::kDictClose: {
        const Value::Kind kind = t.kind == Token::kArrayClose ? Value::kArray : Value::kDict;
        if (open.empty() || open.back()->kind != kind) throw CannotProve();
        if (kind == Value::kDict) {
          const std::vector<Value>& items = open.back()->items;
          if (items.size() % 2 != 0) throw CannotProve();
          for (size_t i = 0; i < items.size(); i += 2)
            if (items[i].kind != Value::kName) throw CannotProve();
        }
        open.pop_back();
        if (open.empty()) return at;
        continue;
      }
      case Token::kName:
        v.kind = Value::kName;
        v.number = t.name;
        break;
      case Token::kString: break;
      case Token::kWord:
        if (WordInteger(b, t, v.number)) {
          v.kind = Value::kInteger;
        } else if (IsWord(b, t, "R")) {
          std::vector<Value>* items = open.empty() ? nullptr : &open.back()->items;
          const size_t n = items ? items->size() : 0;
          if (n < 2 || (*items)[n - 2].kind != Value::kInteger || (*items)[n - 1].kind != Value::kInteger)
            throw CannotProve();
          const int64_t number = (*items)[n - 2].number;
          const int64_t generation = (*items)[n - 1].number;
          if (number < 1 || number > kMaxObjectNumber) throw CannotProve();
          items->resize(n - 2);
          v.kind = Value::kRef;
          v.number = number;
          v.generation = generation >= 0 && generation <= 0xFFFF ? static_cast<int32_t>(generation) : -1;
        } else if (!WordReal(b, t) && !IsWord(b, t, "true") && !IsWord(b, t, "false") && !IsWord(b, t, "null")) {
          throw CannotProve();
        }
        break;
    }
    if (open.empty()) {
      // A number standing alone may be the start of a reference "N G R".
      if (v.kind == Value::kInteger) {
        const Token second = ReadToken(b, at);
        int64_t ignored = 0;
        if (second.kind == Token::kWord && WordInteger(b, second, ignored) && IsWord(b, ReadToken(b, second.end), "R"))
          throw CannotProve();
      }
      out = std::move(v);
      return at;
    }
    open.back()->items.push_back(std::move(v));
  }
}

// What a /Contents entry names: one object (a stream, or an array of them), or the objects of an
// array written in place.
struct ContentsEntry {
  int64_t object = 0;          // by reference; 0 for an array in place
  std::vector<int64_t> items;  // the references of an array in place
};

// The object numbers an array refers to.
std::vector<int64_t> ArrayReferences(const Value& array) {
  std::vector<int64_t> refs;
  for (const Value& item : array.items)
    if (item.kind == Value::kRef) refs.push_back(item.number);
  return refs;
}

// How many FlateDecode filters a stream has, when it has only those (at most four); -1 for any
// other filter or more of them.
int FlateFilters(const Value& dict) {
  const Value* filter = dict.Find(kFilter);
  if (!filter) return 0;
  if (filter->IsName(kFlateDecode) || filter->IsName(kFl)) return 1;
  if (filter->kind != Value::kArray || filter->items.size() > 4) return -1;
  for (const Value& item : filter->items)
    if (!item.IsName(kFlateDecode) && !item.IsName(kFl)) return -1;
  return static_cast<int>(filter->items.size());
}

// How many times its length a stream may decode to when a reader reads it whole (as a content,
// a form, a font or a color profile), through the filters decoded then: those before the first
// picture filter or unknown name, after which the data is left to a picture's decoder (which stops
// at the picture's size). 1 without such a filter, kMaxFlateRatio under one FlateDecode; 0 where
// only decoding tells (other or chained filters, or filters named by reference).
uint64_t DecodeRatio(const Value& dict) {
  const Value* filter = dict.Find(kFilter);
  if (!filter) return 1;
  std::vector<const Value*> names;
  if (filter->kind == Value::kName)
    names.push_back(filter);
  else if (filter->kind == Value::kArray)
    for (const Value& item : filter->items) names.push_back(&item);
  else
    return 0;
  int flates = 0;
  for (const Value* name : names) {
    if (name->kind != Value::kName || name->IsName(kOtherDecoder)) return 0;
    if (!name->IsName(kFlateDecode) && !name->IsName(kFl)) break;
    ++flates;
  }
  return flates == 0 ? 1 : flates == 1 ? kMaxFlateRatio : 0;
}

// PictureBytesOf a stream dictionary as the scan reads it.
uint64_t PictureBytesOf(const Value& dict) {
  const Value* subtype = dict.Find(kSubtype);
  const Value* width = dict.Find(kWidth);
  const Value* height = dict.Find(kHeight);
  const Value* bits = dict.Find(kBitsPerComponent);
  const Value* space = dict.Find(kColorSpace);
  DeclaredPicture picture;
  picture.image = subtype && subtype->IsName(kImage);
  picture.sized = width && width->kind == Value::kInteger && height && height->kind == Value::kInteger;
  picture.width = picture.sized ? width->number : 0;
  picture.height = picture.sized ? height->number : 0;
  picture.bitsPerComponent = bits && bits->kind == Value::kInteger ? bits->number : 0;
  picture.space = space && space->IsName(kDeviceGray)  ? DeclaredPicture::kGray
                  : space && space->IsName(kDeviceRGB) ? DeclaredPicture::kRGB
                                                       : DeclaredPicture::kOther;
  return PictureBytesOf(picture);
}

// One possible object of the file, as far as the proof needs it.
// Whether drawing the stream may cost more than its data shows (DeclaredCostFits): a JPEG 2000
// picture, a mesh shading, or a picture that may be used as a mask and is larger than one may be,
// or whose size is not written in place.
bool DrawnByDeclaredSize(const Value& dict) {
  if (dict.Find(kShadingType)) return true;
  const Value* filter = dict.Find(kFilter);
  if (filter && filter->IsName(kJPXDecode)) return true;
  if (filter && filter->kind == Value::kArray)
    for (const Value& item : filter->items)
      if (item.IsName(kJPXDecode)) return true;
  const Value* subtype = dict.Find(kSubtype);
  if (!subtype || !subtype->IsName(kImage)) return false;
  const Value* width = dict.Find(kWidth);
  const Value* height = dict.Find(kHeight);
  if (!width || !height || width->kind != Value::kInteger || height->kind != Value::kInteger) return true;
  return width->number > 0 && height->number > 0 &&
         static_cast<double>(width->number) * static_cast<double>(height->number) > static_cast<double>(kMaxMaskPixels);
}

struct Definition {
  bool stream = false;
  bool integer = false;
  int64_t value = 0;              // an integer object's value
  std::vector<int64_t> refs;      // an array's references
  size_t dataAt = 0;              // a stream's data follows this position (the end of its keyword)
  uint64_t ratio = 0;             // a stream's DecodeRatio
  size_t dictStart = 0, dictEnd = 0;  // where a stream's dictionary is written
  bool packed = false;            // an object stream or cross-reference stream (measured as such)
  uint64_t pictureBytes = 0;      // PictureBytesOf a stream
  bool wholeRead = false;         // named somewhere a reader may read it whole (not as a picture)
  bool oneFilter = false;         // a stream with one filter at most
  int64_t length = -1;            // a stream's /Length written in place; -1 for none
  int64_t lengthObject = 0;       // ... or the object holding it
  bool jpeg = false;               // a stream whose last filter is DCTDecode
  bool declared = false;  // a JPEG 2000 picture, a large or oddly sized one, or a shading (DeclaredCosts)
  size_t numberStart = 0, numberEnd = 0;  // where a stream's object number is written
  int64_t generation = 0;                 // and its generation (an encrypted stream's key needs both)
  uint64_t bound = kUnbounded + 1;  // a stream's decoded size at most, once worked out
  uint64_t plainBound = kUnbounded + 1;  // the same, decoded where that bound says more than plain content
};

class Scan {
  struct Header {
    size_t numberStart, numberEnd;  // where a definition's object number is written
    uint32_t index;                 // its definition
  };
  struct Packed {
    Value dict;     // an object stream's dictionary
    size_t dataAt;  // its data follows this position
    bool xref;      // a cross-reference stream (measured only)
    size_t numberStart, numberEnd;  // where its object number is written
    int64_t generation;
    size_t dictStart, dictEnd;  // where its dictionary is written
  };

 public:
  // Objects may be read inside one another (a table can point anywhere); together they may read
  // the file a few times over, never more.
  // With a password, an encrypted file's object streams are decrypted with it and read as the
  // others are; without one they prove nothing.
  Scan(Bytes b, const std::string* password)
      : b_(b), password_(password), parseBudget_(2 * b.size + (1 << 20)) {}

  // Set once every object was read: whether any dictionary holds the key of a stored mark.
  bool readWhole = false;
  bool recordKey = false;
  // Whether an object stream inflates past its bound (or all of them together past theirs).
  bool packedBomb = false;
  // Whether some dictionary says it is a form, a Type 3 font or a pattern.
  bool nestedDrawing = false;
  // The most a page's content streams together were found to decode to.
  uint64_t largestContent = 0;

  bool Prove(uint64_t contentLimit, uint64_t metadataLimit, bool packedOnly) {
    packedOnly_ = packedOnly;
    measureAbove_ = contentLimit;
    ReadTableOffsets();
    ForEachAt(b_, "endstream", [&](size_t at) {
      if (!b_.KeywordAt(at, "endstream")) return;
      endstreams_.push_back(at);
      Keep(1);
    });
    // An object the scan cannot read loses the proof, but the other objects are still read, so
    // that every object stream is looked at for a bomb.
    auto orLost = [this](auto f) {
      try {
        f();
      } catch (const CannotProve&) {
        proofLost_ = true;
      }
    };
    ForEachAt(b_, "obj", [&](size_t at) { orLost([&] { ReadDefinition(at); }); });
    ForEachAt(b_, "trailer", [&](size_t at) {
      // Only a dictionary after the keyword is a trailer; its root may be written inline.
      if (!b_.KeywordAt(at, "trailer") || !b_.At(SkipSpace(b_, at + 7), "<<")) return;
      orLost([&] {
        Value trailer;
        Parse(at + 7, trailer);
        CollectNamed(trailer);
      });
    });
    // Measuring the object streams needs no numbers: only the proof does.
    if (!packedOnly) orLost([&] { NumberDefinitions(); });
    ReadPackedObjects();
    if (proofLost_ || packedBomb || packedOnly) return false;  // a bomb's objects were not read
    readWhole = true;
    // What a picture or shading costs by what it declares is worked out on the document itself.
    for (const Definition& d : definitions_)
      if (d.stream && d.declared) return false;
    std::sort(numbers_.begin(), numbers_.end());
    for (const int64_t number : metadata_)
      if (StreamBoundOf(number) > metadataLimit) return false;
    std::unordered_map<int64_t, uint64_t> viaReference;  // a content array shared by many pages is added up once
    for (const ContentsEntry& entry : contents_) {
      uint64_t total = 0;
      if (entry.object == 0) {
        total = ArrayBound(entry.items);
      } else {
        auto known = viaReference.find(entry.object);
        if (known == viaReference.end()) known = viaReference.emplace(entry.object, ContentBoundOf(entry.object)).first;
        total = known->second;
      }
      largestContent = std::max(largestContent, total);
      if (total > contentLimit) return false;
    }
    // Every other stream may be read whole too, by whatever uses it (a form, a pattern, an
    // appearance, a font, a color profile): each that inflates must decode within the content
    // limit, or a picture within what it says it holds (up to kMaxPictureBytes). One without such
    // a filter is no larger than the file.
    // A picture of one filter named nowhere but where readers take it as a picture decodes only as
    // far as its size, whatever its data holds: it needs no measuring. (A picture's filters before
    // its last are decoded whole.)
    MarkWholeReads();
    for (Definition& d : definitions_) {
      if (!d.stream || d.packed || d.ratio == 1) continue;
      if (d.pictureBytes > 0 && d.oneFilter && !d.wholeRead && !wholeReadsOverflow_) continue;
      if (StreamBound(d) > AllowanceOf(d, contentLimit)) return false;
    }
    // Any stream but a picture may be read as content, and content's inline pictures are decoded
    // whole wherever they stand.
    for (Definition& d : definitions_) {
      if (!d.stream || d.packed) continue;
      if (d.pictureBytes > 0 && !d.wholeRead && !wholeReadsOverflow_) continue;
      if (!InlinePicturesFit(d)) return false;
    }
    // A JPEG a reader must hold whole while it decodes it (a progressive one) is bounded by its size
    // and its scans; only one stored as it is (its one filter DCTDecode) is read here.
    for (Definition& d : definitions_)
      if (d.stream && !d.packed && d.jpeg && !JpegFits(d)) return false;
    for (const ContentsEntry& entry : contents_) {
      if (entry.object == 0 && !ContentsArrayFits(entry.items)) return false;
      bool fits = true;
      if (entry.object != 0)
        ForEachDefinition(entry.object, [&](Definition& d) { fits = fits && ContentsArrayFits(d.refs); });
      if (!fits) return false;
    }
    // Content past the plain size by the bound of its lengths is measured: most is far shorter.
    if (largestContent > kMaxPlainContentBytes) {
      largestContent = 0;
      for (const ContentsEntry& entry : contents_)
        largestContent = std::max(largestContent,
                                  entry.object == 0 ? PlainArrayBound(entry.items) : PlainBoundOf(entry.object));
    }
    if (marksMayWeigh_) largestContent = UINT64_MAX;
    return true;
  }

 private:
  // The offsets that the entries of any cross-reference table name, as written and moved by
  // whatever comes before the file's header (readers count from it).
  void ReadTableOffsets() {
    size_t header = SIZE_MAX;
    ForEachAt(Bytes{b_.data, std::min<size_t>(b_.size, 1024)}, "%PDF-",
              [&](size_t at) { header = std::min(header, at); });
    if (header == SIZE_MAX) header = 0;
    ForEachAt(b_, "xref", [&](size_t at) {
      if (!b_.KeywordAt(at, "xref")) return;
      size_t i = at + 4;
      for (;;) {  // subsections until something else follows
        int64_t first = 0, count = 0;
        if (!ReadTableNumber(i, first) || !ReadTableNumber(i, count)) break;
        bool whole = true;
        for (int64_t e = 0; e < count && whole; ++e) {
          int64_t offset = 0, generation = 0;
          whole = ReadTableNumber(i, offset) && ReadTableNumber(i, generation);
          while (whole && i < b_.size && IsQpdfSpace(b_.data[i])) ++i;
          whole = whole && i < b_.size && (b_.data[i] == 'n' || b_.data[i] == 'f');
          if (!whole) break;
          if (b_.data[i++] == 'n') {
            if (!packedOnly_) {  // only counted when the object streams alone are measured: no number is needed
              tableOffsets_.push_back(static_cast<size_t>(offset));
              if (header != 0) tableOffsets_.push_back(static_cast<size_t>(offset) + header);
            }
            Keep(2);
          }
        }
        if (!whole) break;
      }
    });
    std::sort(tableOffsets_.begin(), tableOffsets_.end());
  }

  bool ReadTableNumber(size_t& i, int64_t& value) {
    while (i < b_.size && IsQpdfSpace(b_.data[i])) ++i;
    const size_t start = i;
    value = 0;
    while (i < b_.size && IsDigit(b_.data[i]) && i - start < 18) value = value * 10 + (b_.data[i++] - '0');
    return i > start;
  }

  // Whether a comment could end just before `at`, on the line before a line break that white
  // space from `at` on holds.
  bool CommentMayEndAt(size_t at, bool lineBreak) const {
    if (!lineBreak) return false;
    size_t i = at;
    while (i > 0 && b_.data[i - 1] != '\n' && b_.data[i - 1] != '\r') {
      if (b_.data[i - 1] == '%') return true;
      --i;
    }
    return false;
  }

  // Steps back over white space before `at`; tells whether a line break was among it.
  size_t SpaceBefore(size_t at, bool& lineBreak) const {
    lineBreak = false;
    while (at > 0 && IsQpdfSpace(b_.data[at - 1])) {
      lineBreak = lineBreak || b_.data[at - 1] == '\n' || b_.data[at - 1] == '\r';
      --at;
    }
    return at;
  }

  // The "obj" at `at`, when "N G" comes before it, read as an object.
  void ReadDefinition(size_t at) {
    if (!b_.KeywordAt(at, "obj")) return;
    bool lineBreak = false;
    size_t i = SpaceBefore(at, lineBreak);
    if (i == at) return;  // "endobj", or a word ending in "obj"
    if (i == 0 || !IsDigit(b_.data[i - 1])) {
      if (CommentMayEndAt(i, lineBreak)) throw CannotProve();
      return;
    }
    while (i > 0 && IsDigit(b_.data[i - 1])) --i;  // the generation
    if (i > 0 && (b_.data[i - 1] == '+' || b_.data[i - 1] == '-')) --i;
    const size_t generationAt = i;
    i = SpaceBefore(generationAt, lineBreak);
    if (i == generationAt) return;
    if (i == 0 || !IsDigit(b_.data[i - 1])) {
      if (CommentMayEndAt(i, lineBreak)) throw CannotProve();
      return;
    }
    const size_t numberEnd = i;
    while (i > 0 && IsDigit(b_.data[i - 1])) --i;
    const size_t numberStart = i;
    int64_t generation = 0;
    for (size_t g = generationAt; g < b_.size && IsDigit(b_.data[g]) && generation <= 0xFFFF; ++g)
      generation = generation * 10 + (b_.data[g] - '0');
    // Past what the scan keeps, an object read in full only loses the proof (AddDefinition keeps
    // it): from there on it is skimmed over as when the object streams alone are measured, which
    // gives the same answer without a failed read of every object left.
    if ((packedOnly_ || kept_ > kMaxKept) && SkimmedOverPlainObject(at + 3)) return;

    Definition d;
    Value value;
    size_t end = Parse(at + 3, value);
    if (value.kind == Value::kDict) {
      const Token next = ReadToken(Bytes{b_.data, std::min(b_.size, end + parseBudget_)}, end);
      parseBudget_ -= next.end - end;
      if (IsWord(b_, next, "stream")) {
        const Value* type = value.Find(kType);
        if (type && type->kind != Value::kName) throw CannotProve();
        // A cross-reference stream may point anywhere, as a table may, but its offsets are not
        // read here: every tail of every object number counts as pointed at.
        const bool xref = (type && type->IsName(kXRef)) || value.Find(kW);
        if (xref) anyTail_ = true;
        // An object stream's objects are read once every stream of the file is known; a
        // cross-reference stream is only measured, as readers inflate it whole too.
        if ((type && type->IsName(kObjStm)) || value.Find(kFirst))
          packed_.push_back({value, next.end, false, numberStart, numberEnd, generation, at + 3, end});
        else if (xref)
          packed_.push_back({value, next.end, true, numberStart, numberEnd, generation, at + 3, end});
        d.stream = true;
        d.numberStart = numberStart;
        d.numberEnd = numberEnd;
        d.generation = generation;
        d.packed = xref || (type && type->IsName(kObjStm)) || value.Find(kFirst);
        d.dataAt = next.end;
        d.ratio = DecodeRatio(value);
        d.dictStart = at + 3;
        d.dictEnd = end;
        d.pictureBytes = PictureBytesOf(value);
        const Value* filter = value.Find(kFilter);
        d.oneFilter =
            !filter || filter->kind == Value::kName || (filter->kind == Value::kArray && filter->items.size() <= 1);
        d.jpeg = filter && (filter->IsName(kDCTDecode) ||
                            (filter->kind == Value::kArray && !filter->items.empty() &&
                             filter->items.back().IsName(kDCTDecode)));
        d.declared = DrawnByDeclaredSize(value);
        const Value* length = value.Find(kLength);
        if (length && length->kind == Value::kInteger) d.length = length->number;
        if (length && length->kind == Value::kRef) d.lengthObject = length->number;
      }
    }
    headers_.push_back({numberStart, numberEnd, AddDefinition(value, std::move(d))});
    Keep(1);
  }

  // Keeps what the proof needs of an object read (an integer's value, an array's references, the
  // entries CollectNamed looks for); returns its index.
  uint32_t AddDefinition(const Value& value, Definition d) {
    if (value.kind == Value::kInteger) {
      d.integer = true;
      d.value = value.number;
    }
    if (value.kind == Value::kArray) d.refs = ArrayReferences(value);
    Keep(1 + d.refs.size());
    CollectNamed(value);
    definitions_.push_back(std::move(d));
    return static_cast<uint32_t>(definitions_.size() - 1);
  }

  // Each definition's number: the whole number, and each tail of it that a table entry points at
  // (every tail once a cross-reference stream is there).
  void NumberDefinitions() {
    for (const Header& h : headers_) {
      const int64_t whole = DigitsValue(h.numberStart, h.numberEnd);
      if (whole > kMaxObjectNumber) throw CannotProve();
      numbers_.emplace_back(whole, h.index);
      Keep(1);
      const size_t from = FirstTail(h.numberStart, h.numberEnd);
      auto pointed = std::upper_bound(tableOffsets_.begin(), tableOffsets_.end(), h.numberStart);
      for (size_t start = from; start < h.numberEnd; ++start) {
        if (!anyTail_ && (pointed == tableOffsets_.end() || *pointed >= h.numberEnd ||
                          !std::binary_search(pointed, tableOffsets_.end(), start)))
          continue;
        const int64_t number = DigitsValue(start, h.numberEnd);
        if (number == 0) continue;  // no reference names object 0
        numbers_.emplace_back(number, h.index);
        Keep(1);
      }
    }
  }

  // Where the tails of a definition's number that may name it begin: the whole number has at most
  // ten digits after its leading zeros, so a tail that starts before the last ten digits names the
  // whole number again; only the last ten are tried.
  static size_t FirstTail(size_t numberStart, size_t numberEnd) {
    return std::max(numberStart + 1, numberEnd > 10 ? numberEnd - 10 : size_t{0});
  }

  // The numbers a definition may be read under: the whole number first, then every tail (a
  // cross-reference stream may point at any).
  std::vector<int64_t> NumbersOf(size_t numberStart, size_t numberEnd) const {
    std::vector<int64_t> numbers{DigitsValue(numberStart, numberEnd)};
    for (size_t start = FirstTail(numberStart, numberEnd); start < numberEnd; ++start) {
      const int64_t number = DigitsValue(start, numberEnd);
      if (number != 0 && std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
    }
    return numbers;
  }

  // The number the digits from `start` to `end` spell, kMaxObjectNumber + 1 for any larger.
  int64_t DigitsValue(size_t start, size_t end) const {
    int64_t number = 0;
    for (size_t k = start; k < end; ++k)
      number = std::min<int64_t>(number * 10 + (b_.data[k] - '0'), kMaxObjectNumber + 1);
    return number;
  }

  // Collects an inflated stream's bytes up to a bound.
  class Collect : public Pipeline {
   public:
    // Keeps the bytes in `out` when given, else only counts them.
    Collect(std::string* out, size_t limit) : Pipeline("collect", nullptr), out_(out), limit_(limit) {}
    void write(unsigned char const* data, size_t length) override {
      const size_t taken = std::min(length, limit_ - count_);
      if (out_) out_->append(reinterpret_cast<const char*>(data), taken);
      count_ += taken;
      if (taken < length) throw OverBound();
    }
    void finish() override {}
    size_t count() const { return count_; }

   private:
    std::string* out_;
    size_t limit_;
    size_t count_ = 0;
  };

  // Every object stream and cross-reference stream is inflated within kMaxPackedStream (and all
  // together within kMaxPackedTotal): past either the file is a bomb. The objects of an object
  // stream are then read as readers read them, each under the number its stream gives it: the
  // data is its /Length bytes after the keyword's line end (which must agree with its endstream
  // keyword), under one FlateDecode filter without parameters or none, and each object is parsed
  // from /First plus its offset. An encrypted file's object streams are decrypted first, with the
  // key the password gives. Anything else loses the proof.
  void ReadPackedObjects() {
    // Measuring alone (a start's look before the first page) shares the streams among threads: the
    // measuring reads nothing but the file's bytes.
    if (packedOnly_ && !encrypted_ && packed_.size() > 1) {
      MeasurePackedOnThreads();
      return;
    }
    uint64_t total = 0;
    std::string data;
    for (const Packed& p : packed_) {
      data.clear();
      size_t inflated = 0;
      try {
        ReadPacked(p, data, inflated);
      } catch (const OverBound&) {
        packedBomb = true;
      } catch (...) {  // CannotProve, or data that does not inflate
        proofLost_ = true;
      }
      total += inflated;
      if (total > kMaxPackedTotal) {
        packedBomb = true;
        return;
      }
    }
  }

  void MeasurePackedOnThreads() {
    std::atomic<uint64_t> total{0};
    std::atomic<size_t> next{0};
    std::atomic<bool> bomb{false}, lost{false};
    auto measure = [&] {
      std::string data;
      for (size_t i = next++; i < packed_.size() && !bomb; i = next++) {
        size_t inflated = 0;
        try {
          ReadPacked(packed_[i], data, inflated);
        } catch (const OverBound&) {
          bomb = true;
        } catch (...) {
          lost = true;
        }
        data.clear();
        if ((total += inflated) > kMaxPackedTotal) bomb = true;
      }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min<size_t>({cores, kMeasuringThreads, packed_.size()}) - 1;
    std::vector<std::thread> threads;
    try {
      for (size_t t = 0; t < helpers; ++t) threads.emplace_back(measure);
    } catch (...) {  // fewer threads: this one measures the rest
    }
    measure();
    for (std::thread& t : threads) t.join();
    packedBomb = packedBomb || bomb;
    proofLost_ = proofLost_ || lost;
  }

  // Where a stream's data begins (after the keyword's line end) and how many bytes run from there
  // to the first "endstream" keyword, which is where readers find its end.
  struct Extent {
    size_t at = 0;
    uint64_t toEnd = kUnbounded;
    bool ended = false;  // an endstream keyword follows
  };
  Extent DataExtent(size_t dataAt) const {
    Extent e;
    e.at = dataAt;
    if (e.at < b_.size && b_.data[e.at] == '\r') ++e.at;
    if (e.at < b_.size && b_.data[e.at] == '\n') ++e.at;
    auto next = std::lower_bound(endstreams_.begin(), endstreams_.end(), e.at);
    e.ended = next != endstreams_.end();
    e.toEnd = e.ended ? *next - e.at : b_.size - std::min(e.at, b_.size);
    return e;
  }

  // Whether a /Length from `least` to `most` says what the endstream keyword says, give or take
  // the line breaks around the data.
  static bool LengthAgrees(int64_t least, int64_t most, uint64_t toEnd) {
    return least >= 0 && static_cast<uint64_t>(most) <= toEnd && toEnd <= static_cast<uint64_t>(least) + 8;
  }

  // One object stream: inflated first (its size is checked however the rest of it reads), then its
  // objects read when everything about it is plain.
  void ReadPacked(const Packed& p, std::string& data, size_t& inflated) {
    const int flates = FlateFilters(p.dict);
    const Value* n = p.dict.Find(kN);
    const Value* first = p.dict.Find(kFirst);
    const Value* length = p.dict.Find(kLength);
    bool plain = n && n->kind == Value::kInteger && n->number >= 0 && first && first->kind == Value::kInteger &&
                 first->number >= 0 && !p.dict.Find(kDecodeParms) && !p.dict.Find(kDP);
    // Where a direct /Length does not agree with the endstream keyword, all the data up to the
    // keyword is measured.
    const Extent e = DataExtent(p.dataAt);
    size_t raw = static_cast<size_t>(e.toEnd);
    if (length && length->kind == Value::kInteger && LengthAgrees(length->number, length->number, e.toEnd))
      raw = static_cast<size_t>(length->number);
    else
      plain = false;
    if (!e.ended) plain = false;
    if (flates < 0) {
      MeasureUnderOtherFilters(p, b_.data + e.at, raw, inflated);
      throw CannotProve();
    }
    // Cross-reference streams are never encrypted.
    if (encrypted_ && !p.xref) {
      if (flates == 0) throw CannotProve();  // no larger than the file, and unread
      ReadEncrypted(p, b_.data + e.at, raw, flates, data, inflated);
    } else if (flates == 0) {
      if (p.xref) return;
      if (raw > kMaxPackedStream) throw CannotProve();  // as large as the file: not inflated by anyone
      data.assign(reinterpret_cast<const char*>(b_.data + e.at), raw);
    } else {
      Inflate(b_.data + e.at, raw, flates, !p.xref && !packedOnly_, data, inflated);
    }
    if (p.xref || packedOnly_) return;  // measured: its objects are not wanted
    if (!plain || flates > 1) throw CannotProve();
    ReadObjectStream(data, n->number, first->number);
  }

  // Inflates `size` bytes through `flates` FlateDecode filters, keeping the result in `data` when
  // asked, within kMaxPackedStream (OverBound past it); `inflated` counts what came out, also when
  // the data does not inflate (which throws).
  static void Inflate(const unsigned char* from, size_t size, int flates, bool keep, std::string& data,
                      size_t& inflated) {
    Collect sink(keep ? &data : nullptr, kMaxPackedStream);
    std::vector<std::unique_ptr<Pl_Flate>> chain;  // the first filter last
    Pipeline* to = &sink;
    for (int i = 0; i < flates; ++i) {
      chain.push_back(std::make_unique<Pl_Flate>("packed", to, Pl_Flate::a_inflate));
      to = chain.back().get();
    }
    try {
      to->write(const_cast<unsigned char*>(from), size);
      to->finish();
    } catch (...) {
      inflated = sink.count();
      throw;
    }
    inflated = sink.count();
  }

  // A stream under other filters (LZW, run-length, the ASCII encodings, flate among them, with
  // parameters): measured through qpdf's own decoders; its objects are not read. In an encrypted
  // file it is decrypted with the key that read another object stream, or the only key there is.
  void MeasureUnderOtherFilters(const Packed& p, const unsigned char* from, size_t size, size_t& inflated) {
    std::string decrypted;
    if (encrypted_ && !p.xref) {
      ReadDecryptions();
      if (decryptionUsed_ < 0 && decryptions_.size() != 1) throw CannotProve();
      const StreamDecryption& d = decryptions_[decryptionUsed_ >= 0 ? static_cast<size_t>(decryptionUsed_) : 0];
      if (!DecryptStreamData(d, DigitsValue(p.numberStart, p.numberEnd), p.generation, from, size, decrypted))
        throw CannotProve();
      from = reinterpret_cast<const unsigned char*>(decrypted.data());
      size = decrypted.size();
    }
    const std::string dictionary(reinterpret_cast<const char*>(b_.data + p.dictStart), p.dictEnd - p.dictStart);
    const std::optional<uint64_t> decoded = BoundedDecodedSizeUnder(from, size, dictionary, kMaxPackedStream);
    if (!decoded) throw CannotProve();
    inflated = static_cast<size_t>(std::min<uint64_t>(*decoded, kMaxPackedStream + 1));
    if (*decoded > kMaxPackedStream) throw OverBound();
  }

  void ReadDecryptions() {
    if (decryptionsRead_) return;
    if (password_) decryptions_ = StreamDecryptionsFor(b_.data, b_.size, *password_);
    decryptionsRead_ = true;
  }

  // An encrypted file's object stream: decrypted with each key the password may give, under each
  // number the stream may be read under (the key depends on it), until its start inflates; then
  // measured and kept as any other. Without a key that reads it, the proof is lost.
  void ReadEncrypted(const Packed& p, const unsigned char* from, size_t size, int flates, std::string& data,
                     size_t& inflated) {
    ReadDecryptions();
    constexpr size_t kTried = 4096;  // a wrong key fails to inflate long before this
    std::string plainText;
    for (size_t k = 0; k < decryptions_.size(); ++k) {
      if (decryptionUsed_ >= 0 && static_cast<int>(k) != decryptionUsed_) continue;
      for (const int64_t number : NumbersOf(p.numberStart, p.numberEnd)) {
        try {
          if (!DecryptStreamData(decryptions_[k], number, p.generation, from, std::min(size, kTried), plainText))
            continue;
          Collect probe(nullptr, kMaxPackedStream);
          Pl_Flate flate("probe", &probe, Pl_Flate::a_inflate);
          flate.write(reinterpret_cast<unsigned char*>(plainText.data()), plainText.size());
        } catch (...) {
          continue;  // not this key or number
        }
        decryptionUsed_ = static_cast<int>(k);
        if (!DecryptStreamData(decryptions_[k], number, p.generation, from, size, plainText)) throw CannotProve();
        Inflate(reinterpret_cast<const unsigned char*>(plainText.data()), plainText.size(), flates, true, data,
                inflated);
        return;
      }
    }
    throw CannotProve();
  }

  void ReadObjectStream(std::string& data, int64_t count, int64_t first) {
    const size_t size = data.size();
    if (static_cast<uint64_t>(first) > size || static_cast<uint64_t>(count) > size / 2 + 1) throw CannotProve();
    // A keyword after the data ends the last object's reading as the end of the data would.
    data += "\nendobj\n";
    const Bytes packed{reinterpret_cast<const unsigned char*>(data.data()), data.size()};
    const Bytes header{packed.data, static_cast<size_t>(first)};
    size_t budget = 2 * size + (1 << 16);  // objects may overlap; together they read the data a few times
    size_t at = 0;
    for (int64_t i = 0; i < count; ++i) {
      int64_t number = 0, offset = 0;
      Token t = ReadToken(header, at);
      if (!WordInteger(header, t, number)) throw CannotProve();
      t = ReadToken(header, t.end);
      if (!WordInteger(header, t, offset)) throw CannotProve();
      at = t.end;
      if (number < 1 || number > kMaxObjectNumber || offset < 0 || static_cast<uint64_t>(offset) >= size - first)
        throw CannotProve();
      const size_t from = static_cast<size_t>(first + offset);
      Value value;
      const size_t end = ParseObject(Bytes{packed.data, std::min(packed.size, from + budget)}, from, value);
      budget -= std::min(budget, end - from);
      numbers_.emplace_back(number, AddDefinition(value, Definition{}));
      Keep(1);
    }
  }

  // ParseObject over the bytes the budget leaves, which it spends.
  size_t Parse(size_t at, Value& out) {
    const size_t window = std::min(b_.size, at + parseBudget_);
    size_t end = at;
    try {
      end = ParseObject(Bytes{b_.data, window}, at, out);
    } catch (const CannotProve&) {
      parseBudget_ -= window - at;  // a failed read may have read all it was allowed
      throw;
    }
    parseBudget_ -= end - at;
    return end;
  }

  // What SkimObject finds in an object that matters when the object streams alone are measured.
  struct SkimCounts {
    bool dictionary = false;  // the object is a dictionary
    size_t kept = 0;          // what AddDefinition and CollectNamed keep of it
    bool encrypt = false;     // some dictionary in it holds the key /Encrypt
  };
  // An item of an open array or dictionary while skimming: its kind, and its number as ParseObject
  // gives it (an array's: how many references it holds).
  struct SkimItem {
    Value::Kind kind;
    int64_t number;
  };
  struct SkimOpen {
    Value::Kind kind;
    size_t first;  // its first item
  };

  // When the object streams alone are measured, an object that is no stream is skimmed over:
  // reading it matters then only by the budget it spends, by what is kept of it (past kMaxKept the
  // rest goes unread) and by whether it names an encryption dictionary; these are worked out here
  // as ParseObject, ReadDefinition, AddDefinition and CollectNamed come to them, without building
  // the object. True when that settles it; a dictionary followed by "stream", an object that does
  // not read, or one that would take what is kept past kMaxKept is left to be read in full. Once
  // past it, an object is only spent and the proof lost, as reading it in full would.
  bool SkimmedOverPlainObject(size_t at) {
    const size_t window = std::min(b_.size, at + parseBudget_);
    SkimCounts counts;
    size_t spent = 0;
    try {
      const size_t end = SkimObject(Bytes{b_.data, window}, at, counts);
      spent = end - at;
      if (counts.dictionary) {
        const Token next = ReadToken(Bytes{b_.data, std::min(b_.size, end + (parseBudget_ - spent))}, end);
        if (IsWord(b_, next, "stream")) return false;
        spent += next.end - end;
      }
    } catch (const CannotProve&) {
      return false;
    }
    const size_t kept = counts.kept + 2;  // with the definition itself and its header
    if (kept_ > kMaxKept) {
      // Read in full, it would spend the same and be refused at its first Keep, before anything
      // of it is noted (not even a key /Encrypt).
      parseBudget_ -= spent;
      proofLost_ = true;
      return true;
    }
    if (kept_ + kept > kMaxKept) return false;
    parseBudget_ -= spent;
    kept_ += kept;
    encrypted_ = encrypted_ || counts.encrypt;
    return true;
  }

  // Reads the one object at `at` as ParseObject does, taking and refusing the same, but keeps only
  // a flat list of the items of the arrays and dictionaries open; returns the position after it.
  size_t SkimObject(const Bytes& b, size_t at, SkimCounts& counts) {
    std::vector<SkimItem>& items = skimItems_;
    std::vector<SkimOpen>& open = skimOpen_;
    items.clear();
    open.clear();
    for (size_t values = 0;; ++values) {
      if (values > kMaxValuesPerObject) throw CannotProve();
      const Token t = ReadToken(b, at);
      at = t.end;
      Value::Kind kind = Value::kOther;
      int64_t number = 0;
      switch (t.kind) {
        case Token::kArrayOpen:
        case Token::kDictOpen:
          if (open.size() >= kMaxNesting) throw CannotProve();
          open.push_back({t.kind == Token::kArrayOpen ? Value::kArray : Value::kDict, items.size()});
          continue;
        case Token::kArrayClose:
        case Token::kDictClose: {
          kind = t.kind == Token::kArrayClose ? Value::kArray : Value::kDict;
          if (open.empty() || open.back().kind != kind) throw CannotProve();
          const size_t first = open.back().first;
          if (kind == Value::kDict) {
            if ((items.size() - first) % 2 != 0) throw CannotProve();
            for (size_t i = first; i < items.size(); i += 2) {
              if (items[i].kind != Value::kName) throw CannotProve();
              const int64_t key = items[i].number;
              const SkimItem& value = items[i + 1];
              if (key == kEncrypt) counts.encrypt = true;
              if ((key == kContents || key == kMetadata) && value.kind == Value::kRef) counts.kept += 1;
              if (key == kContents && value.kind == Value::kArray) counts.kept += 1 + static_cast<size_t>(value.number);
            }
          } else {
            for (size_t i = first; i < items.size(); ++i)
              if (items[i].kind == Value::kRef) ++number;
          }
          items.erase(items.begin() + static_cast<std::ptrdiff_t>(first), items.end());
          open.pop_back();
          if (open.empty()) {
            counts.dictionary = kind == Value::kDict;
            if (kind == Value::kArray) counts.kept += static_cast<size_t>(number);  // its references
            return at;
          }
          items.emplace_back(kind, number);
          continue;
        }
        case Token::kName:
          kind = Value::kName;
          number = t.name;
          break;
        case Token::kString: break;
        case Token::kWord:
          if (WordInteger(b, t, number)) {
            kind = Value::kInteger;
          } else if (IsWord(b, t, "R")) {
            const size_t n = open.empty() ? 0 : items.size() - open.back().first;
            if (n < 2 || items[items.size() - 2].kind != Value::kInteger || items.back().kind != Value::kInteger)
              throw CannotProve();
            number = items[items.size() - 2].number;
            if (number < 1 || number > kMaxObjectNumber) throw CannotProve();
            items.pop_back();
            items.pop_back();
            kind = Value::kRef;
          } else if (!WordReal(b, t) && !IsWord(b, t, "true") && !IsWord(b, t, "false") && !IsWord(b, t, "null")) {
            throw CannotProve();
          }
          break;
      }
      if (open.empty()) {
        // A number standing alone may be the start of a reference "N G R".
        if (kind == Value::kInteger) {
          const Token second = ReadToken(b, at);
          int64_t ignored = 0;
          if (second.kind == Token::kWord && WordInteger(b, second, ignored) &&
              IsWord(b, ReadToken(b, second.end), "R"))
            throw CannotProve();
        }
        return at;
      }
      items.emplace_back(kind, number);
    }
  }

  // Counts what is kept; too much leaves the file to the full check.
  void Keep(size_t references) {
    kept_ += references;
    if (kept_ > kMaxKept) throw CannotProve();
  }

  // Every /Contents and /Metadata entry of every dictionary in the value, at any depth.
  //
  // Every reference is noted too, except where readers can only take the stream it names as a
  // picture: an entry of an /XObject dictionary (a picture there is drawn as a picture), or a
  // picture's /SMask or /Mask.
  void CollectNamed(const Value& v, size_t depth = 0, bool pictureSlot = false, bool pictureSlotValues = false) {
    if (depth > kMaxNesting) throw CannotProve();
    if (v.kind == Value::kRef && !pictureSlot) NoteWholeRead(v.number);
    if (v.kind == Value::kDict) {
      for (size_t i = 0; i + 1 < v.items.size(); i += 2) {
        const Value& value = v.items[i + 1];
        const int64_t key = v.items[i].number;
        if (key == kTessaroData) recordKey = true;
        if (key == kEncrypt) encrypted_ = true;
        // A subtype given by reference may be /Form or /Type3 too: readers follow it.
        if (key == kPatternType ||
            (key == kSubtype && (value.IsName(kForm) || value.IsName(kType3) || value.kind == Value::kRef)))
          nestedDrawing = true;
        if (key == kContents && value.kind == Value::kRef) contents_.push_back({value.number, {}});
        if (key == kContents && value.kind == Value::kArray) contents_.push_back({0, ArrayReferences(value)});
        if (key == kContents && (value.kind == Value::kRef || value.kind == Value::kArray))
          Keep(1 + contents_.back().items.size());
        if (key == kMetadata && value.kind == Value::kRef) {
          metadata_.push_back(value.number);
          Keep(1);
        }
        CollectNamed(value, depth + 1, pictureSlotValues || key == kSMask || key == kMask,
                     key == kXObject && value.kind == Value::kDict);
      }
    }
    if (v.kind == Value::kArray)
      for (const Value& item : v.items) CollectNamed(item, depth + 1);
  }

  // A number that some reader may read whole, whatever it names; past kMaxWholeReads of them,
  // every stream counts as read whole.
  void NoteWholeRead(int64_t number) {
    if (wholeReads_.size() >= kMaxWholeReads) {
      wholeReadsOverflow_ = true;
      return;
    }
    wholeReads_.push_back(number);
  }

  // Marks the definitions under each number noted as read whole.
  void MarkWholeReads() {
    std::sort(wholeReads_.begin(), wholeReads_.end());
    wholeReads_.erase(std::unique(wholeReads_.begin(), wholeReads_.end()), wholeReads_.end());
    for (const int64_t number : wholeReads_) ForEachDefinition(number, [](Definition& d) { d.wholeRead = true; });
  }

  template <typename F>
  void ForEachDefinition(int64_t number, F f) {
    auto range = std::equal_range(numbers_.begin(), numbers_.end(), std::make_pair(number, uint32_t{0}),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) f(definitions_[it->second]);
  }

  // The largest stream under the number; 0 for none. Each number is worked out once, however
  // often it is named.
  uint64_t StreamBoundOf(int64_t number) {
    auto known = streamBounds_.find(number);
    if (known != streamBounds_.end()) return known->second;
    uint64_t bound = 0;
    ForEachDefinition(number, [&](Definition& d) {
      if (d.stream) bound = std::max(bound, StreamBound(d));
    });
    streamBounds_.emplace(number, bound);
    return bound;
  }

  // The lengths an object holding a /Length may give: the smallest and the largest of its
  // definitions, none when one of them is no integer (or there are none). Once per number.
  struct Lengths {
    bool plain = false;
    int64_t least = 0, most = 0;
  };
  const Lengths& LengthsOf(int64_t number) {
    auto known = lengths_.find(number);
    if (known != lengths_.end()) return known->second;
    Lengths l;
    bool first = true, plain = true;
    ForEachDefinition(number, [&](Definition& d) {
      plain = plain && d.integer;
      l.least = first ? d.value : std::min(l.least, d.value);
      l.most = first ? d.value : std::max(l.most, d.value);
      first = false;
    });
    l.plain = plain && !first;
    return lengths_.emplace(number, l).first->second;
  }

  // The lengths a stream's /Length may give: written in place, or by the object it names.
  Lengths LengthsOfStream(const Definition& d) {
    if (d.length >= 0) return Lengths{true, d.length, d.length};
    return d.lengthObject != 0 ? LengthsOf(d.lengthObject) : Lengths{};
  }

  // What a /Contents entry naming the number adds up to: a stream, or an array of them.
  // StreamBound, with the stream decoded to tell where that bound leaves it past plain content
  // (kMaxPlainContentBytes): content is then weighed only where it may really be that long.
  uint64_t PlainBound(Definition& d) {
    const uint64_t bound = StreamBound(d);
    if (bound <= kMaxPlainContentBytes) return bound;
    if (d.plainBound <= kUnbounded) return d.plainBound;
    d.plainBound = bound;
    const Extent e = DataExtent(d.dataAt);
    const Lengths l = LengthsOfStream(d);
    if (!e.ended || !l.plain || !LengthAgrees(l.least, l.most, e.toEnd)) return d.plainBound;
    const std::string dictionary(reinterpret_cast<const char*>(b_.data + d.dictStart), d.dictEnd - d.dictStart);
    uint64_t most = 0;
    const bool measured = EachReading(d, e, static_cast<size_t>(e.toEnd), [&](const unsigned char* data, size_t n) {
      const std::optional<uint64_t> decoded = BoundedDecodedSizeUnder(data, n, dictionary, kMaxPlainContentBytes);
      if (decoded) most = std::max(most, *decoded);
      return decoded.has_value();
    });
    if (measured) d.plainBound = std::min(bound, most);
    return d.plainBound;
  }
  uint64_t PlainBoundOf(int64_t number) {
    uint64_t bound = 0;
    ForEachDefinition(number, [&](Definition& d) {
      if (d.stream) bound = std::max(bound, PlainBound(d));
      if (!d.refs.empty()) bound = std::max(bound, PlainArrayBound(d.refs));
    });
    return bound;
  }
  uint64_t PlainArrayBound(const std::vector<int64_t>& refs) {
    uint64_t total = 0;
    for (const int64_t ref : refs) {
      uint64_t most = 0;
      ForEachDefinition(ref, [&](Definition& d) {
        if (d.stream) most = std::max(most, PlainBound(d));
      });
      total = AddBounded(total, most);
    }
    return total;
  }

  uint64_t ContentBoundOf(int64_t number) {
    uint64_t bound = 0;
    ForEachDefinition(number, [&](Definition& d) {
      if (d.stream) bound = std::max(bound, StreamBound(d));
      if (!d.refs.empty()) bound = std::max(bound, ArrayBound(d.refs));
    });
    return bound;
  }

  uint64_t ArrayBound(const std::vector<int64_t>& refs) {
    uint64_t total = 0;
    for (const int64_t ref : refs) total = AddBounded(total, StreamBoundOf(ref));
    return total;
  }

  static uint64_t AllowanceOf(const Definition& d, uint64_t limit) {
    return std::max(limit, std::min(d.pictureBytes, kMaxPictureBytes));
  }

  // At most what the stream decodes to when read whole: its length times its DecodeRatio, or where
  // that is past what it may hold (or unknown), what decoding it counts, up to that and one byte
  // more. An encrypted file's streams are decrypted to be measured.
  uint64_t StreamBound(Definition& d) {
    if (d.bound <= kUnbounded) return d.bound;
    d.bound = kUnbounded;
    // The data runs to the first "endstream"; its length must say as much.
    const Extent e = DataExtent(d.dataAt);
    const Lengths l = LengthsOfStream(d);
    if (!e.ended || !l.plain || !LengthAgrees(l.least, l.most, e.toEnd)) return d.bound;
    if (d.ratio != 0) d.bound = MulBounded(e.toEnd, d.ratio);
    const uint64_t allowed = AllowanceOf(d, measureAbove_);
    if (d.bound <= allowed) return d.bound;
    const std::string dictionary(reinterpret_cast<const char*>(b_.data + d.dictStart), d.dictEnd - d.dictStart);
    // The most any reading of it decodes to (in an encrypted file, under each key and number).
    uint64_t most = 0;
    const bool measured = EachReading(d, e, static_cast<size_t>(e.toEnd), [&](const unsigned char* data, size_t n) {
      const std::optional<uint64_t> decoded = BoundedDecodedSizeUnder(data, n, dictionary, allowed);
      if (decoded) most = std::max(most, *decoded);
      return decoded.has_value();
    });
    if (measured) d.bound = std::min(d.bound, most);
    return d.bound;
  }

  // Calls f with the stream's data as stored and, in an encrypted file, as each key the password
  // may give decrypts it under each number the stream may be read under (a wrong one gives bytes
  // that hold nothing), the first `size` bytes of it each time. False as soon as f is, and for an
  // encrypted file that no key reads.
  template <typename F>
  bool EachReading(const Definition& d, const Extent& e, size_t size, F f) {
    if (!f(b_.data + e.at, size)) return false;
    if (!encrypted_) return true;
    ReadDecryptions();
    if (decryptions_.empty()) return false;
    std::string plain;
    for (const size_t k : KeysToTry())
      for (const int64_t number : NumbersOf(d.numberStart, d.numberEnd))
        if (DecryptStreamData(decryptions_[k], number, d.generation, b_.data + e.at, size, plain) &&
            !f(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()))
          return false;
    return true;
  }

  // Whether every inline picture the stream holds when read as content decodes within the content
  // limit (a JPEG within the picture limit), decoded to see: a few bytes may hold a JPEG that says
  // it is as large as any.
  bool InlinePicturesFit(Definition& d) {
    const Extent e = DataExtent(d.dataAt);
    if (!e.ended) return false;
    return EachReading(d, e, static_cast<size_t>(e.toEnd), [&](const unsigned char* data, size_t n) {
      InlinePictureWatch watch = MakeInlinePictureWatch(measureAbove_, kMaxHeldJpegBytes);
      if (!WatchStream(watch, d, data, n)) return false;
      NoteMarks(watch);
      return true;
    });
  }

  // Content that may nest marked content deep enough to weigh past the bound, however short, is
  // read to be weighed.
  void NoteMarks(const InlinePictureWatch& watch) {
    marksMayWeigh_ = marksMayWeigh_ || ContentMayWeighPast(watch.contentBytes, watch.markBegins, measureAbove_);
  }

  // The stream's data as readers take it: as many bytes as its /Length says, which must agree with
  // the endstream keyword (the line break before the keyword is no part of it). False when its
  // length is not one number.
  bool ExactLength(Definition& d, const Extent& e, size_t& size) {
    const Lengths l = LengthsOfStream(d);
    if (!l.plain || l.least != l.most || !LengthAgrees(l.least, l.most, e.toEnd)) return false;
    size = static_cast<size_t>(l.least);
    return true;
  }

  // Whether the JPEG of a stream decodes within bounds (JpegDecodesWithin), stored and, in an
  // encrypted file, decrypted with each key under each number.
  bool JpegFits(Definition& d) {
    if (!d.oneFilter) return false;
    const Extent e = DataExtent(d.dataAt);
    if (!e.ended) return false;
    const size_t size = static_cast<size_t>(e.toEnd);
    // The start of the data tells most pictures apart from those held whole: an encrypted file's
    // pictures are decrypted whole only when a start does not.
    constexpr size_t kHead = 64 * 1024;
    if (encrypted_ && size > kHead && EachReading(d, e, kHead, [](const unsigned char* data, size_t n) {
          return JpegHeldBytes(data, n) == uint64_t{0};
        }))
      return true;
    return EachReading(d, e, size, [](const unsigned char* data, size_t n) {
      return JpegDecodesWithin(data, n, kMaxHeldJpegBytes);
    });
  }

  // The keys an encrypted stream may be decrypted with: the one that read an object stream, or all.
  std::vector<size_t> KeysToTry() const {
    std::vector<size_t> keys;
    for (size_t k = 0; k < decryptions_.size(); ++k)
      if (decryptionUsed_ < 0 || static_cast<int>(k) == decryptionUsed_) keys.push_back(k);
    return keys;
  }

  // Looks at the stream's data as given (stored, or decrypted), decoded as a reader reads content.
  bool WatchStream(InlinePictureWatch& watch, Definition& d, const unsigned char* data, size_t size) {
    if (d.ratio == 1) return WatchInlinePictures(watch, data, size);
    const std::string dictionary(reinterpret_cast<const char*>(b_.data + d.dictStart), d.dictEnd - d.dictStart);
    const uint64_t decodeLimit = std::max(StreamBound(d), AllowanceOf(d, measureAbove_));
    // Most content is deflated once: inflated without a parse of its own.
    const bool parameters = dictionary.find("/DecodeParms") != std::string::npos ||
                            dictionary.find("/DP") != std::string::npos;
    if (d.ratio == kMaxFlateRatio && !parameters) return WatchDeflatedInlinePictures(watch, data, size, decodeLimit);
    return WatchInlinePicturesUnder(watch, data, size, dictionary, decodeLimit);
  }

  // A page's content streams are read as one, a space between them: an inline picture may begin in
  // one and its data run on into the next. Each list of streams is looked at once; a number that
  // names more than one stream proves nothing here.
  bool ContentsArrayFits(const std::vector<int64_t>& refs) {
    if (refs.size() < 2 || !arraysWatched_.insert(refs).second) return true;
    std::vector<std::pair<Definition*, int64_t>> streams;  // and the number each is read under
    for (const int64_t ref : refs) {
      Definition* found = nullptr;
      int count = 0;
      ForEachDefinition(ref, [&](Definition& d) {
        if (!d.stream) return;
        found = &d;
        ++count;
      });
      if (count > 1) return false;
      if (!found) continue;
      streams.emplace_back(found, ref);
    }
    if (encrypted_) ReadDecryptions();
    if (encrypted_ && decryptions_.empty()) return false;
    // In an encrypted file, the streams decrypted with each key, and as they are stored.
    std::vector<int> keys{-1};
    if (encrypted_)
      for (const size_t k : KeysToTry()) keys.push_back(static_cast<int>(k));
    static const unsigned char kSpace = ' ';
    std::string plain;
    for (const int k : keys) {
      InlinePictureWatch watch = MakeInlinePictureWatch(measureAbove_, kMaxHeldJpegBytes);
      for (auto& [d, number] : streams) {
        const Extent e = DataExtent(d->dataAt);
        size_t size = 0;
        if (!e.ended || !ExactLength(*d, e, size)) return false;
        const unsigned char* data = b_.data + e.at;
        if (k >= 0) {
          if (!DecryptStreamData(decryptions_[static_cast<size_t>(k)], number, d->generation, data, size, plain))
            return false;
          data = reinterpret_cast<const unsigned char*>(plain.data());
          size = plain.size();
        }
        if (!WatchStream(watch, *d, data, size) || !WatchInlinePictures(watch, &kSpace, 1)) return false;
      }
      NoteMarks(watch);
    }
    return true;
  }

  std::set<std::vector<int64_t>> arraysWatched_;  // content arrays looked at for inline pictures
  bool marksMayWeigh_ = false;  // some content may nest marked content past the bound (NoteMarks)
  Bytes b_;
  std::vector<size_t> tableOffsets_;  // sorted once read
  std::vector<Header> headers_;
  std::vector<Packed> packed_;
  bool packedOnly_ = false;  // only the object streams and cross-reference streams are measured
  bool anyTail_ = false;    // a cross-reference stream is there
  bool proofLost_ = false;  // some object could not be read
  bool encrypted_ = false;  // a dictionary names an encryption dictionary
  const std::string* password_;
  bool decryptionsRead_ = false;
  std::vector<StreamDecryption> decryptions_;
  int decryptionUsed_ = -1;  // the one that read an object stream: the others are not tried again
  std::vector<size_t> endstreams_;
  std::vector<Definition> definitions_;
  std::vector<std::pair<int64_t, uint32_t>> numbers_;  // object number, definition
  std::vector<ContentsEntry> contents_;
  std::vector<SkimItem> skimItems_;  // SkimObject's, kept from one object to the next
  std::vector<SkimOpen> skimOpen_;
  std::unordered_map<int64_t, uint64_t> streamBounds_;
  std::unordered_map<int64_t, Lengths> lengths_;
  std::vector<int64_t> metadata_;
  size_t kept_ = 0;
  size_t parseBudget_;
  std::vector<int64_t> wholeReads_;  // numbers named where a reader may read them whole
  bool wholeReadsOverflow_ = false;
  uint64_t measureAbove_ = kUnbounded;  // a stream whose length does not bound it within this is decoded
};

}  // namespace

StreamScan ScanStreams(const unsigned char* data, size_t size, uint64_t contentLimit, uint64_t metadataLimit,
                       const std::string* password, bool packedOnly) {
  StreamScan result;
  if (!data || size == 0) return result;
  try {
    Scan scan(Bytes{data, size}, password);
    result.withinLimits = scan.Prove(contentLimit, metadataLimit, packedOnly);
    result.noStoredMarks = scan.readWhole && !scan.recordKey;
    result.packedBomb = scan.packedBomb;
    result.noNestedDrawing = !scan.nestedDrawing;
    result.largestContent = result.withinLimits ? scan.largestContent : UINT64_MAX;
  } catch (...) {  // CannotProve, or no memory for the scan
  }
  return result;
}

bool StreamsProvablyWithinLimits(const unsigned char* data, size_t size, uint64_t contentLimit,
                                 uint64_t metadataLimit) {
  return ScanStreams(data, size, contentLimit, metadataLimit).withinLimits;
}

bool FirstKidOfPageTreeNode(const unsigned char* data, size_t size, size_t offset, int64_t number, int64_t generation,
                            int64_t& kidNumber, int64_t& kidGeneration) {
  if (!data || offset >= size || !IsDigit(data[offset])) return false;
  try {
    const Bytes b{data, size};
    int64_t written = 0;
    const Token objectNumber = ReadToken(b, offset);
    if (!WordInteger(b, objectNumber, written) || written != number) return false;
    const Token objectGeneration = ReadToken(b, objectNumber.end);
    if (!WordInteger(b, objectGeneration, written) || written != generation) return false;
    const Token keyword = ReadToken(b, objectGeneration.end);
    if (!IsWord(b, keyword, "obj")) return false;
    Value node;
    const size_t end = ParseObject(b, keyword.end, node);
    if (node.kind != Value::kDict || !IsWord(b, ReadToken(b, end), "endobj")) return false;
    // Readers keep the last of a key written twice; such a node is left to them.
    const Value* type = nullptr;
    const Value* kids = nullptr;
    for (size_t i = 0; i + 1 < node.items.size(); i += 2) {
      const int64_t key = node.items[i].number;
      const Value* value = &node.items[i + 1];
      if (key == kType && std::exchange(type, value)) return false;
      if (key == kKids && std::exchange(kids, value)) return false;
    }
    if (!type || !type->IsName(kPages) || !kids || kids->kind != Value::kArray || kids->items.empty()) return false;
    const Value& first = kids->items.front();
    if (first.kind != Value::kRef || first.generation < 0) return false;
    kidNumber = first.number;
    kidGeneration = first.generation;
    return true;
  } catch (...) {  // CannotProve, or no memory for the node
    return false;
  }
}

bool CrossReferenceIsTablesOnly(const unsigned char* data, size_t size) {
  if (!data || size == 0) return false;
  try {
    const Bytes b{data, size};
    // Readers take the last "startxref" of the file's last 1054 bytes that an integer follows.
    const size_t tail = size > 1054 ? size - 1054 : 0;
    int64_t offset = -1;
    ForEachAt(Bytes{data + tail, size - tail}, "startxref", [&](size_t at) {
      int64_t read = 0;
      try {
        if (b.KeywordAt(tail + at, "startxref") && WordInteger(b, ReadToken(b, tail + at + 9), read)) offset = read;
      } catch (const CannotProve&) {  // nothing readable follows it
      }
    });
    std::set<int64_t> seen;
    for (;;) {
      if (offset < 0 || static_cast<uint64_t>(offset) >= size || !seen.insert(offset).second || seen.size() > 128)
        return false;
      const Token keyword = ReadToken(b, static_cast<size_t>(offset));
      if (!IsWord(b, keyword, "xref")) return false;  // a cross-reference stream, or not a table
      // A table holds digits, blanks, "n" and "f" only: the first "trailer" after it is its own.
      size_t trailer = size;
      ForEachAt(Bytes{data + keyword.end, size - keyword.end}, "trailer", [&](size_t at) {
        if (trailer == size) trailer = keyword.end + at;
      });
      if (trailer == size) return false;
      Value dict;
      ParseObject(b, trailer + 7, dict);
      if (dict.kind != Value::kDict) return false;
      const Value* previous = nullptr;
      for (size_t i = 0; i + 1 < dict.items.size(); i += 2) {
        const int64_t key = dict.items[i].number;
        if (key == kXRefStm) return false;  // a table that also names a cross-reference stream
        if (key == kPrev && std::exchange(previous, &dict.items[i + 1])) return false;
      }
      if (!previous) return true;
      if (previous->kind != Value::kInteger) return false;
      offset = previous->number;
    }
  } catch (...) {  // CannotProve, or no memory for the trailer
    return false;
  }
}
