/*
 * Reads, checks and replaces the small text files that carry update state from one run to the
 * next, and verifies the installer that one of them describes. Reading goes from a size-limited
 * whole file to lines to checked fields, and the caller's variables are filled only when the
 * checks pass. Writing goes through a temporary file and a rename. Installer checks compare both
 * size and SHA-256 with the record, either for the moment or while keeping the file locked.
 */
#include "install/UpdateFiles.h"

#include "install/UpdateCrypto.h"
#include "install/UpdateRules.h"
#include "output/TextUtf8.h"

namespace {

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool ReadLines(const std::wstring& path, std::vector<std::string>& lines) {
  std::string bytes;
  if (!ReadSmallFile(path, bytes)) return false;
  lines = SplitLines(bytes);
  return true;
}

bool VerifyOpenInstaller(HANDLE file, const PendingInstall& pending) {
  std::string hex;
  uint64_t bytes = 0;
  return HashOpenFileSha256(file, hex, bytes) && bytes == pending.size && hex == pending.sha256;
}

}  // namespace

std::wstring UpdateFilePath(const Ctx& ctx, const std::wstring& name) { return ctx.updateFolder + L"\\" + name; }

bool ReadSmallFile(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The limit is tested before the buffer is sized, so a huge file costs no memory; 65536 bytes
  // still pass, 65537 do not.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= 65536;
  if (ok && size.QuadPart > 0) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A read shorter than the measured size counts as failure, so a partial file is not parsed as
    // a whole one.
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
  }
  CloseHandle(file);
  if (!ok) bytes.clear();
  return ok;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // Empty lines in the middle are kept, because readers pick fields by position: "a\r\n\r\nb\n"
    // gives "a", "" and "b".
    std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The new content is complete in the .tmp file before it takes the real name, so a failed write
// leaves the old file in place. The .tmp is opened without sharing, so a second writer of the same
// path fails while the first is still writing.
bool WriteFileAtomic(const std::wstring& path, const std::string& bytes) {
  std::wstring tmp = path + L".tmp";
  HANDLE file = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  ok = ok && MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(tmp.c_str());
  return ok;
}

bool ReadPending(const Ctx& ctx, PendingInstall& pending) {
  std::vector<std::string> lines;
  // The size is the third line and the hash the fourth; further lines are ignored.
  if (!ReadLines(UpdateFilePath(ctx, L"pending.txt"), lines) || lines.size() < 4) return false;
  PendingInstall p;
  p.version = lines[0];
  p.fileName = lines[1];
  p.sha256 = lines[3];
  if (!ParseDecimal(lines[2], p.size) || !IsValidInstallerName(p.fileName) || !IsSha256Hex(p.sha256)) return false;
  pending = p;
  return true;
}

bool ReadAttempts(const Ctx& ctx, std::string& version, int& count) {
  std::vector<std::string> lines;
  if (!ReadLines(UpdateFilePath(ctx, L"attempts.txt"), lines) || lines.size() < 2) return false;
  uint64_t n = 0;
  if (!IsValidVersion(FromUtf8(lines[0])) || !ParseDecimal(lines[1], n)) return false;
  version = lines[0];
  // Capped while still 64 bits wide: 5000000000 becomes 1000 instead of being cut to an unrelated
  // int.
  count = n > 1000 ? 1000 : static_cast<int>(n);
  return true;
}

bool WriteAttempts(const Ctx& ctx, const std::string& version, int count) {
  return WriteFileAtomic(UpdateFilePath(ctx, L"attempts.txt"), version + "\n" + std::to_string(count) + "\n");
}

bool VerifyPendingInstaller(const Ctx& ctx, const PendingInstall& pending) {
  std::string hex;
  uint64_t bytes = 0;
  return HashFileSha256(UpdateFilePath(ctx, FromUtf8(pending.fileName)), hex, bytes) && bytes == pending.size &&
         hex == pending.sha256;
}

bool VerifyAndHoldPendingInstaller(const Ctx& ctx, const PendingInstall& pending, HANDLE& held) {
  held = INVALID_HANDLE_VALUE;
  std::wstring path = UpdateFilePath(ctx, FromUtf8(pending.fileName));
  // Sharing only reads means that the bytes hashed here stay the bytes on disk until the caller
  // closes the handle. The open fails if another process already has the file open for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!VerifyOpenInstaller(file, pending)) {
    CloseHandle(file);
    return false;
  }
  held = file;
  return true;
}

void DeleteUpdateFiles(const Ctx& ctx, const std::vector<std::wstring>& keep, const std::wstring& pattern) {
  // With an empty folder the search path would be "\" plus the pattern, the root of the current
  // drive, and its files would be deleted.
  if (ctx.updateFolder.empty()) return;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(UpdateFilePath(ctx, pattern).c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while, continue jumps to the FindNextFileW condition, so the search still moves on.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    bool kept = false;
    for (const std::wstring& k : keep) kept = kept || SameNameIgnoringCase(fd.cFileName, k);
    if (!kept) DeleteFileW(UpdateFilePath(ctx, fd.cFileName).c_str());
  } while (FindNextFileW(find, &fd));
  FindClose(find);
}
