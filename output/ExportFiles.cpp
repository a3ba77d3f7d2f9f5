#include "output/ExportFiles.h"

#include <windows.h>

bool WriteSourceFile(const Source& source, const std::wstring& target) {
  if (source.bytes) return WriteFileBytes(target, source.bytes->data(), source.bytes->size());
  if (source.path.empty()) return false;
  return CopyFileW(source.path.c_str(), target.c_str(), FALSE) != FALSE;
}
