/*
 * Rebuilds the path a save dialog would produce and measures it by the longer name of the
 * temporary file written beside the target.
 */
#include "commands/SavePathLimit.h"

#include <windows.h>

#include "output/OutputFiles.h"

const wchar_t kPathTooLongTitle[] = L"文件名太长";
const wchar_t kPathTooLongText[] =
    L"文件夹加上文件名超过了 Windows 允许的长度。请换一个短一点的文件名，或者存到路径短一些的文件夹里。";

// MAX_PATH is 260 and counts the terminating null. With process id 1234 the suffix ".1234.tmp"
// takes 9 characters, so a chosen path may have up to 250.
bool SavePathFits(const std::wstring& path) { return MakeTempPathFor(path).size() < MAX_PATH; }

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool EndsWith(const std::wstring& text, const std::wstring& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

std::wstring DialogTargetPath(const std::wstring& folder, const std::wstring& typed, const std::wstring& extension) {
  std::wstring path;
  bool drive = typed.size() >= 2 && typed[1] == L':';
  if (drive || (typed.size() >= 2 && IsSeparator(typed[0]) && IsSeparator(typed[1]))) {
    path = typed;  // "C:..." or "\\server\..."
  } else if (!typed.empty() && IsSeparator(typed[0])) {
    // With the folder "D:\docs" the name "\a" becomes "D:\a"; a folder without a drive letter adds
    // nothing.
    path = folder.substr(0, folder.size() >= 2 && folder[1] == L':' ? 2 : 0) + typed;
  } else {
    path = folder;
    if (!path.empty() && !IsSeparator(path.back())) path += L'\\';
    path += typed;
  }
  if (!extension.empty() && !EndsWith(path, L"." + extension)) path += L"." + extension;
  return path;
}
