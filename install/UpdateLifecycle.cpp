/*
 * Carries a downloaded update through the program's life: tidying at startup, checking in the
 * background, and starting the installer at exit. The steps share no objects but meet in the
 * update folder, where pending.txt names the installer and attempts.txt counts its starts. The
 * exit step raises the count before the installer runs, and the next startup compares versions to
 * tell whether it worked. The background thread checks about once an hour until the stop event is
 * set.
 */
#include <shlobj.h>

#include "install/InstallPaths.h"
#include "install/Update.h"
#include "install/UpdateLifecycle.h"
#include "install/UpdateFiles.h"
#include "install/UpdateRules.h"
#include "output/TextUtf8.h"
#include "shell/AppState.h"
#include "shell/CommandLineModes.h"

namespace {

bool FolderExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// [update] auto of the settings file; on when there is no roaming folder to read it from.
bool AutomaticUpdatesOn() {
  std::wstring roaming = GetKnownFolder(FOLDERID_RoamingAppData);
  if (roaming.empty()) return true;
  std::wstring settings = roaming + L"\\Tessaro\\settings.ini";
  // The default of 1 applies when the file or the key is missing, so only a stored value that
  // reads as 0 turns updates off.
  return GetPrivateProfileIntW(L"update", L"auto", 1, settings.c_str()) != 0;
}

}  // namespace

bool PrepareInstallHeld(const Ctx& ctx, std::wstring& setupPath, std::wstring& detail, HANDLE& held) {
  held = INVALID_HANDLE_VALUE;
  PendingInstall pending;
  if (ctx.updateFolder.empty() || !ReadPending(ctx, pending)) {
    detail = L"没有下好的安装包";
    return false;
  }
  // An equal version is refused too, so an installer left behind after its own success is not run
  // again.
  if (CompareVersions(FromUtf8(pending.version), ctx.currentVersion) <= 0) {
    detail = L"安装包版本不比现在新";
    return false;
  }
  std::string triedVersion;
  int tries = 0;
  // The count belongs to one version; a record for another version counts as 0. With 2 recorded, n
  // is 2, the start is allowed and 3 is written; the next exit finds 3 and refuses.
  int n = ReadAttempts(ctx, triedVersion, tries) && triedVersion == pending.version ? tries : 0;
  if (n > 2) {
    detail = L"这个版本已经试过 3 次";
    return false;
  }
  if (!VerifyAndHoldPendingInstaller(ctx, pending, held)) {
    // The failed check has already closed its own handle, which would otherwise block this
    // deletion.
    DeleteFileW(UpdateFilePath(ctx, L"pending.txt").c_str());
    DeleteFileW(UpdateFilePath(ctx, FromUtf8(pending.fileName)).c_str());
    detail = L"安装包校验不过";
    return false;
  }
  // Without the raised count a failing installer would be started at every exit.
  if (!WriteAttempts(ctx, pending.version, n + 1)) {
    CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    detail = L"记不下这是第几次安装";
    return false;
  }
  setupPath = UpdateFilePath(ctx, FromUtf8(pending.fileName));
  detail = L"第 " + std::to_wstring(n + 1) + L" 次";
  return true;
}

Ctx InitUpdateCtx() {
  Ctx ctx;
  std::wstring local = GetKnownFolder(FOLDERID_LocalAppData);
  ctx.updateFolder = local.empty() ? std::wstring() : local + L"\\Tessaro\\update";
  ctx.currentVersion = kProgramVersion;
  ctx.stopEvent = gUpdateStopEvent;
  return ctx;
}

