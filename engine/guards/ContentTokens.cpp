#include "engine/guards/ContentTokens.h"

#include "engine/guards/DecoderEnds.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kKeptOperands = 16;   // PDFium keeps the last 16 operands of an operator
constexpr uint32_t kMaxNesting = 512;  // and reads objects no deeper
constexpr size_t kMaxWordLength = 255;  // nor words longer (the rest of a longer one is skipped)
constexpr size_t kMaxStringBytes = 32767;
// What an inline picture's deflated data may inflate to while its end is looked for; past it the
// end is not known here.
constexpr uint64_t kMaxInflatedPicture = 128ull << 20;
constexpr size_t kMaxRunLengthBytes = 20u << 20;  // PDFium's own bound on run-length data

bool IsNumeric(unsigned char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name's text as PDFium decodes it: "#" and the two bytes after it stand for one byte (bytes that
// are no hex digits count as 0).
std::string NameDecoded(std::string_view raw, bool* odd = nullptr) {
  if (raw.find('#') == std::string_view::npos) return std::string(raw);
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '#' && i + 2 < raw.size()) {
      const int high = HexValue(static_cast<unsigned char>(raw[i + 1]));
      const int low = HexValue(static_cast<unsigned char>(raw[i + 2]));
      if ((high < 0 || low < 0) && odd) *odd = true;
      out += static_cast<char>(std::max(high, 0) * 16 + std::max(low, 0));
      i += 2;
    } else {
      if (raw[i] == '#' && odd) *odd = true;
      out += raw[i];
    }
  }
  return out;
}

// An object as far as the reader needs it.
struct Object {
  enum Kind : unsigned char { kNone, kNumber, kName, kString, kArray, kDictionary, kBoolean, kNull } kind = kNone;
  std::string text;  // a number's or name's (decoded) text, a string's bytes, "true" or "false"
  uint64_t stringBytes = 0;
  uint64_t arrayItems = 0;  // the items an array holds at its own level
  bool oddEscape = false;
  std::vector<Object> items;                           // an array's, kept only when asked for
  std::vector<std::pair<std::string, Object>> entries;  // a dictionary's, the same
};

