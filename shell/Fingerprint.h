// A 64-bit FNV-1a hash over plain values: the keys and fingerprints of cached pictures, which are
// drawn again when their fingerprint changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Fingerprint {
  uint64_t h = 1469598103934665603ULL;
  void Bytes(const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ULL;
    }
  }
  template <typename T>
  void Value(const T& v) {
    Bytes(&v, sizeof v);
  }
  void Text(const std::wstring& s) {
    Value(s.size());
    Bytes(s.data(), s.size() * sizeof(wchar_t));
  }
};
