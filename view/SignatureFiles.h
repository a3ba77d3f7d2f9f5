// Signature files: transparent PNGs named "sig-<milliseconds since start-up>.png" in the
// signatures folder of the roaming application data. New files are created without ever
// replacing one that exists (two windows saving in the same millisecond get two files); a deleted
// signature moves to the folder's "removed" subfolder, where it stays for 30 days so that marks
// still showing it keep their picture.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "view/DocumentRecords.h"

// Roaming application data + "\Tessaro\signatures", created with its parents when missing; empty
// when the roaming folder is unknown.
std::wstring GetSignaturesDir();

// "sig-<number>.png".
std::wstring SignatureFileName(uint64_t number);

// Full paths of the "*.png" files of the folder, sorted by plain character order; empty for a
// missing folder.
std::vector<std::wstring> ListSavedSignatures(const std::wstring& folder);

// Writes the PNG bytes as a new signature file in the folder, named for `number` or, when that
// name is taken, for the next free number after it. The file appears complete or not at all
// under a name no other writer holds. Answers the path, empty on failure (nothing is left behind).
std::wstring WriteNewSignatureFile(const std::wstring& folder, const std::string& png, uint64_t number);

constexpr uint64_t kRemovedSignatureKeep100ns = 30ULL * 24 * 3600 * 10000000ULL;  // 30 days

// Deletes the "*.png" files of the folder written before now and more than 30 days before now.
void PurgeRemovedSignatures(const std::wstring& removedFolder, const FILETIME& now);

// Moves the signature into the "removed" subfolder of the signatures folder under its own name
// (replacing a file of that name), after purging the old files there, and dates it `now`.
// Answers the new path; empty when the move failed (the file stays where it was).
std::wstring MoveSignatureToRemoved(const std::wstring& signaturesFolder, const std::wstring& path,
                                    const FILETIME& now);

// Every mark whose image path equals `oldPath` (exactly) gets `newPath`.
void RenameSignatureRefs(std::vector<MarkupObject>& marks, const std::wstring& oldPath, const std::wstring& newPath);

// The signature popup's delete action: moves the file to the removed folder and re-points the
// marks of the document, the saved baseline, every undo and redo snapshot and the record of the
// save waiting to be reopened to its new place.
// Not an edit: neither undoable nor changing the edited flag. A failed move changes nothing.
void DeleteSignature(const std::wstring& path);
