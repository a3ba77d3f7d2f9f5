#include "output/TempFiles.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <set>
#include <vector>

#include "engine/FileHelpers.h"
#include "engine/OfficeProcesses.h"
#include "engine/OnWorker.h"

void DeleteIntermediatePdf(IntermediatePdf& pdf) {
  if (pdf.path.empty()) return;
  if (GetFileAttributesW(pdf.path.c_str()) == INVALID_FILE_ATTRIBUTES) {  // never written
    pdf.path.clear();
    return;
  }
  try {
    ReleaseFileDoc();  // the worker may still hold it open from rendering its pages
  } catch (...) {
  }
  DeleteFileW(pdf.path.c_str());
  pdf.path.clear();
}

IntermediatePdf::~IntermediatePdf() { DeleteIntermediatePdf(*this); }

namespace {

// A process id written in decimal at `at` (as "%lu" writes it: no leading zero), ending before
// `end`; 0 when the text there is anything else.
DWORD ParseProcessId(const std::wstring& text, size_t at, size_t end) {
  if (end <= at || end - at > 10 || text[at] == L'0') return 0;
  unsigned long long pid = 0;
  for (size_t i = at; i < end; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return 0;
    pid = pid * 10 + static_cast<unsigned long long>(text[i] - L'0');
  }
  return pid > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(pid);
}

bool IsLowerHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

constexpr size_t kStampNameLength = 4 + 16 + 4;  // "sig-", the hash, ".png"

// The owner of a stamp picture being written when its writer ended: the picture's name, ".", the
// process id, ".", the tick count, ".tmp".
DWORD StampWriteOwner(const std::wstring& name) {
  if (name.size() <= kStampNameLength || !IsStampImageName(name.substr(0, kStampNameLength))) return 0;
  const std::wstring rest = name.substr(kStampNameLength);  // ".<pid>.<tick>.tmp"
  if (rest.size() < 8 || rest[0] != L'.' || rest.compare(rest.size() - 4, 4, L".tmp") != 0) return 0;
  size_t dot = rest.find(L'.', 1);
  if (dot == std::wstring::npos || dot + 1 >= rest.size() - 4) return 0;
  for (size_t i = dot + 1; i < rest.size() - 4; ++i)
    if (rest[i] < L'0' || rest[i] > L'9') return 0;
  return ParseProcessId(rest, 1, dot);
}

uint64_t FileTimeNumber(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Stamp pictures younger than this stay whatever else runs: a window may have just read one.
constexpr uint64_t kStampPictureAge = 864000000000ull;  // 24 hours in file-time units

}  // namespace

bool IsStampImageName(const std::wstring& name) {
  if (name.size() != kStampNameLength || name.compare(0, 4, L"sig-") != 0 ||
      name.compare(kStampNameLength - 4, 4, L".png") != 0)
    return false;
  for (size_t i = 4; i < kStampNameLength - 4; ++i)
    if (!IsLowerHex(name[i])) return false;
  return true;
}

DWORD TempFileOwner(const std::wstring& name) {
  if (DWORD stamp = StampWriteOwner(name)) return stamp;
  for (const wchar_t* kind : {L"export-", L"form-", L"crop-", L"nup-", L"drag-", L"conv-", L"id-"}) {
    std::wstring prefix = kind;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    size_t at = prefix.size();
    unsigned long long pid = 0;
    size_t digits = 0;
    while (at < name.size() && iswdigit(name[at]) && digits < 10) {
      pid = pid * 10 + static_cast<unsigned long long>(name[at] - L'0');
      ++at;
      ++digits;
    }
    if (digits == 0 || at >= name.size() || name[at] != L'-' || pid == 0 || pid > 0xFFFFFFFFull) return 0;
    return static_cast<DWORD>(pid);
  }
  return 0;
}

bool IsProcessRunning(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

bool IsOtherCopyRunning() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return true;
  const wchar_t* slash = wcsrchr(path, L'\\');
  const DWORD self = GetCurrentProcessId();
  std::set<DWORD> copies = FindProcessIds(L"Tessaro.exe", slash ? slash + 1 : path);
  if (!copies.count(self)) return true;  // the snapshot did not work: assume the worst
  return copies.size() > 1;
}

bool IsStaleStampImage(const std::wstring& name, uint64_t changedAt, uint64_t now) {
  return IsStampImageName(name) && changedAt < now && now - changedAt > kStampPictureAge;
}

void PurgeStaleTempFiles(const std::wstring& folder, const std::function<bool(DWORD)>& running,
                         const std::function<bool()>& otherCopyRuns) {
  if (folder.empty()) return;
  const DWORD self = GetCurrentProcessId();
  const uint64_t now = FileTimeNow();
  struct Entry {
    std::wstring path;
    DWORD attributes;
  };
  std::vector<Entry> stale;
  std::vector<std::wstring> stamps;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    DWORD owner = TempFileOwner(found.cFileName);
    if (owner != 0 && owner != self) stale.push_back({folder + L"\\" + found.cFileName, found.dwFileAttributes});
    const uint64_t changedAt = std::max(FileTimeNumber(found.ftCreationTime), FileTimeNumber(found.ftLastWriteTime));
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        IsStaleStampImage(found.cFileName, changedAt, now))
      stamps.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // Stamp pictures are named by their content, not by the copy that read them, so any running copy
  // may be showing one: they go only while no other copy runs.
  if (!stamps.empty() && !otherCopyRuns())
    for (const std::wstring& path : stamps) DeleteFileW(path.c_str());
  for (const Entry& entry : stale) {
    size_t slash = entry.path.find_last_of(L'\\');
    if (running(TempFileOwner(entry.path.substr(slash + 1)))) continue;
    if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
      DeleteFileW(entry.path.c_str());
    else if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
      RemoveDirectoryW(entry.path.c_str());  // a link is removed, never followed
    else
      DeleteFolderTree(entry.path);
  }
}

DWORD SaveLeftoverOwner(const std::wstring& name, const std::wstring& targetName) {
  const size_t n = targetName.size();
  if (n == 0 || name.size() < n + 6) return 0;  // ".", at least one digit, ".tmp"
  if (CompareStringOrdinal(name.c_str(), static_cast<int>(n), targetName.c_str(), static_cast<int>(n), TRUE) !=
      CSTR_EQUAL)
    return 0;
  if (name[n] != L'.' || name.compare(name.size() - 4, 4, L".tmp") != 0) return 0;
  return ParseProcessId(name, n + 1, name.size() - 4);
}

void PurgeSaveLeftovers(const std::wstring& target, const std::function<bool(DWORD)>& running) {
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  if (name.empty()) return;
  const DWORD self = GetCurrentProcessId();
  std::vector<std::pair<std::wstring, DWORD>> found;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((target + L".*.tmp").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    DWORD owner = SaveLeftoverOwner(entry.cFileName, name);
    if (owner != 0 && owner != self) found.emplace_back(folder + entry.cFileName, owner);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  for (const auto& [path, owner] : found)
    if (!running(owner)) DeleteFileW(path.c_str());
}
