// The update manifest: a flat JSON object read byte by byte, its strict base64 signature and
// the text the signature covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct UpdateManifest {
  std::string version, url, sha256, signature;  // the JSON texts, unescaped UTF-8
  std::string sizeText;                         // the JSON text of "size"
  uint64_t size = 0;
};

// Reads a JSON string starting at in[pos] (which must be a double quote) and leaves pos after
// its closing quote; escapes are decoded to UTF-8 (\u0000 gives a NUL byte).
bool ParseJsonString(const std::string& in, size_t& pos, std::string& out);
// Skips one JSON value at pos (leading whitespace included); containers nest at most 16 deep
// below the given depth.
bool SkipJsonValue(const std::string& in, size_t& pos, int depth);
// A whole input that is one JSON object; string and number members are kept as text (a later
// duplicate replaces an earlier one), other values are skipped. Nothing may follow the object.
bool ParseFlatJsonObject(const std::string& in, std::map<std::string, std::string>& members);
// The five fields, a size of 1 to 512 MiB written as digits (number or string) and a
// lower-case hex SHA-256.
bool ParseUpdateManifest(const std::string& bytes, UpdateManifest& manifest);
// RFC 4648 base64 with "+" and "/", padding only at the end, no whitespace, not empty.
bool DecodeBase64Strict(const std::string& text, std::string& bytes);
// "tessaro-update" LF version LF url LF size (decimal, no leading zeros) LF sha256.
std::string BuildSignedText(const UpdateManifest& manifest);
