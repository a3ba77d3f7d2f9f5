// SHA-256 and the manifest signature check, through the system's CNG.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <string>
#include <vector>

// A SHA-256 hash in progress; ok turns false at the first failing step.
struct Sha256 {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<unsigned char> object;
  bool ok = false;
};

bool OpenSha256(Sha256& h);
void AddSha256(Sha256& h, const void* bytes, ULONG count);
// The lower-case hex digest; false when any step failed.
bool FinishSha256(Sha256& h, std::string& hex);
void CloseSha256(Sha256& h);

// Reads an open file from its start in 64 KiB blocks: its lower-case hex SHA-256 and size.
bool HashOpenFileSha256(HANDLE file, std::string& hex, uint64_t& bytes);
// The same for a path, opened shared for reading.
bool HashFileSha256(const std::wstring& path, std::string& hex, uint64_t& bytes);

// RSA PKCS#1 v1.5 over SHA-256 of the text with the embedded update key; the signature must
// be exactly 384 bytes.
bool VerifyManifestSignature(const std::string& text, const std::string& signature);

// The embedded update key: a CNG RSA public-key blob (3072-bit modulus, 3-byte exponent).
constexpr size_t kUpdateKeyBlobSize = 411;
extern const unsigned char kUpdatePublicKeyBlob[kUpdateKeyBlobSize];