int64_t IntegerOf(const Object* o) {
  if (!o || o->kind != Object::kNumber) return 0;
  return static_cast<int64_t>(std::strtod(o->text.c_str(), nullptr));
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  enum Element { kEnd, kKeyword, kNumber, kName, kOthers };

  size_t pos = 0;

  // PDFium's ParseNextElement: a keyword, number or name as a word; anything else as an object.
  Element Next(Object& object, std::string_view& word) {
    if (!SkipSpace()) return kEnd;
    const unsigned char c = static_cast<unsigned char>(s_[pos]);
    if (IsPdfDelimiter(c) && c != '/') {
      object = ReadObject(false, false, 0, keep);
      return kOthers;
    }
    const size_t start = pos++;
    bool number = IsNumeric(c);
    while (pos < s_.size() && IsPdfRegular(static_cast<unsigned char>(s_[pos]))) {
      if (!IsNumeric(static_cast<unsigned char>(s_[pos]))) number = false;
      ++pos;
    }
    word = s_.substr(start, std::min(pos - start, kMaxWordLength));
    if (number) return kNumber;
    if (word[0] == '/') return kName;
    if (word == "true" || word == "false") {
      object = Object{Object::kBoolean, std::string(word)};
      return kOthers;
    }
    if (word == "null") {
      object = Object{Object::kNull};
      return kOthers;
    }
    return kKeyword;
  }

  // PDFium's ReadNextObject: kNone where it gives nothing (the word it read is then lastWord).
  Object ReadObject(bool allowNested, bool inArray, uint32_t level, bool keepItems) {
    bool number = false;
    const std::string_view word = NextWord(number);
    Object o;
    if (word.empty() || level > kMaxNesting) return o;
    if (number) return Object{Object::kNumber, std::string(word)};
    const char first = word[0];
    if (first == '/') {
      o.kind = Object::kName;
      o.text = NameDecoded(word.substr(1), &o.oddEscape);
      return o;
    }
    if (first == '(') {
      o.kind = Object::kString;
      o.text = ReadString();
      o.stringBytes = o.text.size();
      return o;
    }
    if (first == '<' && word.size() == 1) {
      o.kind = Object::kString;
      o.text = ReadHexString();
      o.stringBytes = o.text.size();
      return o;
    }
    if (first == '<') {
      o.kind = Object::kDictionary;
      for (;;) {
        const std::string_view key = NextWord(number);
        if (key.size() == 2 && key[0] == '>') break;
        if (key.empty() || key[0] != '/') return Object{};
        std::string name = NameDecoded(key.substr(1));
        Object value = ReadObject(true, inArray, level + 1, keepItems);
        if (value.kind == Object::kNone) return Object{};
        if (keepItems && !name.empty()) o.entries.emplace_back(std::move(name), std::move(value));
      }
      return o;
    }
    if (first == '[') {
      if (!allowNested && inArray) return o;
      o.kind = Object::kArray;
      for (;;) {
        Object item = ReadObject(allowNested, true, level + 1, keepItems);
        if (item.kind != Object::kNone) {
          if (item.kind == Object::kString) o.stringBytes += item.stringBytes;
          ++o.arrayItems;
          if (keepItems) o.items.push_back(std::move(item));
          continue;
        }
        if (lastWord_.empty() || lastWord_[0] == ']') break;
      }
      return o;
    }
    if (word == "true" || word == "false") return Object{Object::kBoolean, std::string(word)};
    if (word == "null") return Object{Object::kNull};
    return o;
  }

  bool keep = false;  // keep the items of arrays and dictionaries read by Next

  std::string_view Rest() const { return s_.substr(pos); }
  size_t Size() const { return s_.size(); }
  unsigned char At(size_t i) const { return static_cast<unsigned char>(s_[i]); }

 private:
  // White space and comments; false at the end.
  bool SkipSpace() {
    while (pos < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[pos]);
      if (IsPdfWhite(c)) {
        ++pos;
      } else if (c == '%') {
        while (pos < s_.size() && s_[pos] != '\r' && s_[pos] != '\n') ++pos;
      } else {
        return true;
      }
    }
    return false;
  }

  // PDFium's GetNextWord: a delimiter alone (a name after "/", "<<" and ">>" as one), or a word.
  std::string_view NextWord(bool& number) {
    number = true;
    lastWord_ = {};
    if (!SkipSpace()) return lastWord_;
    const size_t start = pos;
    const unsigned char c = static_cast<unsigned char>(s_[pos++]);
    if (IsPdfDelimiter(c)) {
      number = false;
      if (c == '/') {
        while (pos < s_.size() && IsPdfRegular(static_cast<unsigned char>(s_[pos]))) ++pos;
      } else if ((c == '<' || c == '>') && pos < s_.size() && static_cast<unsigned char>(s_[pos]) == c) {
        ++pos;
      }
    } else {
      if (!IsNumeric(c)) number = false;
      while (pos < s_.size() && IsPdfRegular(static_cast<unsigned char>(s_[pos]))) {
        if (!IsNumeric(static_cast<unsigned char>(s_[pos]))) number = false;
        ++pos;
      }
    }
    lastWord_ = s_.substr(start, std::min(pos - start, kMaxWordLength));
    return lastWord_;
  }

  // After "(": the string's bytes, parentheses nesting, escapes taken; past its closing ")".
  std::string ReadString() {
    std::string out;
    if (pos >= s_.size()) return out;
    int depth = 0, state = 0, code = 0;
    unsigned char c = static_cast<unsigned char>(s_[pos++]);
    for (;;) {
      bool again = false;  // the byte is read once more, in the state it left
      const bool octal = c >= '0' && c <= '7';
      switch (state) {
        case 0:
          if (c == ')' && depth == 0) return Trimmed(std::move(out));
          if (c == ')') --depth;
          if (c == '(') ++depth;
          if (c == '\\')
            state = 1;
          else
            out += static_cast<char>(c);
          break;
        case 1:  // after a backslash
          state = 0;
          if (octal) {
            code = c - '0';
            state = 2;
          } else if (c == '\r') {
            state = 4;
          } else if (c != '\n') {
            out += c == 'n'   ? '\n'
                   : c == 'r' ? '\r'
                   : c == 't' ? '\t'
                   : c == 'b' ? '\b'
                   : c == 'f' ? '\f'
                              : static_cast<char>(c);
          }
          break;
        case 2:  // one octal digit read
        case 3:  // two
          if (octal) code = code * 8 + (c - '0');
          if (!octal || state == 3) {
            out += static_cast<char>(code);
            again = !octal;
            state = 0;
          } else {
            state = 3;
          }
          break;
        case 4:  // after a backslash and CR: an LF is part of the line's end
          state = 0;
          again = c != '\n';
          break;
      }
      if (again) continue;
      if (pos >= s_.size()) break;
      c = static_cast<unsigned char>(s_[pos++]);
    }
    return Trimmed(std::move(out));
  }

  static std::string Trimmed(std::string s) {
    if (s.size() > kMaxStringBytes) s.resize(kMaxStringBytes);
    return s;
  }

  // After "<": the bytes of hex digits up to ">", past it.
  std::string ReadHexString() {
    std::string out;
    int high = -1;
    while (pos < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[pos++]);
      if (c == '>') break;
      const int v = HexValue(c);
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        out += static_cast<char>(high * 16 + v);
        high = -1;
      }
    }
    if (high >= 0) out += static_cast<char>(high * 16);
    return Trimmed(std::move(out));
  }

  std::string_view s_;
  std::string_view lastWord_;
};

