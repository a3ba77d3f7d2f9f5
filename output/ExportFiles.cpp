#include "output/ExportFiles.h"

#include <windows.h>

bool WriteSourceFile(const Source& source, const std::wstring& target) {
  if (source.bytes) return WriteFileBytes(target, source.bytes->data(), source.bytes->size());
  if (source.path.empty()) return false;
  if (CopyFileW(source.path.c_str(), target.c_str(), FALSE)) return true;
  // Not every platform layer removes a copy that stopped half way.
  DeleteFileW(target.c_str());
  return false;
}
