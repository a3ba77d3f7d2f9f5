#include "engine/MarkupRecord.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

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

std::vector<std::wstring> SplitRecordFields(const std::wstring& text) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(kSeparator, start);
    if (at == std::wstring::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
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
  for (const auto& [x, y] : r.points) {
    wchar_t point[96];
    swprintf(point, 96, L"%.3f,%.3f;", x, y);
    s += point;
  }
  return s;
}

bool ParseMarkupRecord(const std::wstring& text, MarkupRecord& out) {
  std::vector<std::wstring> f = SplitRecordFields(text);
  if (f.size() < 10 || f[0] != L"TS1") return false;
  out = MarkupRecord();
  out.kind = static_cast<int32_t>(std::clamp(ReadInteger(f[1]), 0L, 7L));
  out.turns = static_cast<int32_t>(ReadInteger(f[2]) & 3);
  out.textSizePt = ReadNumber(f[3]);
  for (int c = 0; c < 3; ++c) out.rgb[c] = ReadNumber(f[4 + c]);
  out.filled = f[7] == L"1";
  out.text = UnescapeText(f[8]);
  out.image = f[9];
  if (f.size() >= 12) {
    out.hasStroke = true;
    out.strokePt = ReadNumber(f[10]);
    const std::wstring& points = f[11];
    size_t start = 0;
    while (start < points.size()) {
      size_t end = points.find(L';', start);
      if (end == std::wstring::npos) end = points.size();
      std::wstring piece = points.substr(start, end - start);
      size_t comma = piece.find(L',');
      if (comma != std::wstring::npos)
        out.points.emplace_back(ReadNumber(piece.substr(0, comma)), ReadNumber(piece.substr(comma + 1)));
      start = end + 1;
    }
  }
  return true;
}

MarkupObject MarkupFromRecord(const MarkupRecord& r, double pageHeightPt) {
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
