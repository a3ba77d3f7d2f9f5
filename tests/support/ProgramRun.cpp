#include "support/ProgramRun.h"

namespace {

struct FoundWindow {
  DWORD pid;
  HWND window;
};

BOOL CALLBACK MatchMainWindow(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FoundWindow*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (owner == f->pid && wcscmp(cls, L"NimbrelTessaro") == 0 && IsWindowVisible(w)) {
    f->window = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\'));
}

HWND FindMainWindow(DWORD pid, DWORD waitMs) {
  FoundWindow found{pid, nullptr};
  for (DWORD waited = 0; waited < waitMs && !found.window; waited += 50) {
    Sleep(50);
    EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&found));
  }
  return found.window;
}
