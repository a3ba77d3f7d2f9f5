// Placeholders until the update service lands: no check reaches the network (network error),
// nothing is staged, and nothing is written.
#include "install/Update.h"

Ctx InitUpdateCtx() { return Ctx{}; }
int TidyUpdatesAtStartup(const Ctx&, std::wstring& detail) {
  detail.clear();
  return 0;
}
int CheckOnce(const Ctx&, std::wstring& detail, bool) {
  detail.clear();
  return 1;
}
bool PrepareInstallOnExit(const Ctx&, std::wstring& setupPath, std::wstring& detail) {
  setupPath.clear();
  detail.clear();
  return false;
}
DWORD WINAPI UpdateThreadProc(LPVOID) { return 0; }
bool WriteFileAtomic(const std::wstring&, const std::string&) { return false; }
