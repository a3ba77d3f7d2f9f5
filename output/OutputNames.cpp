/*
 * Builds names for exported files and folders, and creates the folder of an export. MakeUniquePath
 * tries numbered candidates against a test for taken names, by default PathExists, and
 * CreateUniqueFolder makes a directory of the result. MakeNumberedPath pads its numbers through
 * FormatPositionNumber and PadNumber and does not look at the disk.
 */
#include "output/OutputNames.h"

#include <windows.h>

#include <algorithm>


const wchar_t kNoFreeNameMessage[] = L"这个名字的文件已经太多了，换一个名字或位置试试。";
const wchar_t kNoNewFolderMessage[] = L"在这个文件夹里建不了新文件夹，换一个位置试试。";

bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring MakeUniquePath(const std::wstring& directory, const std::wstring& stem,
                            const std::wstring& suffix, const NameTakenFn& taken) {
  // Number 1 stands for the bare name, so the candidates run Report.jpg, Report 2.jpg, Report
  // 3.jpg.
  for (int n = 1; n <= kMaxNameNumber; ++n) {
    std::wstring candidate = directory + L"\\" + stem;
    if (n >= 2) candidate += L" " + std::to_wstring(n);
    candidate += suffix;
    if (!taken(candidate)) return candidate;
  }
  return std::wstring();
}

std::wstring MakeUniquePath(const std::wstring& directory, const std::wstring& stem,
                            const std::wstring& suffix) {
  return MakeUniquePath(directory, stem, suffix, PathExists);
}

std::wstring PadNumber(size_t number, size_t last, size_t minimumWidth) {
  size_t width = std::max(minimumWidth, std::to_wstring(last).size());
  std::wstring digits = std::to_wstring(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  return digits;
}

std::wstring FormatPositionNumber(size_t position, size_t count) {
  return PadNumber(position, count, 2);
}

std::wstring MakeNumberedPath(const std::wstring& folder, const std::wstring& stem, size_t position,
                              size_t count, const std::wstring& extension) {
  return folder + L"\\" + stem + L"-" + FormatPositionNumber(position, count) + extension;
}

bool CreateUniqueFolder(const std::wstring& directory, const std::wstring& stem,
                        std::wstring& folder) {
  folder = MakeUniquePath(directory, stem, std::wstring());
  if (folder.empty()) return false;
  // Creation fails if something took the name after the check, so an existing folder is never
  // passed off as the new one. The output path stays set even then.
  return CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
}
