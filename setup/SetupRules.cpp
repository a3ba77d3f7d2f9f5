#include "setup/SetupRules.h"

#include <windows.h>
#include <shellapi.h>

namespace {

bool SameOption(const std::wstring& arg, const wchar_t* option) {
  return CompareStringOrdinal(arg.c_str(), static_cast<int>(arg.size()), option, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

SetupArgs ParseSetupArgs(const std::vector<std::wstring>& args) {
  SetupArgs a;
  bool gaveTarget = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (SameOption(args[i], L"--quiet")) {
      a.quiet = true;
    } else if (SameOption(args[i], L"--update")) {
      a.update = true;
    } else if (SameOption(args[i], L"--target") && i + 1 < args.size()) {
      a.target = args[++i];
      gaveTarget = true;
    } else {
      a.bad = true;
    }
  }
  while (!a.target.empty() && (a.target.back() == L'\\' || a.target.back() == L'/')) a.target.pop_back();
  // An empty folder or one made only of separators would leave no test folder and turn the run into a real
  // install into the user's program folder.
  if (gaveTarget && a.target.empty()) a.bad = true;
  // A quote cannot be part of a folder name; it comes from a quoted path that ended in a
  // backslash ("C:\Dir\" is split as C:\Dir"), and it would break the install step's command line.
  if (a.target.find(L'"') != std::wstring::npos) a.bad = true;
  return a;
}

std::vector<std::wstring> SplitCommandLine(const wchar_t* line) {
  std::vector<std::wstring> result;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  if (!argv) return result;
  for (int i = 0; i < count; ++i) result.emplace_back(argv[i]);
  LocalFree(argv);
  return result;
}

std::string InstallResultText(int code) { return std::to_string(code) + "\n"; }

bool IsQuotablePath(const std::wstring& path) { return !path.empty() && path.find(L'"') == std::wstring::npos; }

std::wstring InstallStepCommandLine(const std::wstring& exe, bool dryRun) {
  if (!IsQuotablePath(exe)) return std::wstring();
  return L"\"" + exe + L"\" --install --quiet" + (dryRun ? L" --dry-run" : L"");
}

std::wstring SetDefaultCommandLine(const std::wstring& exe) {
  if (!IsQuotablePath(exe)) return std::wstring();
  return L"\"" + exe + L"\" --set-default";
}
