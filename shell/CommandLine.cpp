/*
 * Turns the process command line into one StartCommand. A mode switch counts only as the first
 * argument and returns at once, leaving the other fields at their defaults unless that mode fills
 * them. Otherwise an optional --script pair and then an optional --tab-of pair are taken off the
 * front, in that order, and what is left becomes the paths.
 */
#include "shell/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine) {
  std::vector<std::wstring> out;
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &n);
  if (!argv) return out;
  for (int i = 0; i < n; ++i) out.emplace_back(argv[i]);
  // CommandLineToArgvW hands back one block holding the pointers and the strings, so this single
  // call frees both, once the copies are made.
  LocalFree(argv);
  return out;
}

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::vector<std::wstring> SplitScript(const std::wstring& text) {
  std::vector<std::wstring> out;
  size_t start = 0;
  // With "a;" the last pass starts at the length itself and finds an empty piece; "a;;b" gives "a"
  // and "b".
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

unsigned long long ParseDecimalHandle(const std::wstring& text) {
  unsigned long long v = 0;
  for (wchar_t c : text) {
    // "12x" gives 12 and "x" gives 0, which reads as no window.
    if (c < L'0' || c > L'9') break;
    v = v * 10 + static_cast<unsigned>(c - L'0');
  }
  return v;
}

StartCommand ParseStartCommand(const std::vector<std::wstring>& args) {
  StartCommand cmd;
  if (!args.empty()) {
    const std::wstring& first = args[0];
    if (EqualsIgnoreCase(first, L"--updatetest")) {
      cmd.mode = StartMode::UpdateTest;
      return cmd;
    }
    if (first == L"--selftest" && args.size() >= 2) {
      cmd.mode = StartMode::SelfTest;
      cmd.selfTestFolder = args[1];
      return cmd;
    }
    if (first == L"--install") {
      cmd.mode = StartMode::Install;
      cmd.quiet = std::find(args.begin(), args.end(), L"--quiet") != args.end();
      cmd.dryRun = std::find(args.begin(), args.end(), L"--dry-run") != args.end();
      return cmd;
    }
    if (first == L"--uninstall") {
      cmd.mode = StartMode::Uninstall;
      return cmd;
    }
    if (first == L"--set-default") {
      cmd.mode = StartMode::SetDefault;
      return cmd;
    }
  }
  std::vector<std::wstring> rest = args;
  if (rest.size() >= 2 && rest[0] == L"--script") {
    cmd.script = SplitScript(rest[1]);
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  bool tabOfGiven = false;
  if (rest.size() >= 2 && rest[0] == L"--tab-of") {
    cmd.tabOf = ParseDecimalHandle(rest[1]);
    tabOfGiven = true;
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  cmd.paths = rest;
  // Tests the flag and not the handle, so "--tab-of 0" also keeps the paths from joining the
  // frontmost window.
  cmd.joinFrontmost = !tabOfGiven && !cmd.paths.empty() && cmd.script.empty();
  return cmd;
}
