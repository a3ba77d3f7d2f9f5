/*
 * Hashes text and files with SHA-256 and checks an RSA signature over such a hash, through Windows
 * CNG. A streaming hash lives in a Sha256 that goes through open, add, finish and close in that
 * order. A failed step clears its ok flag, so a loop can keep adding and learn the outcome at the
 * finish. The file functions run that sequence in blocks, while the signature check hashes its
 * whole text in one call.
 */
#include "install/UpdateCrypto.h"

#include "install/UpdateRules.h"

namespace {

bool Ok(NTSTATUS status) { return status >= 0; }

// Digest of the bytes in one go.
bool Sha256Bytes(const std::string& text, unsigned char digest[32]) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!Ok(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
  bool ok = Ok(BCryptHash(alg, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                          static_cast<ULONG>(text.size()), digest, 32));
  BCryptCloseAlgorithmProvider(alg, 0);
  return ok;
}

}  // namespace

// A false return can still leave the algorithm handle open, so CloseSha256 must follow in both
// cases; it copes with a half-opened hash.
bool OpenSha256(Sha256& h) {
  h = Sha256{};
  if (!Ok(BCryptOpenAlgorithmProvider(&h.alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    h.alg = nullptr;
    return false;
  }
  DWORD objectSize = 0, got = 0;
  if (!Ok(BCryptGetProperty(h.alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize), sizeof(objectSize),
                            &got, 0)))
    return false;
  // CNG keeps the hash state in this buffer, so it must not be resized or freed until CloseSha256
  // has destroyed the hash.
  h.object.resize(objectSize ? objectSize : 1);
  if (!Ok(BCryptCreateHash(h.alg, &h.hash, h.object.data(), objectSize, nullptr, 0, 0))) {
    h.hash = nullptr;
    return false;
  }
  h.ok = true;
  return true;
}

// Reports nothing itself: a failure clears ok, later calls then do nothing and FinishSha256
// returns false.
void AddSha256(Sha256& h, const void* bytes, ULONG count) {
  if (!h.ok || count == 0) return;
  if (!Ok(BCryptHashData(h.hash, static_cast<PUCHAR>(const_cast<void*>(bytes)), count, 0))) h.ok = false;
}

bool FinishSha256(Sha256& h, std::string& hex) {
  if (!h.ok) return false;
  unsigned char digest[32];
  if (!Ok(BCryptFinishHash(h.hash, digest, sizeof(digest), 0))) {
    h.ok = false;
    return false;
  }
  hex = ToHex(digest, sizeof(digest));
  return true;
}

void CloseSha256(Sha256& h) {
  if (h.hash) BCryptDestroyHash(h.hash);
  if (h.alg) BCryptCloseAlgorithmProvider(h.alg, 0);
  h.hash = nullptr;
  h.alg = nullptr;
  h.ok = false;
}

bool HashOpenFileSha256(HANDLE file, std::string& hex, uint64_t& bytes) {
  // The handle may have been read before; without the rewind only the rest of the file would be
  // hashed.
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return false;
  Sha256 h;
  bool ok = OpenSha256(h);
  std::vector<unsigned char> block(65536);
  uint64_t total = 0;
  while (ok) {
    DWORD read = 0;
    if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    AddSha256(h, block.data(), read);
    total += read;
  }
  ok = ok && FinishSha256(h, hex);
  CloseSha256(h);
  // The size is handed out only together with a good digest; on failure the caller's value stays
  // as it was.
  if (ok) bytes = total;
  return ok;
}

bool HashFileSha256(const std::wstring& path, std::string& hex, uint64_t& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = HashOpenFileSha256(file, hex, bytes);
  CloseHandle(file);
  return ok;
}

bool VerifyManifestSignature(const std::string& text, const std::string& signature) {
  // A 3072-bit modulus gives signatures of 3072 / 8 = 384 bytes, and the verify call below passes
  // that length as a constant.
  if (signature.size() != 384) return false;
  unsigned char digest[32];
  if (!Sha256Bytes(text, digest)) return false;
  BCRYPT_ALG_HANDLE rsa = nullptr;
  if (!Ok(BCryptOpenAlgorithmProvider(&rsa, BCRYPT_RSA_ALGORITHM, nullptr, 0))) return false;
  BCRYPT_KEY_HANDLE key = nullptr;
  bool ok = Ok(BCryptImportKeyPair(rsa, nullptr, BCRYPT_RSAPUBLIC_BLOB, &key,
                                   const_cast<PUCHAR>(kUpdatePublicKeyBlob), kUpdateKeyBlobSize, 0));
  if (ok) {
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    ok = Ok(BCryptVerifySignature(key, &padding, digest, sizeof(digest),
                                  reinterpret_cast<PUCHAR>(const_cast<char*>(signature.data())), 384, BCRYPT_PAD_PKCS1));
  }
  if (key) BCryptDestroyKey(key);
  BCryptCloseAlgorithmProvider(rsa, 0);
  return ok;
}
