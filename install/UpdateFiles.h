// The small state files of the update folder and the installer they record.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/Update.h"

// The record of "pending.txt": a downloaded and verified installer.
struct PendingInstall {
  std::string version;
  std::string fileName;
  std::string sha256;
  uint64_t size = 0;
};

// update folder + "\" + name
std::wstring UpdateFilePath(const Ctx& ctx, const std::wstring& name);
// A whole file of at most 64 KiB (an empty file reads as empty).
bool ReadSmallFile(const std::wstring& path, std::string& bytes);
// Lines cut at LF, one trailing CR removed from each; a final LF adds no empty line.
std::vector<std::string> SplitLines(const std::string& bytes);
// "pending.txt": version, file name, size, sha256 (each checked).
bool ReadPending(const Ctx& ctx, PendingInstall& pending);
// "attempts.txt": a well-formed version and a count (capped at 1000). A version that breaks
// the version rule counts as no attempts file at all.
bool ReadAttempts(const Ctx& ctx, std::string& version, int& count);
// Replaces "attempts.txt"; false when it was not written.
bool WriteAttempts(const Ctx& ctx, const std::string& version, int count);
// The installer named by the record has the recorded size and SHA-256.
bool VerifyPendingInstaller(const Ctx& ctx, const PendingInstall& pending);
// The same, keeping the installer open with reading shared and writing and deleting denied;
// on success held is that handle (the caller closes it), else INVALID_HANDLE_VALUE.
bool VerifyAndHoldPendingInstaller(const Ctx& ctx, const PendingInstall& pending, HANDLE& held);
// Deletes the files of the update folder matching the pattern, except those named in keep
// (names compared without regard to case); folders and errors are passed over.
void DeleteUpdateFiles(const Ctx& ctx, const std::vector<std::wstring>& keep, const std::wstring& pattern);
