#include "output/TempFiles.h"

#include <cwctype>
#include <vector>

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

DWORD TempFileOwner(const std::wstring& name) {
  for (const wchar_t* kind : {L"export-", L"form-", L"crop-", L"nup-", L"drag-"}) {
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

namespace {

// Deletes a folder with everything in it; links inside are removed, never followed. The names
// are gathered before anything is deleted.
void DeleteTree(const std::wstring& path) {
  std::vector<std::pair<std::wstring, DWORD>> children;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") children.emplace_back(path + L"\\" + name, found.dwFileAttributes);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  for (const auto& [child, attributes] : children) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
      DeleteFileW(child.c_str());
    else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
      RemoveDirectoryW(child.c_str());
    else
      DeleteTree(child);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

void PurgeStaleTempFiles(const std::wstring& folder, const std::function<bool(DWORD)>& running) {
  if (folder.empty()) return;
  const DWORD self = GetCurrentProcessId();
  struct Entry {
    std::wstring path;
    DWORD attributes;
  };
  std::vector<Entry> stale;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    DWORD owner = TempFileOwner(found.cFileName);
    if (owner != 0 && owner != self) stale.push_back({folder + L"\\" + found.cFileName, found.dwFileAttributes});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  for (const Entry& entry : stale) {
    size_t slash = entry.path.find_last_of(L'\\');
    if (running(TempFileOwner(entry.path.substr(slash + 1)))) continue;
    if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
      DeleteFileW(entry.path.c_str());
    else if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
      RemoveDirectoryW(entry.path.c_str());  // a link is removed, never followed
    else
      DeleteTree(entry.path);
  }
}
