/*
 * Searches a PDF's raw bytes for the keys /Encrypt and /ID, without using its cross-reference
 * table, and judges or collects the values that follow. ForEachEntry finds each key as text,
 * RawReading has qpdf parse the value in place, and a callback decides whether the scan goes on.
 * An /Encrypt value may be a dictionary or a reference; a reference is followed by searching for
 * the object's own text. Bytes that only resemble an entry are passed over, while a dictionary
 * that cannot be found or parsed ends the visit with false. The caller's bytes are pointed at, not
 * copied, so they must stay in place during a call.
 */
#include "engine/guards/EncryptionCheck.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/guards/Bounds.h"
#include "engine/guards/ContentTokens.h"

namespace {

// A missing key and a value of another type both give the fallback; a caller that must tell them
// apart has to look at the key itself, as is done for /Length.
int64_t IntOr(QPDFObjectHandle dict, const char* key, int64_t fallback) {
  QPDFObjectHandle value = dict.getKey(key);
  return value.isInteger() ? value.getIntValue() : fallback;
}

// Anything but a string counts as length 0, so it fails the minimum lengths asked of the key
// strings.
size_t StringLength(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle value = dict.getKey(key);
  return value.isString() ? value.getStringValue().size() : 0;
}

// A crypt filter named by /StmF or /StrF: /Identity, or an entry of /CF whose method and length
// fit the handler's version.
bool CryptFilterFits(QPDFObjectHandle dict, const char* key, int64_t v) {
  QPDFObjectHandle name = dict.getKey(key);
  if (name.isNull()) return true;  // the default, /Identity
  if (!name.isName()) return false;
  if (name.getName() == "/Identity") return true;
  QPDFObjectHandle filter = dict.getKey("/CF").getKey(name.getName());
  if (!filter.isDictionary()) return false;
  QPDFObjectHandle method = filter.getKey("/CFM");
  // A filter without /CFM is taken as /None, which passes for /V 4 but not for /V 5.
  const std::string cfm = method.isName() ? method.getName() : "/None";
  const int64_t length = IntOr(filter, "/Length", -1);
  // The length may be written in bytes or in bits, so 32 and 256 both mean a 256-bit key.
  if (v == 5) return cfm == "/AESV3" && (length == -1 || length == 32 || length == 256);
  if (cfm == "/None") return true;
  if (cfm == "/AESV2") return length == -1 || length == 16 || length == 128;
  // Also bytes or bits: 5 to 16 or 40 to 128. A value between the two ranges, such as 20, fits
  // neither and is refused.
  if (cfm == "/V2") return length == -1 || (length >= 5 && length <= 16) || (length >= 40 && length <= 128);
  return false;
}

// The object starting at `at`, read with qpdf's parser (references are not followed).
QPDFObjectHandle ParseObjectAt(const std::shared_ptr<InputSource>& input, QPDF& context, size_t at) {
  input->seek(static_cast<qpdf_offset_t>(at), SEEK_SET);
  QPDFTokenizer tokenizer;
  bool empty = false;
  // The parser reads from the input's current position, hence the seek; the context is there to
  // own any references inside the object.
  return QPDFObjectHandle::parse(input, "encryption entry", tokenizer, empty, nullptr, &context);
}

size_t SkipWhite(const unsigned char* data, size_t size, size_t at) {
  while (at < size && IsPdfWhite(data[at])) ++at;
  return at;
}

// A decimal number at `at`; false when there is no digit there.
bool ReadNumber(const unsigned char* data, size_t size, size_t& at, int64_t& value) {
  // Moves `at` past the digits read. Stopping after 12 of them keeps the value below 10^12, so it
  // cannot overflow.
  size_t start = at;
  value = 0;
  while (at < size && data[at] >= '0' && data[at] <= '9' && at - start < 12) value = value * 10 + (data[at++] - '0');
  return at > start;
}

// Where the last definition "N G obj" of the object begins its dictionary ("<<"), or npos.
size_t FindObjectDictionary(const unsigned char* data, size_t size, int64_t number, int64_t generation) {
  const std::string needle = std::to_string(number) + " " + std::to_string(generation) + " obj";
  const unsigned char* end = data + size;
  size_t found = std::string::npos;
  for (const unsigned char* at = data;;) {
    at = std::search(at, end, needle.begin(), needle.end());
    if (at == end) break;
    const size_t offset = static_cast<size_t>(at - data);
    // The byte before must be white space, or "12 0 obj" would also be found inside "112 0 obj".
    // Later matches overwrite earlier ones, because an update appended to a PDF redefines an
    // object further on.
    if (offset == 0 || IsPdfWhite(data[offset - 1])) found = offset + needle.size();
    at += 1;
  }
  if (found == std::string::npos) return found;
  found = SkipWhite(data, size, found);
  return found + 1 < size && data[found] == '<' && data[found + 1] == '<' ? found : std::string::npos;
}

// The bytes read with qpdf's parser, in place: the buffer only points at them.
struct RawReading {
  QPDF context;
  std::shared_ptr<InputSource> input;
  RawReading(const unsigned char* data, size_t size) {
    context.setSuppressWarnings(true);
    context.emptyPDF();
    // The Buffer does not own the memory it is given, so the caller's bytes are not freed; `true`
    // makes the input source delete only the Buffer object.
    input = std::make_shared<BufferInputSource>("file", new Buffer(const_cast<unsigned char*>(data), size), true);
  }
  QPDFObjectHandle At(size_t at) { return ParseObjectAt(input, context, at); }
};

// Calls f with the place of the value after each entry `key` (a name followed by white space or
// `opening`, the first character of the value it expects), up to kMaxEncryptKeys of them; false
// when there were more, or f returned false.
template <typename F>
bool ForEachEntry(const unsigned char* data, size_t size, const std::string& key, char opening, F f) {
  const unsigned char* end = data + size;
  int keys = 0;
  for (const unsigned char* at = data;;) {
    at = std::search(at, end, key.begin(), key.end());
    if (at == end) return true;
    at += key.size();
    const size_t after = static_cast<size_t>(at - data);
    // For /ID with '[' as opening, "/ID [" and "/ID[" pass and "/IDTree" is skipped. A key at the
    // very end of the data passes too, so f may get a place equal to `size` and has to check it.
    if (after < size && !IsPdfWhite(data[after]) && data[after] != opening) continue;  // a longer name
    // Counted before f looks at the value, so matches that f passes over use up the allowance too.
    if (++keys > kMaxEncryptKeys) return false;
    if (!f(SkipWhite(data, size, after))) return false;
  }
}

}  // namespace

