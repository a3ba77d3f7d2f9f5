// A program for the runner's test. Prints each argument it got on a line of its own, in brackets,
// and exits with the number its first argument names. With the single argument "console", it
// starts itself as a console program (as the tested programs start helpers) and prints whether
// that child got a console window: "child-console-window=0" or "=1".
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int ReportChildConsole() {
  wchar_t self[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, self, MAX_PATH)) return 2;
  std::wstring line = L"\"" + std::wstring(self) + L"\" child";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 2;
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  TerminateProcess(process.hProcess, 2);  // nothing when it has ended
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("child-console-window=%lu\n", static_cast<unsigned long>(code));
  return code <= 1 ? 0 : 2;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return 2;
  if (count == 2 && std::wcscmp(arguments[1], L"child") == 0) return GetConsoleWindow() ? 1 : 0;
  if (count == 2 && std::wcscmp(arguments[1], L"console") == 0) return ReportChildConsole();
  for (int i = 1; i < count; ++i) {
    char text[1024];
    if (!WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, text, sizeof(text), nullptr, nullptr)) return 2;
    std::printf("[%s]\n", text);
  }
  std::fflush(stdout);
  return count > 1 ? static_cast<int>(std::wcstoul(arguments[1], nullptr, 0)) : 0;
}
