/*
 * Updates the program without a window: it waits for installed copies to end, writes the files,
 * then runs the install step. Each stage starts only when the one before succeeded, and the
 * returned code tells which one failed.
 */
#include "setup/QuietUpdate.h"

#include <windows.h>

#include <algorithm>

#include "setup/SetupGlobals.h"
#include "setup/SetupPaths.h"
#include "setup/SetupPayload.h"
#include "setup/SetupProcess.h"
#include "setup/SetupRules.h"

namespace {

const ULONGLONG kCopiesWaitMs = 15000;
const int kWriteTries = 10;
const DWORD kWriteRetryMs = 500;
const DWORD kInstallStepLimitMs = 60000;

// True when no copy runs any more, false when they still ran after the wait.
bool WaitForRunningCopies(ULONGLONG start) {
  for (;;) {
    // Listed afresh each round, so copies started meanwhile are noticed too.
    std::vector<HANDLE> copies = FindRunningInstalledCopies();
    if (copies.empty()) return true;
    ULONGLONG passed = GetTickCount64() - start;
    if (passed < kCopiesWaitMs) {
      // One call can wait for at most 64 handles: of 70 copies the first round waits for 64 and
      // the next finds the other 6.
      DWORD count = static_cast<DWORD>(std::min<size_t>(copies.size(), MAXIMUM_WAIT_OBJECTS));
      // Waits for all of them, but only for the time left: after 4000 ms that is 11000. The check
      // above keeps the unsigned subtraction from wrapping.
      WaitForMultipleObjects(count, copies.data(), TRUE, static_cast<DWORD>(kCopiesWaitMs - passed));
    }
    for (HANDLE h : copies) CloseHandle(h);
    // Uses the time taken before the wait, so after a wait that ran out the copies are looked up
    // once more before giving up.
    if (passed >= kCopiesWaitMs) return false;
  }
}

}  // namespace

int RunQuietUpdate() {
  ULONGLONG start = GetTickCount64();
  if (!WaitForRunningCopies(start)) return kSetupStillRunning;

  bool written = false;
  for (int i = 0; i < kWriteTries && !written; ++i) {
    std::wstring error;  // not shown in quiet mode
    written = ExtractPayload(error);
    // Ten failed tries add 5 seconds of sleep in all.
    if (!written) Sleep(kWriteRetryMs);
  }
  if (!written) return kSetupNotWritten;

  std::wstring line = InstallStepCommandLine(GetTargetExePath(), !gSetup.targetOverride.empty());
  DWORD code = RunHiddenWithTimeLimit(line, kInstallStepLimitMs);
  return code == 0 ? kSetupDone : kSetupInstallFailed;
}

void WriteInstallResult(int code) {
  std::wstring self = GetSetupProgramPath();
  if (self.empty()) return;
  std::wstring path = self.substr(0, self.rfind(L'\\')) + L"\\install-result.txt";
  // Share mode 0 keeps others from opening the file until it is closed, so a half-written result
  // is not read.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = InstallResultText(code);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}
