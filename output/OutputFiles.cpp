#include "output/OutputFiles.h"

#include <shlobj.h>


std::wstring GetTempFolder() {
  std::wstring folder;
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)) && known)
    folder = known;
  CoTaskMemFree(known);
  folder += L"\\Tessaro\\temp";
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);  // an existing folder is fine
  return folder;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) size.QuadPart = 0;
  bool ok = true;
  if (size.QuadPart > 0xFFFFFFFFll) {
    ok = false;  // one read call cannot carry it
    bytes.clear();
  } else {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    if (!bytes.empty()) {
      DWORD read = 0;
      ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
           read == bytes.size();
    }
  }
  CloseHandle(file);
  return ok;
}

std::wstring MakeTempPathFor(const std::wstring& path) {
  wchar_t suffix[32];
  swprintf(suffix, 32, L".%lu.tmp", static_cast<unsigned long>(GetCurrentProcessId()));
  return path + suffix;
}

namespace {

constexpr size_t kOutputBufferSize = 1 << 20;

// How long a move over a target that another program holds is tried again, and how often.
constexpr ULONGLONG kMoveRetryMs = 2000;
constexpr DWORD kMoveRetryStepMs = 50;

// Whether a failed move (its GetLastError) may succeed once another program lets the target go.
bool MoveMayWorkLater(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

Pl_OutputFile::Pl_OutputFile(HANDLE file) : Pipeline("output file", nullptr), file_(file) {
  buffer_.reserve(kOutputBufferSize);
}

Pl_OutputFile::~Pl_OutputFile() = default;

void Pl_OutputFile::WriteAll(const char* data, size_t len) {
  while (len > 0 && !failed) {
    DWORD chunk = len > (1u << 30) ? (1u << 30) : static_cast<DWORD>(len);
    DWORD written = 0;
    if (!WriteFile(file_, data, chunk, &written, nullptr) || written == 0) {
      failed = true;
      break;
    }
    data += written;
    len -= written;
  }
}

void Pl_OutputFile::Flush() {
  WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
}

// Nothing here allocates beyond the buffer reserved at the start, so no write can throw.
void Pl_OutputFile::write(unsigned char const* data, size_t len) {
  if (failed) return;
  if (buffer_.size() + len > kOutputBufferSize) Flush();
  if (len >= kOutputBufferSize) {
    WriteAll(reinterpret_cast<const char*>(data), len);
    return;
  }
  buffer_.append(reinterpret_cast<const char*>(data), len);
}

void Pl_OutputFile::finish() { Flush(); }

bool Pl_OutputFile::Commit(bool toDisk) {
  Flush();
  if (!failed && toDisk && !FlushFileBuffers(file_)) failed = true;
  return !failed;
}

bool ReserveNewFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

HANDLE CreateOutputFile(const std::wstring& path, bool onlyNew) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, onlyNew ? CREATE_NEW : CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool MoveOverTarget(const std::wstring& tempPath, const std::wstring& target) {
  // A read-only target is never replaced (Windows refuses it; the check keeps every platform
  // layer to that rule).
  DWORD attributes = GetFileAttributesW(target.c_str());
  bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (!readOnly) {
    // A virus scanner or a sync client often opens a file for a moment right after it changed;
    // the move is tried again while the target is held, for a bounded time.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      if (MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
      if (!MoveMayWorkLater(GetLastError()) || GetTickCount64() - start >= kMoveRetryMs) break;
      Sleep(kMoveRetryStepMs);
    }
  }
  DeleteFileW(tempPath.c_str());
  return false;
}
