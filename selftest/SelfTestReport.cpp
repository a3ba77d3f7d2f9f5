#include "selftest/SelfTestReport.h"

#include <windows.h>
#include <objbase.h>

#include <exception>
#include <thread>

#include "output/TextUtf8.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestFolder.h"

std::wstring gSelfTestReport;
std::wstring gSelfTestReportPath;
int gSelfTestFailures = 0;
std::vector<std::wstring> gSelfTestSkipped;
void (*gSelfTestCases)(const std::wstring& folder) = RunSelfTestCases;

std::wstring SelfTestSectionLine(const std::wstring& title) { return L"\x2026\x2026" + title + L"\r\n"; }

namespace {

std::wstring CheckLine(const wchar_t* word, const std::wstring& name, const std::wstring& detail) {
  std::wstring line = word + name;
  if (!detail.empty()) line += L"\xFF08" + detail + L"\xFF09";
  return line + L"\r\n";
}

// True only when the whole report reached the file.
bool WriteReportFile(const std::wstring& path, DWORD share) {
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes = SelfTestReportBytes(gSelfTestReport);
  DWORD written = 0;
  bool whole = bytes.size() <= MAXDWORD &&
               WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
  return CloseHandle(file) && whole;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring SelfTestResultLine(bool passed, const std::wstring& name, const std::wstring& detail) {
  return CheckLine(passed ? L"通过  " : L"失败  ", name, detail);
}

std::wstring SelfTestSkippedLine(const std::wstring& name, const std::wstring& detail) {
  return CheckLine(L"跳过  ", name, detail);
}

std::wstring SelfTestSummary(int failures, const std::vector<std::wstring>& skipped) {
  std::wstring failed = L"有 " + std::to_wstring(failures) + L" 项失败";
  if (skipped.empty()) return L"\r\n" + (failures == 0 ? std::wstring(L"全部通过") : failed) + L"\r\n";
  std::wstring names;
  for (const std::wstring& name : skipped) names += (names.empty() ? L"" : L"、") + name;
  return L"\r\n" + (failures == 0 ? std::wstring(L"没有失败") : failed) + L"，跳过 " + std::to_wstring(skipped.size()) +
         L" 项：" + names + L"\r\n";
}

std::string SelfTestReportBytes(const std::wstring& text) { return "\xEF\xBB\xBF" + ToUtf8(text); }

bool WriteSelfTestReport() { return WriteReportFile(gSelfTestReportPath, FILE_SHARE_READ); }

void AddSelfTestSection(const std::wstring& title) {
  gSelfTestReport += SelfTestSectionLine(title);
  WriteSelfTestReport();
}

void AddSelfTestResult(bool passed, const std::wstring& name, const std::wstring& detail) {
  gSelfTestReport += SelfTestResultLine(passed, name, detail);
  if (!passed) ++gSelfTestFailures;
  WriteSelfTestReport();
}

void AddSelfTestSkipped(const std::wstring& name, const std::wstring& detail) {
  gSelfTestReport += SelfTestSkippedLine(name, detail);
  gSelfTestSkipped.push_back(name);
  WriteSelfTestReport();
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

int RunSelfTest(const std::wstring& folderGiven) {
  // The checks and the run see the folder where it really is ("C:\." is the drive's root, and a
  // link may lead anywhere).
  std::wstring folder = ResolveSelfTestFolder(folderGiven);
  std::wstring problem = SelfTestFolderProblem(folder);
  if (!problem.empty()) {
    // Nothing is deleted or written: the folder is not one the run may empty.
    AddSelfTestResult(false, L"开始", problem);
    return 1;
  }
  // The run starts from an empty "out" of the folder's own: what stays there, above all a link that
  // cannot be removed as a link, could lead the outputs elsewhere, so then nothing is written.
  std::wstring f = folder;
  while (!f.empty() && IsSeparator(f.back())) f.pop_back();
  if (!EmptyFolderInPlace(f + L"\\out")) {
    AddSelfTestResult(false, L"开始", L"自测文件夹里的 out 清不空（有删不掉的链接或文件），什么都没有写");
    return 1;
  }
  std::thread runner(SelfTestThreadMain, folder);
  runner.join();
  gSelfTestReport += SelfTestSummary(gSelfTestFailures, gSelfTestSkipped);
  // A run whose report could not be written whole has not shown that it passed.
  const bool written = WriteReportFile(f + L"\\out\\selftest.txt", 0);
  int code = gSelfTestFailures != 0 || !written ? 1 : 0;
  // A step still running past its time limit may hold the worker for good; stopping the worker
  // would then wait for it forever, so the process ends here with the report written.
  if (SelfTestStepAbandoned()) ExitProcess(static_cast<UINT>(code));
  return code;
}