// The full names PDFium puts for the short ones of an inline picture's dictionary, keys and values.
std::string FullKey(const std::string& key) {
  static const std::pair<const char*, const char*> kKeys[] = {
      {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"}, {"DP", "DecodeParms"}, {"F", "Filter"},
      {"H", "Height"},             {"IM", "ImageMask"},  {"I", "Interpolate"}, {"W", "Width"}, {"L", "Length"}};
  for (const auto& [shortKey, full] : kKeys)
    if (key == shortKey) return full;
  return key;
}
void FullValues(Object& o) {
  static const std::pair<const char*, const char*> kValues[] = {
      {"G", "DeviceGray"},        {"RGB", "DeviceRGB"},     {"CMYK", "DeviceCMYK"},     {"I", "Indexed"},
      {"AHx", "ASCIIHexDecode"},  {"A85", "ASCII85Decode"}, {"LZW", "LZWDecode"},       {"Fl", "FlateDecode"},
      {"RL", "RunLengthDecode"},  {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
  if (o.kind == Object::kName)
    for (const auto& [shortName, full] : kValues)
      if (o.text == shortName) o.text = full;
  for (Object& item : o.items) FullValues(item);
  for (auto& [key, value] : o.entries) FullValues(value);
}

int DeviceComponents(const std::string& name) {
  return name == "DeviceGray" ? 1 : name == "DeviceRGB" ? 3 : name == "DeviceCMYK" ? 4 : 0;
}

// The components of a color space written as an array in place; -1 when not sure how PDFium
// takes it.
int ArrayComponents(const Object& cs) {
  if (cs.items.empty() || cs.items[0].kind != Object::kName) return -1;
  const std::string& family = cs.items[0].text;
  if (family == "Indexed" && cs.items.size() == 4 && cs.items[1].kind == Object::kName &&
      DeviceComponents(cs.items[1].text) > 0 && cs.items[2].kind == Object::kNumber &&
      cs.items[3].kind == Object::kString)
    return 1;
  return -1;
}

// The bytes of deflated data up to its end, as zlib reads it; -1 when it does not end within what
// it may give.
int64_t DeflatedLength(std::string_view data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return -1;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), UINT_MAX));
  unsigned char out[16384];
  int ret = Z_OK;
  while (ret == Z_OK && z.total_out <= kMaxInflatedPicture) {
    z.next_out = out;
    z.avail_out = sizeof out;
    ret = inflate(&z, Z_SYNC_FLUSH);
  }
  const int64_t consumed = static_cast<int64_t>(z.total_in);
  inflateEnd(&z);
  return ret == Z_STREAM_END ? consumed : -1;
}

