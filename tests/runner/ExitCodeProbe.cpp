// A program for the runner's test: prints each argument it got on a line of its own, in
// brackets, and exits with the number its first argument names.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return 2;
  for (int i = 1; i < count; ++i) {
    char text[1024];
    if (!WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, text, sizeof(text), nullptr, nullptr)) return 2;
    std::printf("[%s]\n", text);
  }
  std::fflush(stdout);
  return count > 1 ? static_cast<int>(std::wcstoul(arguments[1], nullptr, 0)) : 0;
}
