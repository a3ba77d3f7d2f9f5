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

Ctx InitUpdateCtx();
// Clean-up of earlier downloads at start: 0 nothing, 1 updated, 2 cleared, 3 gave up.
int TidyUpdatesAtStartup(const Ctx& ctx, std::wstring& detail);
// One update check; result 0..12 (0 throttled ... 12 stopped).
int CheckOnce(const Ctx& ctx, std::wstring& detail, bool force);
// A verified setup program waits to be started at exit.
bool PrepareInstallOnExit(const Ctx& ctx, std::wstring& setupPath, std::wstring& detail);
// The update thread.
DWORD WINAPI UpdateThreadProc(LPVOID);
// Writes the bytes to path + ".tmp" and moves that over path.
bool WriteFileAtomic(const std::wstring& path, const std::string& bytes);
