#include "selftest/SelfTestFolder.h"

#include <windows.h>

#include <vector>

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring FullPathOf(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::vector<wchar_t> buffer(size + 1);
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length == 0 || length >= buffer.size()) return path;
  return std::wstring(buffer.data(), length);
}

// "\\?\C:\x" becomes "C:\x" and "\\?\UNC\server\share" becomes "\\server\share"; other forms stay.
std::wstring WithoutLongPrefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == L':') return path.substr(4);
  return path;
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsPlainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && !IsLink(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SamePathText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Where the system says an open file or folder is, or empty.
std::wstring FinalPathOf(HANDLE handle) {
  DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size + 1);
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= buffer.size()) return {};
  return WithoutLongPrefix(std::wstring(buffer.data(), length));
}

bool EmptyContents(const std::wstring& folder, const std::wstring& finalFolder);

// Opens an entry for deletion without following a link, and only when the system finds the
// handle where the folder holds the entry (its final path is finalPath): a link is so opened as
// itself; where a link can only be opened as its target (Wine opens the target of any link), the
// handle is found elsewhere and is not returned. INVALID_HANDLE_VALUE then.
HANDLE OpenEntryItself(const std::wstring& path, const std::wstring& finalPath, FILE_ATTRIBUTE_TAG_INFO& tag) {
  HANDLE entry = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return entry;
  if (GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) &&
      SamePathText(FinalPathOf(entry), finalPath))
    return entry;
  CloseHandle(entry);
  return INVALID_HANDLE_VALUE;
}

// Deletes one entry, a folder with everything in it, through a handle that is the entry itself, so
// a link goes as a link. False when the entry stays.
bool RemoveEntry(const std::wstring& path, const std::wstring& finalPath) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  HANDLE entry = OpenEntryItself(path, finalPath, tag);
  if (entry == INVALID_HANDLE_VALUE) return false;
  if (IsPlainFolder(tag.FileAttributes)) {
    // Its contents first, while it is not held open for deletion (the search would not share that).
    CloseHandle(entry);
    if (!EmptyContents(path, finalPath)) return false;
    entry = OpenEntryItself(path, finalPath, tag);
    if (entry == INVALID_HANDLE_VALUE) return false;
  }
  if (tag.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = tag.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  bool removed = SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
  CloseHandle(entry);
  return removed;
}

// Removes everything in a plain folder; false when something stays.
bool EmptyContents(const std::wstring& folder, const std::wstring& finalFolder) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  std::vector<std::wstring> names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  bool empty = true;
  for (const std::wstring& name : names)
    empty = RemoveEntry(folder + L"\\" + name, finalFolder + L"\\" + name) && empty;
  return empty;
}

}  // namespace

std::wstring ResolveSelfTestFolder(const std::wstring& folder) {
  std::wstring trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == L' ') trimmed.pop_back();
  if (trimmed.empty()) return trimmed;
  std::wstring full = FullPathOf(trimmed);
  HANDLE handle = CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return full;
  std::wstring resolved = FinalPathOf(handle);
  CloseHandle(handle);
  return resolved.empty() ? full : resolved;
}

std::wstring SelfTestFolderProblem(const std::wstring& folder) {
  std::wstring f = folder;
  while (!f.empty() && (IsSeparator(f.back()) || f.back() == L' ')) f.pop_back();
  if (f.empty()) return L"没有给出自测的文件夹";
  // A drive ("C:"), or a share ("\\server\share", "\\?\C:") with nothing below it.
  if (f.size() == 2 && f[1] == L':') return L"自测的文件夹不能是磁盘的根目录";
  if (f.size() > 2 && IsSeparator(f[0]) && IsSeparator(f[1])) {
    std::wstring rest = f.substr(2);
    size_t first = rest.find_first_of(L"\\/");
    bool longDrive = rest.rfind(L"?\\", 0) == 0 || rest.rfind(L".\\", 0) == 0;
    if (longDrive) {
      std::wstring tail = rest.substr(2);
      if (tail.find_first_of(L"\\/") == std::wstring::npos) return L"自测的文件夹不能是磁盘的根目录";
    } else if (first == std::wstring::npos || rest.find_first_of(L"\\/", first + 1) == std::wstring::npos) {
      return L"自测的文件夹不能是共享文件夹的根目录";
    }
  }
  return {};
}

bool EmptyFolderInPlace(const std::wstring& folder) {
  size_t cut = folder.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 == folder.size()) return false;
  std::wstring finalPath = ResolveSelfTestFolder(folder.substr(0, cut)) + L"\\" + folder.substr(cut + 1);
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (IsPlainFolder(attributes) && SamePathText(ResolveSelfTestFolder(folder), finalPath))
    return EmptyContents(folder, finalPath);
  // A link, or a file, in the folder's place: it goes, and a new folder takes its place.
  if (attributes != INVALID_FILE_ATTRIBUTES && !RemoveEntry(folder, finalPath)) return false;
  CreateDirectoryW(folder.c_str(), nullptr);
  return IsPlainFolder(GetFileAttributesW(folder.c_str()));
}
