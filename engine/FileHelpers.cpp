/*
 * Takes paths apart, tells file kinds by extension alone, and sizes, reads, writes and deletes
 * files through Win32. The PDF and image tests both go through GetLowerExtension, so they judge
 * the spelling of a name and never open the file. System failures come back as values (false, -1,
 * an empty string), and nothing is remembered between calls.
 */
#include "engine/FileHelpers.h"

#include <windows.h>
#include <shlobj.h>

#include <cwctype>

#include "engine/DocumentNames.h"
#include "engine/guards/Bounds.h"
#include "engine/OfficeConversion.h"

namespace {

// Entries must be lower case and without the dot, as they are compared exactly with what
// GetLowerExtension returns.
const wchar_t* const kImageExtensions[] = {L"jpg", L"jpeg", L"png", L"heic", L"heif", L"webp",
                                           L"bmp", L"tif", L"tiff", L"gif", L"jfif", L"avif"};

// Both separators count: "C:\a/b.pdf" gives 5. A path that ends in a separator gives its full
// length, so its file name is empty.
size_t FileNameStart(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? 0 : slash + 1;
}

}  // namespace

std::wstring GetFileStem(const std::wstring& path) {
  std::wstring name = path.substr(FileNameStart(path));
  size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring GetLowerExtension(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  // A dot in a folder name is no extension: in "C:\v1.2\readme" the last dot is at 5 but the name
  // starts at 8.
  if (dot == std::wstring::npos || dot < FileNameStart(path)) return std::wstring();
  std::wstring ext = path.substr(dot + 1);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext;
}

bool IsPdfPath(const std::wstring& path) { return GetLowerExtension(path) == L"pdf"; }

bool IsImagePath(const std::wstring& path) {
  std::wstring ext = GetLowerExtension(path);
  for (const wchar_t* image : kImageExtensions)
    if (ext == image) return true;
  return false;
}

bool IsOpenablePath(const std::wstring& path) {
  return IsPdfPath(path) || IsImagePath(path) || IsOfficePath(path);
}

int64_t GetFileSize64(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  // The high half is widened before the shift, which would otherwise lose it: high 1 and low 5
  // give 4294967301.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring FormatFileSize(int64_t bytes) {
  // A size that could not be read is not passed off as a tiny file.
  if (bytes < 0) return L"?";
  wchar_t text[64];
  if (bytes < 1048576LL) {
    double kb = static_cast<double>(bytes) / 1024.0;
    // Anything under 1 KB, even an empty file, shows as "1 KB".
    swprintf(text, 64, L"%.0f KB", kb < 1.0 ? 1.0 : kb);
  } else if (bytes < 1073741824LL) {
    swprintf(text, 64, L"%.1f MB", static_cast<double>(bytes) / 1048576.0);
  } else {
    swprintf(text, 64, L"%.2f GB", static_cast<double>(bytes) / 1073741824.0);
  }
  return text;
}

std::wstring GetAppDataFolder() {
  PWSTR roaming = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)) || !roaming) {
    CoTaskMemFree(roaming);
    return L"";
  }
  std::wstring folder = std::wstring(roaming) + L"\\Tessaro";
  CoTaskMemFree(roaming);
  // The result is not checked because a folder that already exists is also reported as an error
  // code.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
  // CREATE_ALWAYS empties an existing file at once, so its old content is gone even when the write
  // then fails.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // One WriteFile call takes a 32-bit count, so a larger size is refused. With size 0 data is not
  // touched and may be null.
  bool ok = size <= 0xFFFFFFFFu &&
            (size == 0 || (WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size));
  // CloseHandle stands first so that it runs even when ok is already false. The file was opened
  // without sharing, so the delete below needs it closed.
  ok = CloseHandle(file) && ok;
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

bool ReadFileBytes(const std::wstring& path, ByteVector& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= kMaxFileBytes) {
    try {
      bytes.resize(static_cast<size_t>(size.QuadPart));
      DWORD read = 0;
      // An empty file succeeds without a read. A file that shrank after it was measured gives a
      // short count and fails.
      ok = bytes.empty() ||
           (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  CloseHandle(file);
  // The swap gives the memory back, which clear() would not. When the file cannot be opened at
  // all, bytes keeps its old content.
  if (!ok) ByteVector().swap(bytes);
  return ok;
}

std::wstring ChooseBaseName(const std::wstring& documentPath, const std::vector<Source>& sources, bool hasPages,
                            int32_t firstPageSourceId) {
  if (!documentPath.empty()) return GetFileStem(documentPath);
  if (!hasPages) return std::wstring();
  const Source* source = FindSourceIn(sources, firstPageSourceId);
  return source ? source->displayName : std::wstring();
}

// The names are gathered before anything is deleted, so the listing never sees its own removals.
void DeleteFolderTree(const std::wstring& path) {
  std::vector<std::pair<std::wstring, DWORD>> children;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Following "." or ".." would send the deletion round in this folder or up into its parent.
      if (name != L"." && name != L"..") children.emplace_back(path + L"\\" + name, found.dwFileAttributes);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  for (const auto& [child, attributes] : children) {
    // A linked folder is removed as a directory entry by RemoveDirectoryW; recursing into it would
    // delete the files it points to.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
      DeleteFileW(child.c_str());
    else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
      RemoveDirectoryW(child.c_str());
    else
      DeleteFolderTree(child);
  }
  // Only an empty folder can be removed, so a child that could not be deleted keeps it in place.
  RemoveDirectoryW(path.c_str());
}
