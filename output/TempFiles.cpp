#include "output/TempFiles.h"

#include <cwctype>
#include <vector>

#include "engine/FileHelpers.h"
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
      DeleteFolderTree(entry.path);
  }
}