const Object* Entry(const std::vector<std::pair<std::string, Object>>& entries, const char* key) {
  const Object* found = nullptr;
  for (const auto& [k, v] : entries)
    if (k == key) found = &v;  // the last one written counts
  return found;
}

// The parameters an inline picture's first filter takes, as PDFium finds them: the first of an
// array when the filters are an array, else the dictionary itself; null when there are none.
const Object* FirstFilterParameters(const std::vector<std::pair<std::string, Object>>& dict, bool filterArray) {
  const Object* params = Entry(dict, "DecodeParms");
  if (params && filterArray)
    params = params->kind == Object::kArray && !params->items.empty() ? &params->items[0] : nullptr;
  return params && params->kind == Object::kDictionary ? params : nullptr;
}

// LZW's early change as PDFium's decoder takes it from the parameters: 1 when not given, 0 or 1 as
// given; -1 when the parameters hold anything else (a predictor, or entries PDFium checks).
int LzwEarlyChange(const Object* params) {
  if (!params) return 1;
  int early = 1;
  for (const auto& [key, value] : params->entries) {
    if (key != "EarlyChange" || value.kind != Object::kNumber) return -1;
    early = IntegerOf(&value) != 0 ? 1 : 0;
  }
  return early;
}

// How many bytes a filter takes of the data from an inline picture's start, as PDFium's decoders
// tell it: 0 for a filter PDFium does not decode there (nothing is taken), -1 when not known here.
// A JPEG's decoding draws on `jpegBudget`.
int64_t FilteredLength(const std::string& filter, std::string_view data, const Object* params, int64_t width,
                       JpegEndBudget& jpegBudget) {
  if (filter == "ASCIIHexDecode") {
    const size_t end = data.find('>');
    return end == std::string_view::npos ? static_cast<int64_t>(data.size()) : static_cast<int64_t>(end + 1);
  }
  if (filter == "ASCII85Decode") {
    if (data.empty()) return 0;
    auto skipped = [](unsigned char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
    const unsigned char first = static_cast<unsigned char>(data[0]);
    if (first != 'z' && (first < '!' || first > 'u') && !skipped(first)) return 0;
    size_t at = 0;
    while (at < data.size()) {
      const unsigned char c = static_cast<unsigned char>(data[at++]);
      if (skipped(c) || c == 'z') continue;
      if (c < '!' || c > 'u') break;
    }
    if (at < data.size() && data[at] == '>') ++at;
    return static_cast<int64_t>(at);
  }
  if (filter == "RunLengthDecode") {
    size_t at = 0, given = 0;
    while (at < data.size()) {
      const unsigned char c = static_cast<unsigned char>(data[at]);
      if (c == 128) break;
      if (c < 128) {
        given += c + 1u;
        at += c + 2u;
      } else {
        given += 257u - c;
        at += 2;
      }
    }
    if (given >= kMaxRunLengthBytes) return 0;
    return static_cast<int64_t>(std::min(at + 1, data.size()));
  }
  if (filter == "FlateDecode") return DeflatedLength(data);
  if (filter == "LZWDecode") {
    const int early = LzwEarlyChange(params);
    return early < 0 ? -1 : LzwDataEnd(data, early == 1);
  }
  if (filter == "DCTDecode") return JpegDataEnd(data, width, jpegBudget);
  if (filter == "CCITTFaxDecode") return -1;
  return 0;
}


}  // namespace

const ContentOperand* ContentOperation::Operand(size_t fromLast) const {
  if (fromLast >= count) return nullptr;
  return &ring[(start + count - 1 - fromLast) % kKeptOperands];
}

std::string ContentOperation::Text(size_t fromLast) const {
  const ContentOperand* o = Operand(fromLast);
  return o ? o->text : std::string();
}