bool EncryptionDictionaryAgrees(QPDFObjectHandle dict) {
  if (!dict.isDictionary()) return false;
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (!filter.isName() || filter.getName() != "/Standard") return true;
  // The fallbacks 0 and -1 lie outside the accepted values, so a missing /V or /R is refused
  // below.
  const int64_t v = IntOr(dict, "/V", 0), r = IntOr(dict, "/R", -1);
  if (v != 1 && v != 2 && v != 4 && v != 5) return false;
  if (r < 2 || r > 6) return false;
  // Both sides must be equal: /V 5 with /R 4 fails, and so does /V 4 with /R 5.
  if ((v == 5) != (r >= 5)) return false;
  if (v == 4 && r != 4) return false;
  const int64_t length = IntOr(dict, "/Length", -1);
  // Tells a /Length that is present but no integer from one that is absent, since both read as -1.
  if (!dict.getKey("/Length").isNull() && length == -1) return false;
  if (v == 5 && length != -1 && length != 256) return false;
  if ((v == 2 || v == 4) && length != -1 && (length < 40 || length > 128 || length % 8 != 0)) return false;
  if (v >= 4 && (!CryptFilterFits(dict, "/StmF", v) || !CryptFilterFits(dict, "/StrF", v))) return false;
  if (r <= 4) return StringLength(dict, "/O") >= 32 && StringLength(dict, "/U") >= 32;
  return StringLength(dict, "/O") >= 48 && StringLength(dict, "/U") >= 48 && StringLength(dict, "/OE") >= 32 &&
         StringLength(dict, "/UE") >= 32 && StringLength(dict, "/Perms") >= 16;
}

bool VisitEncryptionDictionaries(const unsigned char* data, size_t size,
                                 const std::function<bool(QPDFObjectHandle)>& visit) {
  if (!data || size == 0) return true;
  try {
    RawReading raw(data, size);
    // References already accepted, so that several trailers naming one object cost a single search
    // and visit.
    std::map<std::pair<int64_t, int64_t>, bool> objects;
    return ForEachEntry(data, size, "/Encrypt", '<', [&](size_t pos) {
      if (pos + 1 < size && data[pos] == '<' && data[pos + 1] == '<') return visit(raw.At(pos));
      int64_t number = 0, generation = 0;
      // True here means go on with the scan, not that a dictionary agreed.
      if (!ReadNumber(data, size, pos, number)) return true;  // not an entry of a dictionary
      pos = SkipWhite(data, size, pos);
      if (!ReadNumber(data, size, pos, generation)) return true;
      pos = SkipWhite(data, size, pos);
      if (pos >= size || data[pos] != 'R') return true;
      auto key = std::make_pair(number, generation);
      if (objects.count(key)) return true;
      if (objects.size() >= static_cast<size_t>(kMaxEncryptObjects)) return false;
      const size_t dict = FindObjectDictionary(data, size, number, generation);
      if (dict == std::string::npos || !visit(raw.At(dict))) return false;
      objects[key] = true;
      return true;
    });
  } catch (...) {
    return false;  // a dictionary qpdf cannot read
  }
}

bool EncryptionDictionariesAgree(const unsigned char* data, size_t size) {
  return VisitEncryptionDictionaries(data, size,
                                     [](QPDFObjectHandle dict) { return EncryptionDictionaryAgrees(dict); });
}

std::vector<std::string> FirstFileIdentifiers(const unsigned char* data, size_t size) {
  std::vector<std::string> ids;
  if (!data || size == 0) return ids;
  try {
    RawReading raw(data, size);
    ForEachEntry(data, size, "/ID", '[', [&](size_t pos) {
      if (pos >= size || data[pos] != '[') return true;
      QPDFObjectHandle array = raw.At(pos);
      if (!array.isArray() || array.getArrayNItems() < 1 || !array.getArrayItem(0).isString()) return true;
      const std::string id = array.getArrayItem(0).getStringValue();
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      // False only ends the scan once the list is full; the result of ForEachEntry is not looked
      // at here.
      return ids.size() < static_cast<size_t>(kMaxEncryptObjects);
    });
  } catch (...) {  // what was read so far
  }
  return ids;
}
