#include "engine/guards/StreamDecryption.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <memory>

#include "engine/guards/EncryptionCheck.h"

namespace {

// The padding every password is brought to 32 bytes with.
const unsigned char kPasswordPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

const unsigned char* Unsigned(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string Padded(const std::string& password) {
  std::string out = password.substr(0, 32);
  out.append(reinterpret_cast<const char*>(kPasswordPad), 32 - out.size());
  return out;
}

std::string Md5(const std::string& data) {
  std::shared_ptr<QPDFCryptoImpl> crypto = QPDFCryptoProvider::getImpl();
  crypto->MD5_init();
  crypto->MD5_update(Unsigned(data), data.size());
  crypto->MD5_finalize();
  QPDFCryptoImpl::MD5_Digest digest;
  crypto->MD5_digest(digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string Rc4(const std::string& key, const std::string& data) {
  std::shared_ptr<QPDFCryptoImpl> crypto = QPDFCryptoProvider::getImpl();
  crypto->RC4_init(Unsigned(key), static_cast<int>(key.size()));
  std::string out(data.size(), '\0');
  crypto->RC4_process(Unsigned(data), data.size(), reinterpret_cast<unsigned char*>(out.data()));
  crypto->RC4_finalize();
  return out;
}

// RC4 applied 20 times, with the key's bytes xor-ed with `from` counting to `to`.
std::string Rc4Rounds(const std::string& key, std::string data, int from, int to) {
  const int step = from <= to ? 1 : -1;
  for (int i = from;; i += step) {
    std::string round = key;
    for (char& c : round) c = static_cast<char>(c ^ i);
    data = Rc4(round, data);
    if (i == to) break;
  }
  return data;
}

// Under revisions 2 to 4: whether the key is the one the user password gives (it encrypts /U's
// check value).
bool UserKeyMatches(const std::string& key, const QPDF::EncryptionData& data) {
  const std::string& u = data.getU();
  if (data.getR() == 2) return u.size() >= 32 && Rc4(key, Padded("")) == u.substr(0, 32);
  const std::string check = Rc4Rounds(key, Md5(Padded("") + data.getId1()), 0, 19);
  return u.size() >= 16 && check == u.substr(0, 16);
}

// Under revisions 2 to 4: the user password an owner password unlocks (/O holds it, encrypted with
// a key made from the owner password).
std::string UserPasswordFromOwner(const std::string& owner, const QPDF::EncryptionData& data) {
  const size_t n = static_cast<size_t>(std::min(16, data.getLengthBytes()));
  std::string hash = Md5(Padded(owner));
  if (data.getR() >= 3)
    for (int i = 0; i < 50; ++i) hash = Md5(hash.substr(0, n));
  const std::string key = hash.substr(0, n);
  const std::string o = data.getO().substr(0, 32);
  return data.getR() == 2 ? Rc4(key, o) : Rc4Rounds(key, o, 19, 0);
}

std::string StringOf(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle value = dict.getKey(key);
  return value.isString() ? value.getStringValue() : std::string();
}

int IntOf(QPDFObjectHandle dict, const char* key, int fallback) {
  QPDFObjectHandle value = dict.getKey(key);
  return value.isInteger() ? value.getIntValueAsInt() : fallback;
}

// How streams are encrypted: by the crypt filter /StmF names from /V 4 on, else RC4.
StreamCipher CipherOf(QPDFObjectHandle dict, int v) {
  if (v < 4) return StreamCipher::kRc4;
  QPDFObjectHandle name = dict.getKey("/StmF");
  if (!name.isName() || name.getName() == "/Identity") return StreamCipher::kNone;
  QPDFObjectHandle method = dict.getKey("/CF").getKey(name.getName()).getKey("/CFM");
  if (!method.isName() || method.getName() == "/None") return StreamCipher::kNone;
  return method.getName() == "/V2" ? StreamCipher::kRc4 : StreamCipher::kAes;
}

// The key length in bytes, as readers take it: 40 bits before revision 3, 256 for /V 5, else
// /Length when it is a whole number of bytes from 40 to 128 bits, or 128.
int KeyBytes(QPDFObjectHandle dict, int v, int r) {
  if (v >= 5) return 32;
  if (v <= 1 || r < 3) return 5;
  const int bits = IntOf(dict, "/Length", 128);
  return bits % 8 == 0 && bits >= 40 && bits <= 128 ? bits / 8 : 16;
}

}  // namespace

std::vector<StreamDecryption> StreamDecryptionsFor(const unsigned char* data, size_t size,
                                                  const std::string& password) {
  std::vector<StreamDecryption> found;
  std::vector<std::string> ids;
  bool idsRead = false;
  auto add = [&found](const std::string& key, int v, int r, StreamCipher cipher) {
    for (const StreamDecryption& d : found)
      if (d.key == key && d.cipher == cipher) return;
    found.push_back({key, v, r, cipher});
  };
  VisitEncryptionDictionaries(data, size, [&](QPDFObjectHandle dict) {
    try {
      if (!EncryptionDictionaryAgrees(dict)) return true;
      QPDFObjectHandle filter = dict.getKey("/Filter");
      if (!filter.isName() || filter.getName() != "/Standard") return true;
      const int v = IntOf(dict, "/V", 0), r = IntOf(dict, "/R", 0);
      const StreamCipher cipher = CipherOf(dict, v);
      QPDFObjectHandle encryptMetadata = dict.getKey("/EncryptMetadata");
      const bool metadata = !encryptMetadata.isBool() || encryptMetadata.getBoolValue();
      auto dataFor = [&](const std::string& id) {
        return QPDF::EncryptionData(v, r, KeyBytes(dict, v, r), IntOf(dict, "/P", 0), StringOf(dict, "/O"),
                                    StringOf(dict, "/U"), StringOf(dict, "/OE"), StringOf(dict, "/UE"),
                                    StringOf(dict, "/Perms"), id, metadata);
      };
      if (v >= 5) {
        add(QPDF::compute_encryption_key(password, dataFor(std::string())), v, r, cipher);
        return true;
      }
      if (!idsRead) {
        ids = FirstFileIdentifiers(data, size);
        if (ids.empty()) ids.emplace_back();
        idsRead = true;
      }
      for (const std::string& id : ids) {
        const QPDF::EncryptionData d = dataFor(id);
        for (const std::string& user : {password, UserPasswordFromOwner(password, d)}) {
          const std::string key = QPDF::compute_encryption_key(user, d);
          if (UserKeyMatches(key, d)) add(key, v, r, cipher);
        }
      }
    } catch (...) {  // a dictionary of odd shape: no key from it
    }
    return true;
  });
  return found;
}

bool DecryptStreamData(const StreamDecryption& decryption, int64_t number, int64_t generation,
                       const unsigned char* data, size_t size, std::string& out) {
  out.clear();
  if (decryption.cipher == StreamCipher::kNone) {
    out.assign(reinterpret_cast<const char*>(data), size);
    return true;
  }
  const bool aes = decryption.cipher == StreamCipher::kAes;
  const std::string key = QPDF::compute_data_key(decryption.key, static_cast<int>(number), static_cast<int>(generation),
                                                 aes, decryption.v, decryption.r);
  if (!aes) {
    out = Rc4(key, std::string(reinterpret_cast<const char*>(data), size));
    return true;
  }
  // AES in CBC mode: the first block is the initial vector; a last partial block is left off.
  constexpr size_t kBlock = QPDFCryptoImpl::rijndael_buf_size;
  if (size < kBlock) return false;
  unsigned char chain[kBlock];
  std::copy(data, data + kBlock, chain);
  std::shared_ptr<QPDFCryptoImpl> crypto = QPDFCryptoProvider::getImpl();
  crypto->rijndael_init(false, Unsigned(key), key.size(), true, chain);
  const size_t blocks = (size - kBlock) / kBlock;
  out.resize(blocks * kBlock);
  unsigned char in[kBlock];
  for (size_t b = 0; b < blocks; ++b) {
    std::copy(data + kBlock * (b + 1), data + kBlock * (b + 2), in);
    crypto->rijndael_process(in, reinterpret_cast<unsigned char*>(out.data()) + b * kBlock);
  }
  crypto->rijndael_finalize();
  // Padding: as many bytes as each of them says, from 1 to a whole block, when the whole data was given.
  const size_t pad = out.empty() ? 0 : static_cast<unsigned char>(out.back());
  if (pad >= 1 && pad <= kBlock && pad <= out.size()) out.resize(out.size() - pad);
  return true;
}