uint64_t CountMarkBegins(const unsigned char* data, size_t size, uint16_t& carry) {
  auto isMark = [](unsigned char b, unsigned char m, unsigned char c) {
    return b == 'B' && (m == 'M' || m == 'D') && c == 'C';
  };
  uint64_t count = 0;
  // Those that began in the piece before.
  const unsigned char b0 = static_cast<unsigned char>(carry >> 8), b1 = static_cast<unsigned char>(carry);
  if (size >= 1 && isMark(b0, b1, data[0])) ++count;
  if (size >= 2 && isMark(b1, data[0], data[1])) ++count;
  for (const unsigned char* p = data; size >= 3;) {
    const void* found = std::memchr(p, 'C', static_cast<size_t>(data + size - p));
    if (!found) break;
    const unsigned char* c = static_cast<const unsigned char*>(found);
    if (c - data >= 2 && isMark(c[-2], c[-1], 'C')) ++count;
    p = c + 1;
  }
  if (size >= 2)
    carry = static_cast<uint16_t>(data[size - 2] << 8 | data[size - 1]);
  else if (size == 1)
    carry = static_cast<uint16_t>(carry << 8 | data[0]);
  return count;
}

uint64_t CountMarkBegins(std::string_view content) {
  uint16_t carry = 0;
  return CountMarkBegins(reinterpret_cast<const unsigned char*>(content.data()), content.size(), carry);
}

int64_t InlinePictureBytes(uint32_t width, uint32_t height, uint32_t bitsPerComponent, uint32_t components) {
  uint64_t pitch = static_cast<uint64_t>(bitsPerComponent) * components;
  if (pitch > UINT32_MAX) return -1;
  pitch *= width;
  if (pitch > UINT32_MAX) return -1;
  pitch += 7;
  if (pitch > UINT32_MAX) return -1;
  pitch /= 8;
  const uint64_t size = pitch * height;
  return size > UINT32_MAX ? -1 : static_cast<int64_t>(size);
}

