// Starts a program, waits for it and writes its exit code into a file before this process ends.
//
// Wine's server gives a process whose last thread has ended only a moment to leave before it
// ends the process's Unix side with SIGKILL; on a busy machine a test program that passed can
// then end with the Unix status 137. The server keeps the Windows exit code all the same, and
// this relay hands it to scripts/wine-run.sh through the file, which is complete before the relay
// itself starts to end.
//
//   exit_relay.exe CODE_FILE PROGRAM [ARGUMENTS...]
//
// PROGRAM and its arguments are passed on exactly as they stand in this process's command line.
// The relay's own path and CODE_FILE must not hold quotes.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Reads the argument at `p` (quoted or not) and moves `p` to the start of the next one.
std::wstring TakeArgument(const wchar_t*& p) {
  while (*p == L' ' || *p == L'\t') ++p;
  std::wstring argument;
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) argument += *p;
    if (*p == L'"') ++p;
  } else {
    for (; *p && *p != L' ' && *p != L'\t'; ++p) argument += *p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return argument;
}

HANDLE InheritableCopy(DWORD which) {
  HANDLE own = GetStdHandle(which), copy = nullptr;
  if (!own || own == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

bool WriteCode(const std::wstring& path, DWORD code) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char text[16];
  const int n = std::snprintf(text, sizeof(text), "%lu\n", static_cast<unsigned long>(code));
  DWORD written = 0;
  const bool ok = WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr) && written == static_cast<DWORD>(n);
  return CloseHandle(file) && ok;
}

}  // namespace

int main() {
  const wchar_t* rest = GetCommandLineW();
  TakeArgument(rest);  // the relay itself
  const std::wstring codeFile = TakeArgument(rest);
  if (codeFile.empty() || !*rest) {
    std::fputs("usage: exit_relay CODE_FILE PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  std::wstring commandLine = rest;

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritableCopy(STD_INPUT_HANDLE);
  startup.hStdOutput = InheritableCopy(STD_OUTPUT_HANDLE);
  startup.hStdError = InheritableCopy(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // The program shares the relay's console, as it would have been given had Wine started it
  // directly; without one, each console program it starts would get a console window of its own.
  // Wine now and then fails a start with an internal error while many programs start at once; the
  // same start is tried again a few times before the test is failed for it.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 4 && !started; ++attempt) {
    if (attempt > 0) Sleep(100u << attempt);
    started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &process);
    error = started ? 0 : GetLastError();
    if (!started && error != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) {
    std::fprintf(stderr, "exit_relay: could not start the program (error %lu)\n", error);
    return 2;
  }
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h) CloseHandle(h);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process.hProcess, &code)) code = 1;
  CloseHandle(process.hProcess);
  if (!WriteCode(codeFile, code)) {
    std::fputs("exit_relay: could not write the exit code\n", stderr);
    return 2;
  }
  return static_cast<int>(code);
}