int TidyUpdatesAtStartup(const Ctx& ctx, std::wstring& detail) {
  if (ctx.updateFolder.empty() || !FolderExists(ctx.updateFolder)) return kStartNothing;
  DeleteUpdateFiles(ctx, {}, L"*.part");
  DeleteUpdateFiles(ctx, {}, L"*.tmp");
  std::string triedVersion;
  int tries = 0;
  bool haveAttempts = ReadAttempts(ctx, triedVersion, tries);
  PendingInstall pending;
  bool havePending = ReadPending(ctx, pending);
  // Tested before the pending record, since after a successful install both can match and only
  // this branch reports an update. Having tried 1.4 and now running 1.4 or later counts as
  // updated.
  if (haveAttempts && CompareVersions(ctx.currentVersion, FromUtf8(triedVersion)) >= 0) {
    DeleteUpdateFiles(ctx, {}, L"*");
    detail = L"已更新到 " + ctx.currentVersion;
    return kStartUpdated;
  }
  if (havePending && CompareVersions(ctx.currentVersion, FromUtf8(pending.version)) >= 0) {
    DeleteUpdateFiles(ctx, {}, L"*");
    return kStartCleared;
  }
  // Keeping attempts.txt preserves the count, so the same version is still refused if it is
  // downloaded again. A pending installer of a different version is left alone and gets its own
  // tries.
  if (haveAttempts && tries >= 3 && (!havePending || pending.version == triedVersion)) {
    DeleteUpdateFiles(ctx, {L"attempts.txt", L"checked.txt"}, L"*");
    return kStartGaveUp;
  }
  return kStartNothing;
}

bool PrepareInstallOnExit(const Ctx& ctx, std::wstring& setupPath, std::wstring& detail) {
  HANDLE held = INVALID_HANDLE_VALUE;
  bool ok = PrepareInstallHeld(ctx, setupPath, detail, held);
  // Closing at once gives up the lock, so the result holds only for this moment;
  // StartInstallerAtExit uses the held form instead.
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  return ok;
}

void StartInstallerAtExit() {
  Ctx ctx = InitUpdateCtx();
  std::wstring setupPath, detail;
  HANDLE held = INVALID_HANDLE_VALUE;
  if (!PrepareInstallHeld(ctx, setupPath, detail, held)) return;
  std::wstring commandLine = L"\"" + setupPath + L"\" --quiet --update";
  // Inside a job, a child could be ended along with it, so breaking away is tried first. A job
  // that forbids this makes the call fail, and the second try starts the installer within the job.
  for (DWORD flags : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), static_cast<DWORD>(0)}) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so each try gets a fresh copy.
    std::wstring mutableLine = commandLine;
    if (CreateProcessW(setupPath.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                       ctx.updateFolder.c_str(), &si, &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      break;
    }
  }
  // Held until after the start, so the file cannot be swapped between its verification and its
  // launch.
  CloseHandle(held);
}

DWORD WINAPI UpdateThreadProc(LPVOID) {
  SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
  HANDLE stop = gUpdateStopEvent;
  // Only a full 90 seconds without the stop event leads on; a signal or a failed wait ends the
  // thread.
  if (!stop || WaitForSingleObject(stop, 90000) != WAIT_TIMEOUT) return 0;
  for (bool firstPass = true;; firstPass = false) {
    if (AutomaticUpdatesOn()) {
      if (HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\TessaroUpdateCheck")) {
        DWORD w = WaitForSingleObject(mutex, 0);
        // An abandoned mutex is owned just like a normally acquired one and must be released too.
        // If another process in the session holds it, this round is skipped without waiting.
        if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
          Ctx ctx = InitUpdateCtx();
          std::wstring detail;
          int result = CheckOnce(ctx, detail, firstPass);
          // A throttled or stopped round leaves last.txt with the result of the earlier check.
          if (result != kThrottled && result != kStopped && !ctx.updateFolder.empty()) {
            WriteFileAtomic(UpdateFilePath(ctx, L"last.txt"), ToUtf8(CheckResultName(result) + L"\n" + detail + L"\n"));
          }
          ReleaseMutex(mutex);
        }
        CloseHandle(mutex);
      }
    }
    // The setting is read again after each wait, so a change takes effect within about an hour
    // without a restart.
    if (WaitForSingleObject(stop, 3600000) != WAIT_TIMEOUT) return 0;
  }
}
