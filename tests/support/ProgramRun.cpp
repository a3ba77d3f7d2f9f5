#include "support/ProgramRun.h"

#include <wincodec.h>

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

bool StartProgram(const std::wstring& arguments, PROCESS_INFORMATION* pi) {
  const std::wstring exe = ProgramFolder() + L"\\Tessaro.exe";
  std::wstring line = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW si{sizeof(si)};
  *pi = PROCESS_INFORMATION{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi)) return false;
  CloseHandle(pi->hThread);
  pi->hThread = nullptr;
  return true;
}

void SendMouse(DWORD flags, DWORD pauseMs) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
  Sleep(pauseMs);
}

void SendKey(WORD vk, bool up, DWORD pauseMs) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof(INPUT));
  Sleep(pauseMs);
}

bool WaitForFile(const std::wstring& path, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      Sleep(300);  // let the writer finish
      return true;
    }
    Sleep(50);
  }
  return false;
}

HWND FindMainWindow(DWORD pid, DWORD waitMs) {
  FoundWindow found{pid, nullptr};
  for (DWORD waited = 0; waited < waitMs && !found.window; waited += 50) {
    Sleep(50);
    EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&found));
  }
  return found.window;
}

void PressKeyChord(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    inputs.push_back(in);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = *--it;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

namespace {

struct FoundDialog {
  DWORD pid;
  HWND except;
  const std::wstring* title;
  HWND dialog;
};

BOOL CALLBACK MatchDialog(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FoundDialog*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (owner != f->pid || w == f->except || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  if (!f->title->empty()) {
    wchar_t text[256] = {};
    GetWindowTextW(w, text, 256);
    if (*f->title != text) return TRUE;
  }
  f->dialog = w;
  return FALSE;
}

BOOL CALLBACK CollectStatic(HWND w, LPARAM p) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (_wcsicmp(cls, L"Static") == 0) {
    wchar_t text[1024] = {};
    GetWindowTextW(w, text, 1024);
    auto* out = reinterpret_cast<std::wstring*>(p);
    if (text[0]) *out += (out->empty() ? L"" : L"\n") + std::wstring(text);
  }
  return TRUE;
}

}  // namespace

HWND FindProcessDialog(DWORD pid, HWND except, DWORD waitMs, const std::wstring& title) {
  FoundDialog found{pid, except, &title, nullptr};
  for (DWORD waited = 0; waited <= waitMs && !found.dialog; waited += 50) {
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&found));
    if (!found.dialog) Sleep(50);
  }
  return found.dialog;
}

std::wstring DialogStaticText(HWND dialog) {
  std::wstring text;
  EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&text));
  return text;
}
