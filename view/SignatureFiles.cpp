/*
 * Stores signature pictures as PNG files in a folder under the application data folder, and moves
 * deleted ones to a "removed" subfolder, where they stay for a limited time. Marks refer to a
 * picture by its path, so DeleteSignature first moves the file and then rewrites that path
 * wherever the document's state holds it. The helpers that write or move a file return its final
 * path, or an empty string on failure.
 */
#include "view/SignatureFiles.h"

#include <shlobj.h>

#include <algorithm>

#include "engine/FileHelpers.h"
#include "shell/AppState.h"
#include "view/Document.h"
#include "view/WorkerResults.h"

namespace {

uint64_t FileTimeValue(const FILETIME& t) {
  // Widened to 64 bits before the shift, or the high half would be lost. The result counts steps
  // of 100 ns, so two times can be compared and subtracted.
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as failure, and the flush makes sure the data is on disk before the
  // caller gives the file its final name.
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  // Done after CloseHandle: the file was opened without sharing, so it could not be deleted while
  // the handle was open.
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring GetSignaturesDir() {
  std::wstring folder = GetAppDataFolder();
  // Without this check the path would become "\signatures" at the root of the current drive.
  if (folder.empty()) return folder;
  folder += L"\\signatures";
  // The result is not looked at, as the folder usually exists already; if it could not be made,
  // later file calls in it fail and report that.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

std::wstring SignatureFileName(uint64_t number) { return L"sig-" + std::to_wstring(number) + L".png"; }

std::vector<std::wstring> ListSavedSignatures(const std::wstring& folder) {
  std::vector<std::wstring> paths;
  if (folder.empty()) return paths;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*.png").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return paths;
  do {
    // The search covers this one folder level, so pictures in "removed" are not listed.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) paths.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Sorted as text, not by number: sig-10.png comes before sig-2.png.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::wstring WriteNewSignatureFile(const std::wstring& folder, const std::string& png, uint64_t number) {
  if (folder.empty() || png.empty()) return L"";
  // The picture is written whole under a name of this writer's own, then renamed to the first
  // free signature name; a rename never replaces a file, so of two writers racing for one name
  // the second moves on to the next, and a reader never meets half a picture.
  const std::wstring temp = folder + L"\\sig-" + std::to_wstring(number) + L"-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetCurrentThreadId()) +
                            L".tmp";
  if (!WriteWholeFile(temp, png)) return L"";
  // Starting at 5, this tries sig-5.png up to sig-1004.png.
  for (uint64_t n = number; n < number + 1000; ++n) {
    const std::wstring path = folder + L"\\" + SignatureFileName(n);
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return path;
    const DWORD error = GetLastError();
    // Only a taken name is worth another try; any other error ends the loop, and the temporary
    // file is deleted below.
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  DeleteFileW(temp.c_str());
  return L"";
}

void PurgeRemovedSignatures(const std::wstring& removedFolder, const FILETIME& now) {
  const uint64_t nowValue = FileTimeValue(now);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((removedFolder + L"\\*.png").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> old;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const uint64_t written = FileTimeValue(found.ftLastWriteTime);
    // The first test keeps the unsigned subtraction from wrapping: a file stamped later than now
    // would otherwise look immensely old and be deleted.
    if (written < nowValue && nowValue - written > kRemovedSignatureKeep100ns)
      old.push_back(removedFolder + L"\\" + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Deleted only after the search is closed, so the folder does not change while it is being
  // listed.
  for (const std::wstring& path : old) DeleteFileW(path.c_str());
}

std::wstring MoveSignatureToRemoved(const std::wstring& signaturesFolder, const std::wstring& path,
                                    const FILETIME& now) {
  if (signaturesFolder.empty() || path.empty()) return L"";
  const std::wstring removed = signaturesFolder + L"\\removed";
  CreateDirectoryW(removed.c_str(), nullptr);
  // Purged before the move, because the incoming file still carries its old write time until it is
  // stamped below.
  PurgeRemovedSignatures(removed, now);
  const std::wstring target = removed + L"\\" + FileNameOf(path);
  if (!MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return L"";
  HANDLE file = CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    // The write time becomes the time of removal, which PurgeRemovedSignatures measures from.
    // Otherwise a signature drawn long ago would go at the next purge. If the file cannot be
    // opened for this, the move still counts.
    SetFileTime(file, nullptr, nullptr, &now);
    CloseHandle(file);
  }
  return target;
}

void RenameSignatureRefs(std::vector<MarkupObject>& marks, const std::wstring& oldPath, const std::wstring& newPath) {
  for (MarkupObject& mark : marks)
    if (mark.imagePath == oldPath) mark.imagePath = newPath;
}

void DeleteSignature(const std::wstring& path) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::wstring moved = MoveSignatureToRemoved(GetSignaturesDir(), path, now);
  // If the move failed, the marks keep the old path.
  if (moved.empty()) return;
  RenameSignatureRefs(gDoc.marks, path, moved);
  RenameSignatureRefs(gSavedState.marks, path, moved);
  // Each snapshot has its own marks, so they are renamed too; otherwise an undo or redo would
  // bring back a path where the file no longer is.
  for (EditSnapshot& snapshot : gUndo) RenameSignatureRefs(snapshot.marks, path, moved);
  for (EditSnapshot& snapshot : gRedo) RenameSignatureRefs(snapshot.marks, path, moved);
  // What a save that has just ended wrote: the reopened file is matched against it.
  RenameSignatureRefs(gStateAtSave.marks, path, moved);
  gNeedsRepaint = true;
}
