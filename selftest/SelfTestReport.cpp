#include "selftest/SelfTestReport.h"

#include <windows.h>
#include <objbase.h>

#include <exception>
#include <thread>

#include "output/TextUtf8.h"
#include "selftest/SelfTest.h"

std::wstring gSelfTestReport;
std::wstring gSelfTestReportPath;
int gSelfTestFailures = 0;
void (*gSelfTestCases)(const std::wstring& folder) = RunSelfTestCases;

std::wstring SelfTestSectionLine(const std::wstring& title) { return L"\x2026\x2026" + title + L"\r\n"; }

std::wstring SelfTestResultLine(bool passed, const std::wstring& name, const std::wstring& detail) {
  std::wstring line = passed ? L"通过  " : L"失败  ";
  line += name;
  if (!detail.empty()) line += L"\xFF08" + detail + L"\xFF09";
  return line + L"\r\n";
}

std::wstring SelfTestSummary(int failures) {
  if (failures == 0) return L"\r\n全部通过\r\n";
  return L"\r\n有 " + std::to_wstring(failures) + L" 项失败\r\n";
}

std::string SelfTestReportBytes(const std::wstring& text) { return "\xEF\xBB\xBF" + ToUtf8(text); }

namespace {

void WriteReportFile(const std::wstring& path, DWORD share) {
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string bytes = SelfTestReportBytes(gSelfTestReport);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

void WriteSelfTestReport() { WriteReportFile(gSelfTestReportPath, FILE_SHARE_READ); }

void AddSelfTestSection(const std::wstring& title) {
  gSelfTestReport += SelfTestSectionLine(title);
  WriteSelfTestReport();
}

void AddSelfTestResult(bool passed, const std::wstring& name, const std::wstring& detail) {
  gSelfTestReport += SelfTestResultLine(passed, name, detail);
  if (!passed) ++gSelfTestFailures;
  WriteSelfTestReport();
}

std::wstring SelfTestFolderProblem(const std::wstring& folder) {
  std::wstring f = folder;
  while (!f.empty() && (IsSeparator(f.back()) || f.back() == L' ')) f.pop_back();
  if (f.empty()) return L"没有给出自测的文件夹";
  // A drive ("C:"), or a share ("\\server\share", "\\?\C:") with nothing below it.
  if (f.size() == 2 && f[1] == L':') return L"自测的文件夹不能是磁盘的根目录";
  if (f.size() > 2 && IsSeparator(f[0]) && IsSeparator(f[1])) {
    std::wstring rest = f.substr(2);
    size_t first = rest.find_first_of(L"\\/");
    bool longDrive = rest.rfind(L"?\\", 0) == 0 || rest.rfind(L".\\", 0) == 0;
    if (longDrive) {
      std::wstring tail = rest.substr(2);
      if (tail.find_first_of(L"\\/") == std::wstring::npos) return L"自测的文件夹不能是磁盘的根目录";
    } else if (first == std::wstring::npos || rest.find_first_of(L"\\/", first + 1) == std::wstring::npos) {
      return L"自测的文件夹不能是共享文件夹的根目录";
    }
  }
  return {};
}

void SelfTestThreadMain(const std::wstring& folder) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    gSelfTestCases(folder);
  } catch (const std::exception& e) {
    std::wstring text;
    for (const char* p = e.what(); *p; ++p) text += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    AddSelfTestResult(false, L"异常", text);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

int RunSelfTest(const std::wstring& folder) {
  std::wstring problem = SelfTestFolderProblem(folder);
  if (!problem.empty()) {
    // Nothing is deleted or written: the folder is not one the run may empty.
    AddSelfTestResult(false, L"开始", problem);
    return 1;
  }
  std::thread runner(SelfTestThreadMain, folder);
  runner.join();
  gSelfTestReport += SelfTestSummary(gSelfTestFailures);
  std::wstring f = folder;
  while (!f.empty() && IsSeparator(f.back())) f.pop_back();
  WriteReportFile(f + L"\\out\\selftest.txt", 0);
  int code = gSelfTestFailures != 0 ? 1 : 0;
  // A step still running past its time limit may hold the worker for good; stopping the worker
  // would then wait for it forever, so the process ends here with the report written.
  if (SelfTestStepAbandoned()) ExitProcess(static_cast<UINT>(code));
  return code;
}
