/*
 * Checks and converts the small values an update is made of: versions, installer names, hashes and
 * decimal numbers. The functions keep no state and judge characters by ASCII ranges, so the locale
 * plays no part. IsValidVersion and CompareVersions both rest on ParseVersion and so agree on what
 * a valid version is.
 */
#include "install/UpdateRules.h"

namespace {

// Splits a version by the version rule into four numbers; false when it breaks the rule.
bool ParseVersion(const std::wstring& v, uint64_t parts[4]) {
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  if (v.empty() || v.back() == L'.') return false;
  int part = 0, digits = 0;
  for (wchar_t c : v) {
    if (c == L'.') {
      // No digits since the last dot means a leading or doubled dot; a dot in part 3 would open a
      // fifth part.
      if (digits == 0 || part == 3) return false;
      ++part;
      digits = 0;
    } else if (c >= L'0' && c <= L'9') {
      // Nine digits keep each part below 1,000,000,000, so the sum cannot overflow.
      if (++digits > 9) return false;
      parts[part] = parts[part] * 10 + static_cast<uint64_t>(c - L'0');
    } else {
      return false;
    }
  }
  return true;
}

// CON, PRN, AUX, NUL, COM0-COM9 and LPT0-LPT9 name a device whatever extension follows.
bool IsDeviceName(const std::string& name) {
  // Without a dot, find gives npos and the whole name is taken; "nul.tar.exe" yields "nul".
  std::string base = name.substr(0, name.find('.'));
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '0' &&
         base[3] <= '9';
}

}  // namespace

bool IsValidVersion(const std::wstring& version) {
  uint64_t parts[4];
  return ParseVersion(version, parts);
}

int CompareVersions(const std::wstring& a, const std::wstring& b) {
  uint64_t pa[4], pb[4];
  bool va = ParseVersion(a, pa), vb = ParseVersion(b, pb);
  if (va && vb) {
    // The first differing part decides, as a number: 1.10 is above 1.9.
    for (int i = 0; i < 4; ++i)
      if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    return 0;
  }
  if (va) return 1;
  if (vb) return -1;
  return 0;
}

bool IsValidInstallerName(const std::string& name) {
  // The lower bound leaves at least one character before ".exe" and keeps the substr below in
  // range.
  if (name.size() < 5 || name.size() > 100) return false;
  if (IsDeviceName(name)) return false;
  if (name.find("..") != std::string::npos) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".exe";
}

bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ParseDecimal(const std::string& text, uint64_t& value) {
  // Nineteen nines are still below 2^64, so v cannot overflow; value is written only on success.
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  value = v;
  return true;
}

std::string ToHex(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // The high half goes first, so 0xAF becomes "af", the lower-case form IsSha256Hex accepts.
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}
