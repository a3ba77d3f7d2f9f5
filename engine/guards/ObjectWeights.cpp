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

// What the weighing reads of one object's text: its values (DeclaredValues), where the value of a
// key /Annots of its own dictionary begins (a page's annotations), and, for an array, the objects
// it references.
struct ObjectText {
  uint64_t values = 0;
  size_t annotsAt = SIZE_MAX;
  std::vector<QPDFObjGen> references;
};

// Reads an object's text as DeclaredValues counts it. With `oneArray`, the text begins with an
// array, and the reading ends where that array closes.
ObjectText ReadObjectText(const unsigned char* data, size_t size, uint64_t cap, bool oneArray) {
  ObjectText read;
  uint64_t& values = read.values;
  int integers = 0;  // integers just before: "n g R" is one reference
  uint64_t number = 0, generation = 0;  // the last two of them
  int dictionaries = 0, arrays = 0;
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
      ++dictionaries;
      integers = 0;
    } else if (c == '<') {
      const void* close = std::memchr(data + i, '>', size - i);
      i = close ? static_cast<size_t>(static_cast<const unsigned char*>(close) - data) + 1 : size;
      ++values;
      integers = 0;
    } else if (c == '>' || c == ')' || c == ']' || c == '}') {
      if (c == '>' && i + 1 < size && data[i + 1] == '>') {
        --dictionaries;
        ++i;
      }
      ++i;
      integers = 0;
      if (c == ']' && --arrays == 0 && oneArray) break;
    } else if (c == '[' || c == '{') {
      if (c == '[') ++arrays;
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
        if (arrays > 0 && dictionaries == 0 && number <= INT32_MAX && generation <= INT32_MAX)
          read.references.emplace_back(static_cast<int>(number), static_cast<int>(generation));
        continue;
      }
      if (c == '/' && dictionaries == 1 && arrays == 0 && WordIs(word, length, "/Annots")) read.annotsAt = i;
      ++values;
      const bool digits = c != '/' && IsDigits(word, length);
      if (digits) {
        number = generation;
        generation = 0;
        for (size_t k = 0; k < length && k < 19; ++k) generation = generation * 10 + (word[k] - '0');
      }
      integers = digits ? integers + 1 : 0;
    }
  }
  values = std::min(values, cap + 1);
  return read;
}

// The objects one object stream holds as the cross-reference places them: (object, index).
using Packed = std::vector<std::pair<QPDFObjGen, int>>;

// Objects of more than kLargeObjectValues values (and within kMaxObjectValues), with their values.
using Large = std::vector<std::pair<uint64_t, QPDFObjGen>>;

// Every object the weighing read, with what the grouping of a page's annotations needs.
struct Weighed {
  std::vector<std::pair<QPDFObjGen, uint64_t>> values;  // each object read, with its values
  std::vector<std::vector<QPDFObjGen>> annotations;  // the annotations each page lists directly
  std::vector<QPDFObjGen> annotationArrays;  // the arrays of annotations pages give by reference
  std::vector<std::pair<QPDFObjGen, std::vector<QPDFObjGen>>> arrays;  // array objects, with what they list
};

// Weighs one object's text, of which `header` values are the "n g obj" before the object itself,
// and notes it in `w`; returns its values (at most kMaxObjectValues + 1).
uint64_t WeighText(Weighed& w, QPDFObjGen og, const unsigned char* text, size_t size, uint64_t header) {
  ObjectText read = ReadObjectText(text, size, kMaxObjectValues + header, false);
  const uint64_t values = read.values > header ? read.values - header : 0;
  w.values.emplace_back(og, values);
  if (!read.references.empty()) w.arrays.emplace_back(og, std::move(read.references));
  size_t at = read.annotsAt;
  if (at == SIZE_MAX) return values;
  while (at < size && IsPdfWhite(text[at])) ++at;
  if (at < size && text[at] == '[') {
    w.annotations.push_back(ReadObjectText(text + at, size - at, kMaxObjectValues, true).references);
    return values;
  }
  uint64_t number = 0, generation = 0;
  if (ReadInteger(text, size, at, number) && ReadInteger(text, size, at, generation) && number <= INT32_MAX &&
      generation <= INT32_MAX) {
    while (at < size && IsPdfWhite(text[at])) ++at;
    if (at < size && text[at] == 'R')
      w.annotationArrays.emplace_back(static_cast<int>(number), static_cast<int>(generation));
  }
  return values;
}

