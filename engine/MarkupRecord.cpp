/*
 * Turns the editable properties of a mark into one separated string and back again.
 * FormatMarkupRecord writes the fields in a fixed order and escapes the text; ParseMarkupRecord
 * splits, unescapes and refuses what is over the limits. MarkupFromRecord then scales point sizes
 * to page fractions, and DecodeRecordImage yields the picture bytes. Fields are known by position
 * alone, so a change of order in the writer must be matched in the reader.
 */
#include "engine/MarkupRecord.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "engine/guards/Bounds.h"

namespace {

constexpr wchar_t kSeparator = L'\x1f';
constexpr wchar_t kLanguageEscape = L'\x1b';  // starts a language tag in PDF text strings
constexpr wchar_t kEscape = L'\xe000';        // private use: not met in ordinary text

// The two control characters that would not read back (U+001F splits the record, U+001B is taken
// by PDF readers as the start of a language tag) are written as the escape character and a letter;
// the escape character itself is doubled.
std::wstring EscapeText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == kEscape || c == kSeparator || c == kLanguageEscape) {
      out += kEscape;
      out += c == kEscape ? kEscape : c == kSeparator ? L'_' : L'e';
    } else {
      out += c;
    }
  }
  return out;
}

// An escape character before anything else stays as it is.
std::wstring UnescapeText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
    if (text[i] == kEscape && (next == kEscape || next == L'_' || next == L'e')) {
      out += next == kEscape ? kEscape : next == L'_' ? kSeparator : kLanguageEscape;
      // Both characters of a pair are consumed, so a doubled escape followed by a plain "_" gives
      // the escape character and "_", not a separator.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::wstring Number(const wchar_t* format, double value) {
  wchar_t buffer[64];
  swprintf(buffer, 64, format, value);
  return buffer;
}

long ReadInteger(const std::wstring& field) { return std::wcstol(field.c_str(), nullptr, 10); }
double ReadNumber(const std::wstring& field) {
  // "inf", "nan" or a number far beyond any page would spoil whatever is drawn from it.
  double value = std::wcstod(field.c_str(), nullptr);
  return std::isfinite(value) ? std::clamp(value, -1e6, 1e6) : 0.0;
}

}  // namespace

// With | standing for the separator and maxFields 2, "a|b|c" gives a and b; "a|" gives a and an
// empty field.
std::vector<std::wstring> SplitRecordFields(const std::wstring& text, size_t maxFields) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  while (fields.size() < maxFields) {
    size_t at = text.find(kSeparator, start);
    if (at == std::wstring::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return fields;
}

std::wstring FormatMarkupRecord(const MarkupRecord& r) {
  std::wstring s = L"TS1";
  s += kSeparator;
  s += std::to_wstring(r.kind) + kSeparator;
  s += std::to_wstring(r.turns & 3) + kSeparator;
  s += Number(L"%.3f", r.textSizePt) + kSeparator;
  for (double c : r.rgb) s += Number(L"%.4f", c) + kSeparator;
  s += std::wstring(r.filled ? L"1" : L"0") + kSeparator;
  s += EscapeText(r.text) + kSeparator;
  s += r.image + kSeparator;
  s += Number(L"%.3f", r.strokePt) + kSeparator;
  // Points (1,2) and (3,4.5) become "1.000,2.000;3.000,4.500;". As the last field, they have no
  // separator after them.
  for (const auto& [x, y] : r.points) {
    wchar_t point[96];
    swprintf(point, 96, L"%.3f,%.3f;", x, y);
    s += point;
  }
  return s;
}

bool ParseMarkupRecord(const std::wstring& text, MarkupRecord& out) {
  if (text.size() > kMaxRecordChars) return false;
  std::vector<std::wstring> f = SplitRecordFields(text);
  if (f.size() < 10 || f[0] != L"TS1") return false;
  // Escaping at most doubles the length, so the raw field may be twice the limit; the true length
  // is tested once it is unescaped.
  if (f[8].size() > 2 * kMaxMarkTextChars || f[9].size() > kMaxRecordPictureChars) return false;
  MarkupRecord r;
  // Text that is no number gives 0 and 12 gives 7, so a Redaction (8) cannot come out of a record.
  r.kind = static_cast<int32_t>(std::clamp(ReadInteger(f[1]), 0L, 7L));
  r.turns = static_cast<int32_t>(ReadInteger(f[2]) & 3);
  r.textSizePt = ReadNumber(f[3]);
  for (int c = 0; c < 3; ++c) r.rgb[c] = ReadNumber(f[4 + c]);
  r.filled = f[7] == L"1";
  r.text = UnescapeText(f[8]);
  // n line breaks make n + 1 lines, so a count equal to the limit is already one line too many.
  if (r.text.size() > kMaxMarkTextChars ||
      static_cast<size_t>(std::count(r.text.begin(), r.text.end(), L'\n')) >= kMaxMarkTextLines)
    return false;
  r.image = std::move(f[9]);
  // 10 or 11 fields still make a valid record; hasStroke then stays false and MarkupFromRecord
  // keeps the default stroke width.
  if (f.size() >= 12) {
    r.hasStroke = true;
    r.strokePt = ReadNumber(f[10]);
    const std::wstring& points = f[11];
    size_t start = 0;
    while (start < points.size()) {
      size_t end = points.find(L';', start);
      if (end == std::wstring::npos) end = points.size();
      size_t comma = points.find(L',', start);
      // A piece without its own comma is skipped: in "1,2;3;4,5" the search from "3" finds the
      // comma of the third piece, which lies past end. With no comma left, npos is larger than end
      // as well.
      if (comma < end) {
        if (r.points.size() == kMaxMarkPoints) return false;
        r.points.emplace_back(ReadNumber(points.substr(start, comma - start)),
                              ReadNumber(points.substr(comma + 1, end - comma - 1)));
      }
      start = end + 1;
    }
  }
  // out is written only here, so a refused record leaves the caller's object as it was.
  out = std::move(r);
  return true;
}

MarkupObject MarkupFromRecord(const MarkupRecord& r, double pageHeightPt) {
  // The floor of 1 prevents a division by zero; 12 pt on a page 792 pt high becomes about 0.0152.
  const double h = std::max(pageHeightPt, 1.0);
  MarkupObject m;
  m.kind = static_cast<MarkupKind>(r.kind);
  m.rotation = r.turns & 3;
  m.textSize = static_cast<float>(r.textSizePt / h);
  for (int c = 0; c < 3; ++c) m.color[c] = static_cast<float>(r.rgb[c]);
  m.color[3] = 1.0f;
  m.filled = r.filled;
  m.text = r.text;
  if (r.hasStroke) m.strokeWidth = static_cast<float>(r.strokePt / h);
  return m;
}

std::string DecodeRecordImage(const std::wstring& base64) {
  std::string ascii;
  ascii.reserve(base64.size());
  for (wchar_t c : base64) ascii += static_cast<char>(c & 0x7F);
  if (ascii.empty() || ascii.size() > 0x7FFFFFFFu) return {};
  DWORD size = 0;
  // Without an output buffer the call only reports the size needed; the second call does the
  // decoding.
  if (!CryptStringToBinaryA(ascii.data(), static_cast<DWORD>(ascii.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            nullptr, nullptr))
    return {};
  std::string bytes(size, '\0');
  if (!CryptStringToBinaryA(ascii.data(), static_cast<DWORD>(ascii.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr))
    return {};
  bytes.resize(size);
  return bytes;
}
