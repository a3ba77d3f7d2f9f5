#include "output/ExportFiles.h"

#include <windows.h>

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
  if (size > 0xFFFFFFFFu) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = size == 0 || (WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size);
  CloseHandle(file);
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

bool WriteSourceFile(const Source& source, const std::wstring& target) {
  if (source.bytes) return WriteFileBytes(target, source.bytes->data(), source.bytes->size());
  if (source.path.empty()) return false;
  return CopyFileW(source.path.c_str(), target.c_str(), FALSE) != FALSE;
}