// Adds to `heavy` what of one object stream is too heavy, and to `large` its large objects
// (FindHeavyObjects).
void WeighObjectStream(QPDF& pdf, int number, const Packed& packed, std::vector<QPDFObjGen>& heavy, Large& large,
                       Weighed& w) {
  QPDFObjectHandle stream = pdf.getObject(number, 0);
  if (!stream.isStream()) return;
  QPDFObjectHandle n = stream.getDict().getKey("/N"), first = stream.getDict().getKey("/First");
  if (!n.isInteger() || !first.isInteger() || n.getIntValue() < 0 || first.getIntValue() < 0) return;
  const uint64_t entries = static_cast<uint64_t>(n.getIntValue());
  std::string data;
  if (!DecodedWithin(stream, kMaxPackedStream, data)) return;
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
    const uint64_t own = WeighText(w, og, text + from, static_cast<size_t>(to - from), 0);
    if (own > kMaxObjectValues) {
      heavy.push_back(og);  // made null on its own: qpdf then builds the rest without it
      continue;
    }
    values += own;
    if (own > kLargeObjectValues) large.emplace_back(own, og);
  }
  // Too many objects together: the stream itself is made null, and with it every object in it.
  if (ObjectStreamWeight(entries, values) > kMaxObjectValues) heavy.push_back(QPDFObjGen(number, 0));
}

// Each page's annotations together: PDFium builds all of them as it loads the page. Where they
// declare more than kMaxPageAnnotationValues, the heaviest are added to `heavy` (sorted) until the
// rest fit; those already in it count nothing.
void NullPastPageAnnotations(Weighed& w, std::vector<QPDFObjGen>& heavy) {
  auto byObject = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::sort(w.values.begin(), w.values.end(), byObject);
  std::sort(w.arrays.begin(), w.arrays.end(), byObject);
  for (const QPDFObjGen& og : w.annotationArrays) {
    const auto found = std::lower_bound(w.arrays.begin(), w.arrays.end(), std::make_pair(og, std::vector<QPDFObjGen>()),
                                        byObject);
    if (found != w.arrays.end() && found->first == og) w.annotations.push_back(found->second);
  }
  std::vector<QPDFObjGen> added;
  for (std::vector<QPDFObjGen>& listed : w.annotations) {
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    Large weights;
    uint64_t together = 0;
    for (const QPDFObjGen& og : listed) {
      if (std::binary_search(heavy.begin(), heavy.end(), og)) continue;
      const auto found = std::lower_bound(w.values.begin(), w.values.end(), std::make_pair(og, uint64_t{0}), byObject);
      if (found == w.values.end() || found->first != og) continue;
      weights.emplace_back(found->second, og);
      together += found->second;
    }
    if (together <= kMaxPageAnnotationValues) continue;
    std::sort(weights.begin(), weights.end());
    together = 0;
    for (const auto& [values, og] : weights) {
      if (together + values <= kMaxPageAnnotationValues)
        together += values;
      else
        added.push_back(og);
    }
  }
  heavy.insert(heavy.end(), added.begin(), added.end());
}

std::string Padded(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

uint64_t DeclaredValues(const unsigned char* data, size_t size, uint64_t cap) {
  return ReadObjectText(data, size, cap, false).values;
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
  Large large;
  Weighed w;
  std::vector<uint64_t> starts;
  for (const auto& [og, from] : written) starts.push_back(from);
  std::sort(starts.begin(), starts.end());
  if (offsetsHold) {
    for (const auto& [og, from] : written) {
      if (from >= bytes.size()) continue;
      const auto next = std::upper_bound(starts.begin(), starts.end(), from);
      const uint64_t to = next == starts.end() ? bytes.size() : std::min<uint64_t>(*next, bytes.size());
      // Its "n g obj" counts three values before the object's own.
      const uint64_t values = WeighText(w, og, bytes.data() + from, static_cast<size_t>(to - from), 3);
      if (values > kMaxObjectValues)
        heavy.push_back(og);
      else if (values > kLargeObjectValues)
        large.emplace_back(values, og);
    }
  }
  for (const auto& [number, objects] : packed) WeighObjectStream(pdf, number, objects, heavy, large, w);
  // Large objects together: the heaviest are made null until the rest fit.
  std::sort(large.begin(), large.end());
  uint64_t together = 0;
  for (const auto& [values, og] : large) {
    if (together + values <= kMaxObjectValues)
      together += values;
    else
      heavy.push_back(og);
  }
  std::sort(heavy.begin(), heavy.end());
  heavy.erase(std::unique(heavy.begin(), heavy.end()), heavy.end());
  NullPastPageAnnotations(w, heavy);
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
