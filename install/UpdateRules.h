// The small rules of the update service: versions, installer names, hashes and decimals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Digits and dots only; a dot follows at least one digit; at most 4 parts of at most 9 digits;
// the last character is a digit.
bool IsValidVersion(const std::wstring& version);
// -1, 0 or 1; missing parts count as 0. A valid version is greater than an invalid one; two
// invalid versions are equal.
int CompareVersions(const std::wstring& a, const std::wstring& b);
// 5 to 100 characters of A-Z a-z 0-9 . _ -, no "..", ending ".exe" in any case, and not a device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9) before the first dot.
bool IsValidInstallerName(const std::string& name);
// 64 characters of 0-9 a-f.
bool IsSha256Hex(const std::string& text);
// 1 to 19 ASCII digits and nothing else.
bool ParseDecimal(const std::string& text, uint64_t& value);
// Lower-case hexadecimal text of the bytes.
std::string ToHex(const unsigned char* bytes, size_t count);
