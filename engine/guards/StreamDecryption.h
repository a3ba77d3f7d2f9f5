// Decrypting the streams of a file encrypted by the standard security handler straight from its
// bytes, before any reader parses it: the scan for compressed bombs measures an encrypted file's
// object streams through it (qpdf and PDFium would inflate them whole to read the file at all).
// Plain computation with qpdf's crypto and key functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class StreamCipher { kNone, kRc4, kAes };

// One way the password may unlock the file's streams.
struct StreamDecryption {
  std::string key;  // the file's key
  int v = 0, r = 0;
  StreamCipher cipher = StreamCipher::kNone;
};

// The ways the password may unlock the streams, for each standard-handler encryption dictionary
// the trailers name and each file identifier: under revisions 2 to 4 as the user password (when
// it matches /U) or as the owner password; under 5 and 6 the key the password recovers (as either
// password), which only decrypting a stream proves right. Empty when the file names no
// dictionary of the standard handler, or one the program does not read.
std::vector<StreamDecryption> StreamDecryptionsFor(const unsigned char* data, size_t size, const std::string& password);

// The stored data of a stream, object `number` generation `generation`, decrypted (AES's padding
// left off); `size` may be a leading part of the data only. False when AES data is shorter than
// its initial block.
bool DecryptStreamData(const StreamDecryption& decryption, int64_t number, int64_t generation,
                       const unsigned char* data, size_t size, std::string& out);
