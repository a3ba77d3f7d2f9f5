/*
 * Swaps two files carried in the setup program's own resources into the target folder.
 * ExtractPayload loads both resources first, so a damaged package is noticed before any file is
 * written, and hands them to WritePayloadFiles. That function works in two passes, first the
 * temporary files, then the moves, and undoes its own moves when one fails. The user text travels
 * back up through the `error` reference.
 */
#include "setup/SetupPayload.h"

#include <shlobj.h>

#include "setup/SetupPaths.h"

namespace {

const wchar_t kDamaged[] = L"安装包损坏：里面找不到 Tessaro 的程序文件。";
const wchar_t kCannotCreate[] = L"没法写入安装目录：\n";
const wchar_t kWriteFailed[] = L"写入程序文件失败。如果 Tessaro 还开着，请关掉它再试。";

// Temporary, backup and final names share a folder, so each move is a rename; write-through makes
// the call return only once the move is on the disk.
const DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

enum class TempResult { Written, CannotCreate, WriteFailed };

// The bytes under `path`, flushed to the disk before the handle closes.
TempResult WriteFlushed(const std::wstring& path, const void* data, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TempResult::CannotCreate;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  size_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    // WriteFile counts in a DWORD, so large data goes in pieces of at most 1 GiB: 2.5 GiB becomes
    // 1 + 1 + 0.5. A size of 0 skips the loop and leaves an empty file.
    DWORD chunk = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
    DWORD written = 0;
    ok = WriteFile(file, bytes + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  ok = ok && FlushFileBuffers(file);
  CloseHandle(file);
  return ok ? TempResult::Written : TempResult::WriteFailed;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

bool WritePayloadFiles(const std::vector<PayloadFile>& files, const std::wstring& folder, std::wstring& error) {
  auto temp = [&](size_t i) { return files[i].destination + L".new"; };
  auto backup = [&](size_t i) { return files[i].destination + L".old"; };
  auto removeTemps = [&] {
    // Runs over all the names, written or not; deleting a missing file just fails and is ignored.
    for (size_t i = 0; i < files.size(); ++i) DeleteFileW(temp(i).c_str());
  };
  if (folder.empty()) {
    error = kCannotCreate + folder;
    return false;
  }

  // 1. Every file complete under its temporary name.
  for (size_t i = 0; i < files.size(); ++i) {
    TempResult r = WriteFlushed(temp(i), files[i].data, files[i].size);
    if (r != TempResult::Written) {
      removeTemps();
      error = r == TempResult::CannotCreate ? kCannotCreate + folder : std::wstring(kWriteFailed);
      return false;
    }
  }

  // 2. Moved into place in order. Every file but the last keeps its previous version aside
  // until the last move has worked; the last needs none, as nothing can fail after it.
  std::vector<bool> keptOld(files.size(), false);
  std::vector<bool> moved(files.size(), false);
  bool ok = true;
  for (size_t i = 0; ok && i < files.size(); ++i) {
    bool last = i + 1 == files.size();
    if (!last && Exists(files[i].destination)) {
      ok = MoveFileExW(files[i].destination.c_str(), backup(i).c_str(), kMoveFlags);
      keptOld[i] = ok;
    }
    if (ok) ok = moved[i] = MoveFileExW(temp(i).c_str(), files[i].destination.c_str(), kMoveFlags);
    // The backup worked but the second move did not, so moved[i] is false and the undo loop below
    // will skip this file; its previous version has to go back here.
    if (!ok && keptOld[i]) MoveFileExW(backup(i).c_str(), files[i].destination.c_str(), kMoveFlags);
  }
  if (!ok) {
    // Put back what was replaced, newest first; a file that was new to the folder goes again.
    for (size_t i = files.size(); i-- > 0;) {
      if (!moved[i]) continue;
      if (keptOld[i])
        MoveFileExW(backup(i).c_str(), files[i].destination.c_str(), kMoveFlags);
      else
        DeleteFileW(files[i].destination.c_str());
    }
    removeTemps();
    error = kWriteFailed;
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (keptOld[i]) DeleteFileW(backup(i).c_str());
  return true;
}

bool LoadPayloadResource(const wchar_t* name, PayloadFile& out, std::wstring& error) {
  HRSRC found = FindResourceW(nullptr, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  // The pointer leads into the loaded module itself: nothing is copied, nothing needs freeing, and
  // it stays valid while the setup program runs.
  const void* data = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(nullptr, found) : 0;
  if (!data || size == 0) {
    error = kDamaged;
    return false;
  }
  out.data = data;
  out.size = size;
  return true;
}

bool ExtractPayload(std::wstring& error) {
  std::wstring folder = GetTargetDir();
  if (!folder.empty()) SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);  // a later step reports failure
  PayloadFile dll, exe;
  if (!LoadPayloadResource(L"PDFIUM", dll, error) || !LoadPayloadResource(L"TSEXE", exe, error)) return false;
  // With an empty folder this path is meaningless, but WritePayloadFiles rejects the empty folder
  // before it uses a destination.
  dll.destination = folder + L"\\pdfium.dll";
  exe.destination = GetTargetExePath();
  return WritePayloadFiles({dll, exe}, folder, error);
}
