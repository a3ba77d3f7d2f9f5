// Small path and file helpers used across the program. Any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/EngineRecords.h"

// The file name after the last "\" or "/", cut before its last "." (whole when it has none).
std::wstring GetFileStem(const std::wstring& path);

// The lower-cased text after the last "." of the path when that dot lies in the file name;
// otherwise empty.
std::wstring GetLowerExtension(const std::wstring& path);

// Two paths spelled the same but for letter case (ordinal, as the file system compares them).
inline bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool IsPdfPath(const std::wstring& path);
bool IsImagePath(const std::wstring& path);
// A PDF, an image or an Office file: what the program can open.
bool IsOpenablePath(const std::wstring& path);

// The size of the file from its attributes; -1 when they cannot be read.
int64_t GetFileSize64(const std::wstring& path);

// "12 KB", "3.4 MB", "1.25 GB". A negative count (a size that could not be read) gives "?".
std::wstring FormatFileSize(int64_t bytes);

// Reads the whole file (at most 2 GiB) with read, write and delete sharing.
bool ReadFileBytes(const std::wstring& path, ByteVector& bytes);

// Creates (or empties) the file and writes all the bytes; a file that did not take them all is
// deleted again.
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);

// The program's folder in the user's roaming application data ("...\\Tessaro"), made when
// missing; empty when the system does not give that folder.
std::wstring GetAppDataFolder();

// Deletes a folder with everything in it; links inside are removed, never followed. Failures are
// ignored.
void DeleteFolderTree(const std::wstring& path);
