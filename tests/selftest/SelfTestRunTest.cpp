// The program's --selftest run under Wine: the fixtures are made here, the program runs them, and
// the report it writes is checked line by line.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <sstream>

#include "output/TextUtf8.h"
#include "support/ProgramRun.h"
#include "support/SelfTestFixtures.h"
#include "support/TestPdfs.h"

namespace {

const wchar_t* const kAllSections[] = {
    L"开始", L"1. 合并", L"2. 倒序", L"3. 图片合成", L"4. PDF 和图片", L"5. 压缩", L"6. 拆分", L"7. 导出图片",
    L"8. 覆盖原文件", L"8b. 目录按新页序写回", L"8d. 标记、水印、页码画进页面", L"8c. 打印（Microsoft Print to PDF）",
    L"8e. 填 PDF 表格", L"8f. 存过的文件再加标记、原文件被删", L"9. 有打开密码", L"9b. 设置密码、去掉密码",
    L"9c. 涂黑、裁剪", L"9e. 认字（Windows 离线 OCR）", L"9f. 拷贝按阅读顺序（分栏、表格）",
    L"9g. 涂黑页上的表格值不留下、裁剪后目录还在", L"9h. 多页合一、取图片、文稿信息、书签",
    L"9d. 大文件（30 份图片 PDF + 3000 页文字，合成一个）", L"10. 损坏",
};

// Runs the program with the arguments and waits at most waitMs; -1 when it did not end in time
// (it is then ended), -2 when it could not start.
int RunProgram(const std::wstring& args, DWORD waitMs) {
  ProgramRun run;
  if (!StartProgramRun(run, args)) return -2;
  return static_cast<int>(WaitForProgramExit(run, waitMs));
}

struct Report {
  std::vector<std::wstring> lines;  // without their CR LF
  bool bom = false;
  bool crlfOnly = false;
};

Report ReadReport(const std::wstring& path) {
  Report r;
  std::string bytes;
  if (!ReadTestFile(path, bytes)) return r;
  r.bom = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
  if (r.bom) bytes.erase(0, 3);
  r.crlfOnly = true;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) r.crlfOnly = false;
  std::wstring text = FromUtf8(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    r.lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return r;
}

TEST(SelfTestRun, LandedSectionsPassAndTheReportHasItsFormat) {
  std::wstring folder = MakeTestFolder(L"selftest");
  std::wstring error;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(WriteSelfTestFixtures(folder, error)) << ToUtf8(error);
  // A file left from an earlier run must be gone: the run empties its output folder first.
  CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(folder + L"\\out\\old.pdf", "old"));

  int code = RunProgram(L"--selftest \"" + folder + L"\"", 10 * 60 * 1000);
  ASSERT_GE(code, 0) << "the self-test did not end in time";
  EXPECT_EQ(GetFileAttributesW((folder + L"\\out\\old.pdf").c_str()), INVALID_FILE_ATTRIBUTES);

  Report report = ReadReport(folder + L"\\out\\selftest.txt");
  ASSERT_FALSE(report.lines.empty());
  EXPECT_TRUE(report.bom);
  EXPECT_TRUE(report.crlfOnly);

  // The summary closes the report: an empty line and one line of text.
  ASSERT_GE(report.lines.size(), 2u);
  std::wstring summaryLine = report.lines.back();
  EXPECT_EQ(report.lines[report.lines.size() - 2], L"");
  std::vector<std::wstring> sections;
  std::wstring section;
  int failed = 0;
  for (size_t i = 0; i + 2 < report.lines.size(); ++i) {
    const std::wstring& line = report.lines[i];
    if (line.rfind(L"\x2026\x2026", 0) == 0) {
      section = line.substr(2);
      sections.push_back(section);
      continue;
    }
    bool passed = line.rfind(L"通过  ", 0) == 0;
    // Other lines continue the detail of the check before them (a text with line breaks).
    if (!passed && line.rfind(L"失败  ", 0) != 0) continue;
    if (!passed) ++failed;
    EXPECT_TRUE(passed) << ToUtf8(section + L": " + line);
  }
  EXPECT_EQ(sections, std::vector<std::wstring>(std::begin(kAllSections), std::end(kAllSections)));
  EXPECT_EQ(summaryLine, failed == 0 ? L"全部通过" : L"有 " + std::to_wstring(failed) + L" 项失败");
  EXPECT_EQ(code, failed == 0 ? 0 : 1);
  EXPECT_EQ(failed, 0);
  // Under Wine there is no print-to-PDF printer: the printing section says it skipped.
  for (size_t i = 0; i + 1 < report.lines.size(); ++i) {
    if (report.lines[i] == L"\x2026\x2026" L"8c. 打印（Microsoft Print to PDF）") {
      EXPECT_EQ(report.lines[i + 1], L"通过  打印：这台电脑没有 Microsoft Print to PDF，跳过");
    }
  }
}

TEST(SelfTestRun, RefusesARootFolderAndDeletesNothing) {
  std::wstring folder = MakeTestFolder(L"selftest-root");
  // "C:\" would be emptied below as C:\out; the run must refuse before touching it.
  wchar_t drive[4] = {folder[0], L':', L'\\', 0};
  std::wstring marker = std::wstring(drive) + L"out\\tessaro-selftest-marker.txt";
  CreateDirectoryW((std::wstring(drive) + L"out").c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(marker, "keep"));
  EXPECT_EQ(RunProgram(L"--selftest " + std::wstring(drive), 60000), 1);
  EXPECT_NE(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(marker.c_str());
  RemoveDirectoryW((std::wstring(drive) + L"out").c_str());
}

}  // namespace