ContentReading ReadContent(std::string_view content, const std::function<void(const ContentOperation&)>& visit,
                           const ColorComponents& components, JpegEndBudget* sharedBudget) {
  Reader r(content);
  JpegEndBudget ownBudget = MakeJpegEndBudget(content.size());
  JpegEndBudget& jpegBudget = sharedBudget ? *sharedBudget : ownBudget;
  std::vector<ContentOperand> ring(kKeptOperands);
  ContentOperation op;
  op.ring = ring.data();
  size_t pushed = 0;
  auto slot = [&]() -> ContentOperand& {
    ++pushed;
    if (op.count < kKeptOperands) return ring[(op.start + op.count++) % kKeptOperands];
    // Past 16, the oldest gives way.
    op.start = (op.start + 1) % kKeptOperands;
    return ring[(op.start + kKeptOperands - 1) % kKeptOperands];
  };
  auto push = [&](ContentOperand::Kind kind, std::string text, uint64_t bytes, bool odd, uint64_t items = 0) {
    ContentOperand& o = slot();
    o.kind = kind;
    o.text = std::move(text);
    o.stringBytes = bytes;
    o.arrayItems = items;
    o.oddEscape = odd;
  };
  auto clear = [&] {
    op.ambiguous = false;
    op.start = 0;
    op.count = 0;
    pushed = 0;
  };
  for (;;) {
    Object object;
    std::string_view word;
    const Reader::Element e = r.Next(object, word);
    if (e == Reader::kEnd) break;
    if (e == Reader::kNumber) {
      push(ContentOperand::kNumber, std::string(), 0, false);
      continue;
    }
    if (e == Reader::kName) {
      bool odd = false;
      std::string name = NameDecoded(word.substr(1), &odd);
      push(ContentOperand::kName, std::move(name), 0, odd);
      continue;
    }
    if (e == Reader::kOthers) {
      ContentOperand::Kind kind = object.kind == Object::kString       ? ContentOperand::kString
                                  : object.kind == Object::kArray      ? ContentOperand::kArray
                                  : object.kind == Object::kDictionary ? ContentOperand::kDictionary
                                  : object.kind == Object::kName       ? ContentOperand::kName
                                  : object.kind == Object::kNumber     ? ContentOperand::kNumber
                                                                       : ContentOperand::kOther;
      const bool hasText =
          object.kind == Object::kString || object.kind == Object::kName || object.kind == Object::kBoolean;
      push(kind, hasText ? std::move(object.text) : std::string(), object.stringBytes, object.oddEscape,
           object.arrayItems);
      continue;
    }
    // An operator. More than 16 operands before it leave which of them it takes in doubt.
    op.ambiguous = pushed > kKeptOperands;
    if (word != "BI") {
      op.op = word;
      visit(op);
      clear();
      continue;
    }
    // An inline picture: its dictionary up to ID, then its data, then everything up to EI.
    const size_t save = r.pos;
    std::vector<std::pair<std::string, Object>> dict;
    bool picture = true;
    r.keep = true;
    for (;;) {
      Object ignored;
      std::string_view key;
      const Reader::Element k = r.Next(ignored, key);
      if (k == Reader::kKeyword && key != "ID") {
        r.pos = save;  // no picture: what follows BI is read as operators
        picture = false;
        break;
      }
      if (k != Reader::kName) break;
      Object value = r.ReadObject(false, false, 0, true);
      const std::string name(key.substr(1));
      if (name.empty()) continue;
      dict.erase(std::remove_if(dict.begin(), dict.end(), [&](const auto& e2) { return e2.first == name; }),
                 dict.end());
      if (value.kind != Object::kNone) dict.emplace_back(name, std::move(value));
    }
    r.keep = false;
    clear();
    if (!picture) continue;
    for (auto& [key, value] : dict) {
      key = FullKey(key);
      FullValues(value);
    }
    const Object* cs = Entry(dict, "ColorSpace");
    ContentOperation shown;
    ContentOperand csName;
    uint32_t bits = 1, comps = 1;
    bool sure = true;
    if (cs) {
      int n = -1;
      if (cs->kind == Object::kName) {
        n = DeviceComponents(cs->text);
        if (n == 0) {
          csName.kind = ContentOperand::kName;
          csName.text = cs->text;
          n = components ? components(cs->text) : -1;
        }
      } else if (cs->kind == Object::kArray) {
        n = ArrayComponents(*cs);
      }
      if (n < 0) sure = false;
      if (n > 0) {
        comps = static_cast<uint32_t>(n);
        bits = static_cast<uint32_t>(IntegerOf(Entry(dict, "BitsPerComponent")));
      }
    }
    const Object* filterEntry = Entry(dict, "Filter");
    const bool filterArray = filterEntry && filterEntry->kind == Object::kArray;
    std::string filter;
    if (filterEntry && filterEntry->kind == Object::kArray && !filterEntry->items.empty())
      filter = filterEntry->items[0].text;
    else if (filterEntry && filterEntry->kind != Object::kArray)
      filter = filterEntry->text;
    const size_t dataStart = r.pos < r.Size() && IsPdfWhite(r.At(r.pos)) ? r.pos + 1 : r.pos;
    r.pos = dataStart;
    if (!sure && filter.empty()) return {false, dataStart};
    if (dataStart < r.Size()) {
      if (filter.empty()) {
        const int64_t bytes =
            InlinePictureBytes(static_cast<uint32_t>(IntegerOf(Entry(dict, "Width"))),
                               static_cast<uint32_t>(IntegerOf(Entry(dict, "Height"))), bits, comps);
        if (bytes > 0) r.pos += std::min<size_t>(static_cast<size_t>(bytes), r.Size() - dataStart);
      } else {
        const int64_t taken = FilteredLength(filter, r.Rest(), FirstFilterParameters(dict, filterArray),
                                             IntegerOf(Entry(dict, "Width")), jpegBudget);
        if (taken < 0) return {false, dataStart};
        r.pos += static_cast<size_t>(taken);
      }
    }
    for (;;) {
      Object ignored;
      std::string_view end;
      const Reader::Element k = r.Next(ignored, end);
      if (k == Reader::kEnd || (k == Reader::kKeyword && end == "EI")) break;
    }
    shown.op = "BI";
    shown.ring = &csName;
    shown.count = csName.kind == ContentOperand::kName ? 1 : 0;
    visit(shown);
  }
  return {};
}
