// The document-level settings that a save applies. One copy lives in the working document, one in
// every undo snapshot and in the saved baseline, and one in every job.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// How a saved PDF is protected.
enum class PasswordMode : int32_t {
  Keep = 0,    // the output keeps the encryption of its single PDF source, if that one is encrypted
  Set = 1,     // the output is encrypted with newPassword (AES-256, revision 6)
  Remove = 2,  // the output is written without encryption
};

struct SaveSettings {
  std::wstring watermarkText;                      // tiled over every page; empty = none
  bool pageNumbers = false;                        // draw a page number on every page
  std::map<std::wstring, std::wstring> formValues; // "<source id>|<full field name>" -> value
  PasswordMode passwordMode = PasswordMode::Keep;
  std::string newPassword;                         // UTF-8; used with PasswordMode::Set
  bool ocrLayer = false;                           // add an invisible OCR text layer
  bool clearInfo = false;                          // do not carry the source's document information
  std::wstring title;                              // written as /Title; empty = none

  bool operator==(const SaveSettings&) const = default;
};
