#include "engine/guards/ObjectWeights.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/guards/Bounds.h"
#include "engine/guards/ContentTokens.h"
#include "engine/guards/StreamLimits.h"

namespace {

bool IsDigits(const unsigned char* word, size_t length) {
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i)
    if (word[i] < '0' || word[i] > '9') return false;
  return true;
}

bool WordIs(const unsigned char* word, size_t length, const char* what) {
  return length == std::strlen(what) && std::memcmp(word, what, length) == 0;
}

// The unsigned integer at `at`, after white space; false when none is there.
bool ReadInteger(const unsigned char* data, size_t size, size_t& at, uint64_t& value) {
  while (at < size && IsPdfWhite(data[at])) ++at;
  const size_t start = at;
  value = 0;
  while (at < size && data[at] >= '0' && data[at] <= '9' && at - start < 19) value = value * 10 + (data[at++] - '0');
  return at > start;
}

// The offset of the file's last cross-reference section: the integer after the last "startxref"
// of its last 1054 bytes, as readers take it.
bool LastSectionOffset(const ByteVector& bytes, uint64_t& offset) {
  static const char kKeyword[] = "startxref";
  const size_t tail = bytes.size() > 1054 ? bytes.size() - 1054 : 0;
  const unsigned char* begin = bytes.data() + tail;
  const unsigned char* end = bytes.data() + bytes.size();
  const unsigned char* last = end;
  for (const unsigned char* at = std::search(begin, end, kKeyword, kKeyword + 9); at != end;
       at = std::search(at + 1, end, kKeyword, kKeyword + 9))
    last = at;
  if (last == end) return false;
  size_t at = static_cast<size_t>(last - bytes.data()) + 9;
  return ReadInteger(bytes.data(), bytes.size(), at, offset) && offset < bytes.size();
}

// The objects one object stream holds as the cross-reference places them: (object, index).
using Packed = std::vector<std::pair<QPDFObjGen, int>>;

// Adds to `heavy` what of one object stream is too heavy (FindHeavyObjects).
void WeighObjectStream(QPDF& pdf, int number, const Packed& packed, std::vector<QPDFObjGen>& heavy) {
  QPDFObjectHandle stream = pdf.getObject(number, 0);
  if (!stream.isStream()) return;
  QPDFObjectHandle n = stream.getDict().getKey("/N"), first = stream.getDict().getKey("/First");
  if (!n.isInteger() || !first.isInteger() || n.getIntValue() < 0 || first.getIntValue() < 0) return;
  const uint64_t entries = static_cast<uint64_t>(n.getIntValue());
  std::string data;
  if (!DecodedWithin(stream, kMaxPackedStream, data)) return;
  // Nothing in it can weigh more than its bytes.
  if (ObjectStreamWeight(entries, data.size()) <= kMaxObjectValues) return;
  const auto* text = reinterpret_cast<const unsigned char*>(data.data());
  const size_t start = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(first.getIntValue()), data.size()));
  // The header: an object number and an offset for each entry, as far as it reads.
  std::vector<uint64_t> offsets;
  size_t at = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    uint64_t object = 0, offset = 0;
    if (!ReadInteger(text, start, at, object) || !ReadInteger(text, start, at, offset)) break;
    offsets.push_back(offset);
  }
  std::vector<uint64_t> ends(offsets);
  std::sort(ends.begin(), ends.end());
  uint64_t values = 0;
  for (const auto& [og, index] : packed) {
    if (index < 0 || static_cast<size_t>(index) >= offsets.size()) continue;
    const uint64_t from = start + offsets[static_cast<size_t>(index)];
    if (from >= data.size()) continue;
    const auto next = std::upper_bound(ends.begin(), ends.end(), offsets[static_cast<size_t>(index)]);
    const uint64_t to = next == ends.end() ? data.size() : std::min<uint64_t>(start + *next, data.size());
    const uint64_t own = DeclaredValues(text + from, static_cast<size_t>(to - from), kMaxObjectValues);
    if (own > kMaxObjectValues)
      heavy.push_back(og);  // made null on its own: qpdf then builds the rest without it
    else
      values += own;
  }
  // Too many objects together: the stream itself is made null, and with it every object in it.
  if (ObjectStreamWeight(entries, values) > kMaxObjectValues) heavy.push_back(QPDFObjGen(number, 0));
}

