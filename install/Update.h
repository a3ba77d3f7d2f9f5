// The update service as start-up, shutdown and the update-test harness use it.
#pragma once

#include <windows.h>

#include <string>

// The update context.
struct Ctx {
  std::wstring updateFolder;
  std::wstring currentVersion = L"0.1.0";
  std::wstring baseUrl;  // empty for the real service, a local address in the update test
  HANDLE stopEvent = nullptr;
};

// The outcome of one update check; CheckResultName gives the names written to result files.
enum Result : int {
  kThrottled = 0,
  kNetError = 1,
  kNotFound = 2,
  kBadManifest = 3,
  kBadSignature = 4,
  kBadUrl = 5,
  kNotNewer = 6,
  kGaveUp = 7,
  kAlreadyHave = 8,
  kBadSize = 9,
  kBadHash = 10,
  kDownloaded = 11,
  kStopped = 12,
};

// What the start-up tidy concluded.
enum StartupResult : int { kStartNothing = 0, kStartUpdated = 1, kStartCleared = 2, kStartGaveUp = 3 };

// The program's own version.
inline constexpr wchar_t kProgramVersion[] = L"0.1.0";

// The production context: the per-user update folder (empty when the shell gives no local
// application data folder, which every step then treats as "no update folder").
Ctx InitUpdateCtx();
// Clean-up of earlier downloads at start: 0 nothing, 1 updated, 2 cleared, 3 gave up.
int TidyUpdatesAtStartup(const Ctx& ctx, std::wstring& detail);
// One update check; a Result.
int CheckOnce(const Ctx& ctx, std::wstring& detail, bool force);
// A verified setup program waits to be started at exit; its attempt is counted.
bool PrepareInstallOnExit(const Ctx& ctx, std::wstring& setupPath, std::wstring& detail);
// The exit step of the installed program: when PrepareInstallOnExit agrees, starts the setup
// program with " --quiet --update" while the verified file is still held open against writing.
void StartInstallerAtExit();
// The update thread: first check after 90 s, then hourly, until gUpdateStopEvent is set.
DWORD WINAPI UpdateThreadProc(LPVOID);
// Writes the bytes to path + ".tmp" and moves that over path; the ".tmp" is deleted on failure.
bool WriteFileAtomic(const std::wstring& path, const std::string& bytes);
