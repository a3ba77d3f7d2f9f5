// The Office or WPS processes that a conversion started, held by handle so that a batch that
// hangs ends exactly those processes and never one that merely got a reused process id later.
// Any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

// A started process: its handle (terminate and query rights) and its creation time.
struct OfficeProcess {
  DWORD pid = 0;
  HANDLE handle = nullptr;
  uint64_t created = 0;  // FILETIME as one number
};

// The processes one batch started, shared by its conversion thread (which adds) and the thread
// that waits for it (which terminates on time-out). Closes the handles when it ends.
struct OfficeProcessSet {
  std::mutex mutex;
  std::vector<OfficeProcess> processes;
  OfficeProcessSet() = default;
  OfficeProcessSet(const OfficeProcessSet&) = delete;
  OfficeProcessSet& operator=(const OfficeProcessSet&) = delete;
  ~OfficeProcessSet();
};

// The current system time as one FILETIME number.
uint64_t FileTimeNow();

// Ids of the running processes whose image name equals either name (case ignored); a name may be
// null. From a Toolhelp snapshot; empty when no snapshot can be taken.
std::set<DWORD> FindProcessIds(const wchar_t* image1, const wchar_t* image2);

// Opens the process and keeps it when it was created within [since, until]; false (nothing kept)
// when it cannot be opened or was created outside that window (its id now names another process).
bool TakeStartedProcess(DWORD pid, uint64_t since, uint64_t until, OfficeProcess& out);

// Adds to `set` every process of `after` that is not in `before` and was created within
// [since, until]: the processes that appeared while the caller started an application.
// Returns how many were added.
int NoteStartedProcesses(const std::set<DWORD>& before, const std::set<DWORD>& after, uint64_t since,
                         uint64_t until, OfficeProcessSet& set);

// Terminates every process of the set with exit code 1, through the handles it holds.
void TerminateStartedProcesses(OfficeProcessSet& set);
