/*
 * Turns the bytes of an update manifest into checked fields, decodes strict base64 and builds the
 * text that the signature covers. ParseUpdateManifest has ParseFlatJsonObject read the whole input
 * into a map, then tests the size and hash with the rules of UpdateRules. The readers share one
 * cursor, pos, and hand it on from value to value; a false return ends the parse, since outputs
 * may then be half filled. ParseObjectBody and SkipJsonValue call each other: the first keeps the
 * members of the outer object, the second passes over nested values.
 */
#include "install/UpdateManifest.h"

#include <string_view>

#include "install/UpdateRules.h"

namespace {

constexpr uint64_t kMaxInstallerSize = 536870912;  // 512 MiB

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipSpace(const std::string& in, size_t& pos) {
  while (pos < in.size() && IsSpace(in[pos])) ++pos;
}

// The characters a number can hold, in whatever order; the run is kept as text, and for the size
// ParseDecimal later admits digits only.
bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

size_t NumberRunEnd(const std::string& in, size_t pos) {
  while (pos < in.size() && IsNumberChar(in[pos])) ++pos;
  return pos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "\uXXXX" at pos (pointing at the backslash).
bool ReadUnicodeEscape(const std::string& in, size_t& pos, unsigned& unit) {
  // The length test comes first so that all six characters can be indexed. The backslash and "u"
  // are tested here because the caller has not looked at them when it asks for the second half of
  // a surrogate pair.
  if (pos + 6 > in.size() || in[pos] != '\\' || in[pos + 1] != 'u') return false;
  unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    int h = HexValue(in[i]);
    if (h < 0) return false;
    unit = unit * 16 + static_cast<unsigned>(h);
  }
  pos += 6;
  return true;
}

// Writes one code point as one to four bytes, the lead byte carrying the top bits and each later
// byte six more: 0xE9 becomes 0xC3 0xA9. ParseJsonString passes no surrogates, and its largest
// pair gives 0x10FFFF, which fits four bytes.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// After "{" and whitespace: "}" or members up to the closing "}". Keys and values of strings
// and numbers go to members when it is given.
bool ParseObjectBody(const std::string& in, size_t& pos, std::map<std::string, std::string>* members, int depth) {
  // An empty object is accepted only here, before the first member. After a comma the loop wants a
  // key, so {"a":1,} is refused.
  if (pos < in.size() && in[pos] == '}') {
    ++pos;
    return true;
  }
  for (;;) {
    std::string key;
    if (!ParseJsonString(in, pos, key)) return false;
    SkipSpace(in, pos);
    if (pos >= in.size() || in[pos] != ':') return false;
    ++pos;
    SkipSpace(in, pos);
    if (pos >= in.size()) return false;
    if (members && in[pos] == '"') {
      std::string value;
      if (!ParseJsonString(in, pos, value)) return false;
      (*members)[key] = value;
    } else if (members && (in[pos] == '-' || (in[pos] >= '0' && in[pos] <= '9'))) {
      size_t end = NumberRunEnd(in, pos);
      (*members)[key] = in.substr(pos, end - pos);
      pos = end;
    } else if (!SkipJsonValue(in, pos, members ? 0 : depth + 1)) {
      return false;
    }
    SkipSpace(in, pos);
    if (pos >= in.size()) return false;
    if (in[pos] == '}') {
      ++pos;
      return true;
    }
    if (in[pos] != ',') return false;
    ++pos;
    SkipSpace(in, pos);
  }
}

}  // namespace

bool ParseJsonString(const std::string& in, size_t& pos, std::string& out) {
  out.clear();
  if (pos >= in.size() || in[pos] != '"') return false;
  // Works on a copy of the cursor, so pos moves only once the closing quote is found; out may hold
  // a partial text after a failure.
  size_t p = pos + 1;
  while (p < in.size()) {
    // Unsigned, because a UTF-8 byte of 0x80 or more could be negative as a plain char and be
    // refused as a control character below.
    unsigned char c = static_cast<unsigned char>(in[p]);
    if (c < 0x20) return false;
    if (c == '"') {
      pos = p + 1;
      return true;
    }
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    if (p + 1 >= in.size()) return false;
    char e = in[p + 1];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '/': out.push_back('/'); break;
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        unsigned unit = 0;
        if (!ReadUnicodeEscape(in, p, unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate on its own
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          unsigned low = 0;
          if (!ReadUnicodeEscape(in, p, low) || low < 0xDC00 || low > 0xDFFF) return false;
          unit = (unit - 0xD800) * 1024 + (low - 0xDC00) + 0x10000;
        }
        AppendUtf8(out, unit);
        continue;  // p already stands after the escape
      }
      default:
        return false;
    }
    p += 2;
  }
  return false;
}

