/*
 * Starts child processes and waits for them, and looks for running copies of the installed
 * program. The waits that keep a window responsive share DispatchQueuedMessages, which empties the
 * queue without blocking; RunHiddenWithTimeLimit dispatches nothing while it waits. Both starters
 * report failure as 0xFFFFFFFF, so a child that exits with that very code looks the same.
 */
#include "setup/SetupProcess.h"

#include <tlhelp32.h>

#include "setup/SetupPaths.h"

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

void DispatchQueuedMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

DWORD RunProcessAndWait(const std::wstring& commandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring line = commandLine;  // the call may write into its command line
  if (line.empty() || !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0xFFFFFFFF;
  CloseHandle(pi.hThread);
  // WAIT_OBJECT_0 + 1 means that messages are waiting; the end of the process gives WAIT_OBJECT_0
  // and leaves the loop. The queue must be emptied each round, since this wait wakes only for
  // newly arrived input.
  while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
    DispatchQueuedMessages();
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) code = 0xFFFFFFFF;
  CloseHandle(pi.hProcess);
  return code;
}

DWORD RunHiddenWithTimeLimit(const std::wstring& commandLine, DWORD limitMs) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  std::wstring line = commandLine;
  if (line.empty() ||
      !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return 0xFFFFFFFF;
  CloseHandle(pi.hThread);
  // A timeout leaves this value in place, because the exit code is read only after the process has
  // ended.
  DWORD code = 0xFFFFFFFF;
  if (WaitForSingleObject(pi.hProcess, limitMs) == WAIT_OBJECT_0 && !GetExitCodeProcess(pi.hProcess, &code))
    code = 0xFFFFFFFF;
  CloseHandle(pi.hProcess);
  return code;
}

void PumpMessagesFor(DWORD ms) {
  ULONGLONG deadline = GetTickCount64() + ms;
  for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
    // Worked out anew after each wake: with 300 ms asked for and a message at 100 ms, the next
    // wait is 200 ms.
    DWORD left = static_cast<DWORD>(deadline - now);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 1 ? 1 : left, QS_ALLINPUT);
    DispatchQueuedMessages();
  }
}

std::vector<HANDLE> FindRunningInstalledCopies() {
  std::vector<HANDLE> found;
  std::wstring target = GetTargetExePath();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) continue;
    // The file name is a cheap first filter; the full path decides below, so a copy started from
    // another folder does not count.
    if (CompareStringOrdinal(entry.szExeFile, -1, L"Tessaro.exe", -1, TRUE) != CSTR_EQUAL) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[1040];
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator.
    DWORD size = 1040;
    if (QueryFullProcessImageNameW(process, 0, image, &size) && SamePath(std::wstring(image, size), target))
      found.push_back(process);
    else
      CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}
