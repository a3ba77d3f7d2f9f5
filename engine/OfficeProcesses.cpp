/*
 * Tells the processes that a conversion started from those already running, and ends them on
 * demand. Ids are listed before and after an application starts; a new id counts only if its
 * creation time also fits the start window. Accepted processes stay in a mutex-guarded set as open
 * handles, which termination uses and the set's destructor closes.
 */
#include "engine/OfficeProcesses.h"

#include <tlhelp32.h>

namespace {

// Widened before the shift, because shifting a 32-bit value by 32 is undefined; high 1 and low 5
// give 4294967301.
uint64_t ToNumber(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

OfficeProcessSet::~OfficeProcessSet() {
  for (OfficeProcess& p : processes)
    if (p.handle) CloseHandle(p.handle);
}

uint64_t FileTimeNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return ToNumber(now);
}

std::set<DWORD> FindProcessIds(const wchar_t* image1, const wchar_t* image2) {
  std::set<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if ((image1 && _wcsicmp(entry.szExeFile, image1) == 0) || (image2 && _wcsicmp(entry.szExeFile, image2) == 0))
      ids.insert(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

bool TakeStartedProcess(DWORD pid, uint64_t since, uint64_t until, OfficeProcess& out) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    CloseHandle(process);
    return false;
  }
  // The open handle keeps the id from being reused, so this time belongs to the process kept.
  uint64_t at = ToNumber(created);
  if (at < since || at > until) {
    CloseHandle(process);
    return false;
  }
  // From here the caller owns the handle.
  out.pid = pid;
  out.handle = process;
  out.created = at;
  return true;
}

int NoteStartedProcesses(const std::set<DWORD>& before, const std::set<DWORD>& after, uint64_t since,
                         uint64_t until, OfficeProcessSet& set) {
  int added = 0;
  for (DWORD pid : after) {
    if (before.count(pid)) continue;
    OfficeProcess process;
    if (!TakeStartedProcess(pid, since, until, process)) continue;
    std::lock_guard<std::mutex> lock(set.mutex);
    set.processes.push_back(process);
    ++added;
  }
  return added;
}

void TerminateStartedProcesses(OfficeProcessSet& set) {
  std::lock_guard<std::mutex> lock(set.mutex);
  // Entries stay in the set, so a later call also reaches processes added since.
  for (const OfficeProcess& p : set.processes)
    if (p.handle) TerminateProcess(p.handle, 1);
}