bool SkipJsonValue(const std::string& in, size_t& pos, int depth) {
  // Bounds the recursion, so deeply nested input cannot exhaust the stack.
  if (depth > 16) return false;
  SkipSpace(in, pos);
  if (pos >= in.size()) return false;
  char c = in[pos];
  if (c == '"') {
    std::string dropped;
    return ParseJsonString(in, pos, dropped);
  }
  if (c == '{') {
    ++pos;
    SkipSpace(in, pos);
    return ParseObjectBody(in, pos, nullptr, depth);
  }
  if (c == '[') {
    ++pos;
    SkipSpace(in, pos);
    if (pos < in.size() && in[pos] == ']') {
      ++pos;
      return true;
    }
    for (;;) {
      // The call skips the whitespace after a comma itself. In [1,] it meets the bracket, finds
      // neither a word nor a number, and fails.
      if (!SkipJsonValue(in, pos, depth + 1)) return false;
      SkipSpace(in, pos);
      if (pos >= in.size()) return false;
      if (in[pos] == ']') {
        ++pos;
        return true;
      }
      if (in[pos] != ',') return false;
      ++pos;
    }
  }
  std::string_view rest(in.data() + pos, in.size() - pos);
  for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
    // substr shortens itself at the end of the input, so a cut-off word simply does not match.
    // Letters after a matched word are left for the caller, which accepts only a comma or a
    // closing bracket there.
    if (rest.substr(0, word.size()) == word) {
      pos += word.size();
      return true;
    }
  }
  size_t end = NumberRunEnd(in, pos);
  if (end == pos) return false;
  pos = end;
  return true;
}

bool ParseFlatJsonObject(const std::string& in, std::map<std::string, std::string>& members) {
  members.clear();
  size_t pos = 0;
  SkipSpace(in, pos);
  if (pos >= in.size() || in[pos] != '{') return false;
  ++pos;
  SkipSpace(in, pos);
  if (!ParseObjectBody(in, pos, &members, 0)) return false;
  SkipSpace(in, pos);
  return pos == in.size();
}

bool ParseUpdateManifest(const std::string& bytes, UpdateManifest& manifest) {
  std::map<std::string, std::string> m;
  if (!ParseFlatJsonObject(bytes, m)) return false;
  // Presence is settled before the map is indexed, as m[key] would quietly add an empty text.
  // Version, url and signature get no further test in this function.
  for (const char* key : {"version", "url", "size", "sha256", "signature"})
    if (m.find(key) == m.end()) return false;
  manifest.version = m["version"];
  manifest.url = m["url"];
  manifest.sizeText = m["size"];
  manifest.sha256 = m["sha256"];
  manifest.signature = m["signature"];
  uint64_t size = 0;
  // The text must be plain digits, so "1e3" is refused although it is a JSON number. The other
  // fields are already filled by then, so manifest counts only when the result is true.
  if (!ParseDecimal(manifest.sizeText, size) || size < 1 || size > kMaxInstallerSize) return false;
  manifest.size = size;
  return IsSha256Hex(manifest.sha256);
}

bool DecodeBase64Strict(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (text.empty() || text.size() % 4 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    // Only the last group may be padded; an equals sign anywhere else reaches value() and is
    // refused with -1.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = value(text[i + k]);
      if (v[k] < 0) return false;
    }
    for (int k = 4 - pad; k < 4; ++k) v[k] = 0;
    // Four 6-bit values make 24 bits, and padding drops the low bytes: "TWE=" gives 19, 22, 4, 0,
    // which is 0x4D6100, and only 0x4D 0x61 are written.
    unsigned triple = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    bytes.push_back(static_cast<char>(triple >> 16));
    if (pad < 2) bytes.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (pad < 1) bytes.push_back(static_cast<char>(triple & 0xFF));
  }
  return true;
}

std::string BuildSignedText(const UpdateManifest& manifest) {
  // Uses the parsed size, not sizeText, so a size written "007" enters the text as "7". Order and
  // line feeds must match the signed text byte for byte.
  return "tessaro-update\n" + manifest.version + "\n" + manifest.url + "\n" + std::to_string(manifest.size) + "\n" +
         manifest.sha256;
}