std::string Padded(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

uint64_t DeclaredValues(const unsigned char* data, size_t size, uint64_t cap) {
  uint64_t values = 0;
  int integers = 0;  // integers just before: "n g R" is one reference
  size_t i = 0;
  while (i < size && values <= cap) {
    const unsigned char c = data[i];
    if (IsPdfWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < size && data[i] != '\r' && data[i] != '\n') ++i;
    } else if (c == '(') {
      int depth = 0;
      for (; i < size; ++i) {
        if (data[i] == '\\') {
          ++i;
        } else if (data[i] == '(') {
          ++depth;
        } else if (data[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
      ++values;
      integers = 0;
    } else if (c == '<' && i + 1 < size && data[i + 1] == '<') {
      i += 2;
      ++values;
      integers = 0;
    } else if (c == '<') {
      const void* close = std::memchr(data + i, '>', size - i);
      i = close ? static_cast<size_t>(static_cast<const unsigned char*>(close) - data) + 1 : size;
      ++values;
      integers = 0;
    } else if (c == '>' || c == ')' || c == ']' || c == '}') {
      ++i;
      integers = 0;
    } else if (c == '[' || c == '{') {
      ++i;
      ++values;
      integers = 0;
    } else {
      // A name (its / and its regular characters) or a word.
      const size_t start = i;
      ++i;
      while (i < size && IsPdfRegular(data[i])) ++i;
      const unsigned char* word = data + start;
      const size_t length = i - start;
      if (c != '/' && (WordIs(word, length, "endobj") || WordIs(word, length, "stream"))) break;
      if (c != '/' && integers >= 2 && WordIs(word, length, "R")) {
        values -= 1;  // the two integers and the R are one reference
        integers = 0;
        continue;
      }
      ++values;
      integers = c != '/' && IsDigits(word, length) ? integers + 1 : 0;
    }
  }
  return std::min(values, cap + 1);
}

uint64_t ObjectStreamWeight(uint64_t entries, uint64_t values) {
  return entries + values;  // an entry costs qpdf about what a value does (kMaxObjectValues)
}

std::vector<QPDFObjGen> FindHeavyObjects(QPDF& pdf, const ByteVector& bytes) {
  std::vector<QPDFObjGen> heavy;
  // qpdf's offsets count from the header, as the file's own do when nothing is before it.
  const bool offsetsHold = bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0;
  std::vector<std::pair<QPDFObjGen, uint64_t>> written;  // objects written plainly, where they start
  std::map<int, Packed> packed;
  {
    // qpdf hands out a copy of its table: let go of as soon as it is read (millions of rows).
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    for (const auto& [og, entry] : table) {
      if (entry.getType() == 1 && entry.getOffset() >= 0)
        written.emplace_back(og, static_cast<uint64_t>(entry.getOffset()));
      if (entry.getType() == 2) packed[entry.getObjStreamNumber()].emplace_back(og, entry.getObjStreamIndex());
    }
  }
  std::vector<uint64_t> starts;
  for (const auto& [og, from] : written) starts.push_back(from);
  std::sort(starts.begin(), starts.end());
  if (offsetsHold) {
    for (const auto& [og, from] : written) {
      if (from >= bytes.size()) continue;
      const auto next = std::upper_bound(starts.begin(), starts.end(), from);
      const uint64_t to = next == starts.end() ? bytes.size() : std::min<uint64_t>(*next, bytes.size());
      // An object's values are fewer than its bytes; its "n g obj" counts three more.
      if (to - from <= kMaxObjectValues) continue;
      if (DeclaredValues(bytes.data() + from, static_cast<size_t>(to - from), kMaxObjectValues + 3) >
          kMaxObjectValues + 3)
        heavy.push_back(og);
    }
  }
  for (const auto& [number, objects] : packed) WeighObjectStream(pdf, number, objects, heavy);
  std::sort(heavy.begin(), heavy.end());
  heavy.erase(std::unique(heavy.begin(), heavy.end()), heavy.end());
  return heavy;
}

bool WithObjectsNulled(const ByteVector& bytes, QPDF& pdf, const std::vector<QPDFObjGen>& objects,
                       ByteVector& out) {
  uint64_t previous = 0;
  // Offsets written count from the file's start: readers count them from its header.
  if (objects.empty() || bytes.size() < 5 || std::memcmp(bytes.data(), "%PDF-", 5) != 0 ||
      !LastSectionOffset(bytes, previous))
    return false;
  size_t at = static_cast<size_t>(previous);
  while (at < bytes.size() && IsPdfWhite(bytes[at])) ++at;
  const bool table = bytes.size() - at >= 4 && std::memcmp(bytes.data() + at, "xref", 4) == 0;
  std::vector<QPDFObjGen> sorted(objects);
  std::sort(sorted.begin(), sorted.end());
  QPDFObjectHandle trailer = pdf.getTrailer();
  uint64_t size = 0;
  if (trailer.getKey("/Size").isInteger() && trailer.getKey("/Size").getIntValue() > 0)
    size = static_cast<uint64_t>(trailer.getKey("/Size").getIntValue());
  size = std::max<uint64_t>(size, static_cast<uint64_t>(sorted.back().getObj()) + 1);
  std::string entries;
  for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"})
    if (trailer.hasKey(key)) entries += std::string(" ") + key + " " + trailer.getKey(key).unparse();
  entries += " /Prev " + std::to_string(previous);

  std::string update = "\n";
  std::vector<uint64_t> offsets;
  for (const QPDFObjGen& og : sorted) {
    offsets.push_back(bytes.size() + update.size());
    update += std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\nnull\nendobj\n";
  }
  const uint64_t section = bytes.size() + update.size();
  if (table) {
    update += "xref\n";
    for (size_t i = 0; i < sorted.size(); ++i)
      update += std::to_string(sorted[i].getObj()) + " 1\n" + Padded(offsets[i], 10) + " " +
                Padded(static_cast<uint64_t>(sorted[i].getGen()), 5) + " n\r\n";
    update += "trailer\n<< /Size " + std::to_string(size) + entries + " >>\n";
  } else {
    // A cross-reference stream, itself the next object: a row of type, offset and generation
    // (1, 8 and 2 bytes) for each object and for itself.
    std::string rows, index;
    auto row = [&rows, &index](uint64_t number, uint64_t offset, uint64_t generation) {
      rows += '\x01';
      for (int shift = 56; shift >= 0; shift -= 8) rows += static_cast<char>((offset >> shift) & 0xFF);
      rows += static_cast<char>((generation >> 8) & 0xFF);
      rows += static_cast<char>(generation & 0xFF);
      index += std::to_string(number) + " 1 ";
    };
    for (size_t i = 0; i < sorted.size(); ++i)
      row(static_cast<uint64_t>(sorted[i].getObj()), offsets[i], static_cast<uint64_t>(sorted[i].getGen()));
    row(size, section, 0);
    update += std::to_string(size) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size + 1) +
              " /W [1 8 2] /Index [" + index + "]" + entries + " /Length " + std::to_string(rows.size()) +
              " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  }
  update += "startxref\n" + std::to_string(section) + "\n%%EOF\n";
  out.reserve(bytes.size() + update.size());
  out.assign(bytes.begin(), bytes.end());
  out.insert(out.end(), update.begin(), update.end());
  return true;
}
