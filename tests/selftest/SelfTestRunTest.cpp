// The program's --selftest run under Wine: the fixtures are made here, the program runs them, and
// the report it writes is checked line by line.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <map>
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
  // The program writes the summary whatever its checks gave, and exits with 1 when it cannot
  // write the report: a report without one comes from a process that was ended from outside
  // during the step after its last line (Wine reports 0 for a process the system killed, for
  // instance when memory ran out).
  EXPECT_EQ(report.lines[report.lines.size() - 2], L"")
      << "no summary: the program ended with " << code << " and the report ends with "
      << ToUtf8(report.lines[report.lines.size() - 2]);
  std::vector<std::wstring> sections;
  std::wstring section;
  int failed = 0;
  std::vector<std::wstring> skipped;
  std::map<std::wstring, std::vector<std::wstring>> skippedIn;  // section -> skipped lines
  for (size_t i = 0; i + 2 < report.lines.size(); ++i) {
    const std::wstring& line = report.lines[i];
    if (line.rfind(L"\x2026\x2026", 0) == 0) {
      section = line.substr(2);
      sections.push_back(section);
      continue;
    }
    if (line.rfind(L"跳过  ", 0) == 0) {
      std::wstring name = line.substr(4);
      skipped.push_back(name.substr(0, name.rfind(L"\xFF08")));
      skippedIn[section].push_back(line);
      continue;
    }
    bool passed = line.rfind(L"通过  ", 0) == 0;
    // Other lines continue the detail of the check before them (a text with line breaks).
    if (!passed && line.rfind(L"失败  ", 0) != 0) continue;
    if (!passed) ++failed;
    EXPECT_TRUE(passed) << ToUtf8(section + L": " + line);
    EXPECT_EQ(line.find(L"跳过"), std::wstring::npos) << "a check that did not run, passed: " << ToUtf8(line);
  }
  EXPECT_EQ(sections, std::vector<std::wstring>(std::begin(kAllSections), std::end(kAllSections)));
  std::wstring expectedSummary = failed == 0 ? L"全部通过" : L"有 " + std::to_wstring(failed) + L" 项失败";
  if (!skipped.empty()) {
    expectedSummary = (failed == 0 ? L"没有失败" : L"有 " + std::to_wstring(failed) + L" 项失败") + std::wstring(L"，跳过 ") +
                      std::to_wstring(skipped.size()) + L" 项：";
    for (size_t i = 0; i < skipped.size(); ++i) expectedSummary += (i ? L"、" : L"") + skipped[i];
  }
  EXPECT_EQ(summaryLine, expectedSummary);
  EXPECT_EQ(code, failed == 0 ? 0 : 1);  // skipped checks are no failures
  EXPECT_EQ(failed, 0);
  // Under Wine there is no print-to-PDF printer and no offline text recognition: those checks
  // say they were skipped.
  const std::wstring print = L"8c. 打印（Microsoft Print to PDF）", ocr = L"9e. 认字（Windows 离线 OCR）";
  EXPECT_EQ(skippedIn[print],
            std::vector<std::wstring>{L"跳过  打印 3 页（打到文件里核对）（这台电脑没有 Microsoft Print to PDF）"});
  EXPECT_EQ(skippedIn[ocr], (std::vector<std::wstring>{L"跳过  认出页面上的字（这台电脑没有 Windows 离线文字识别）",
                                                       L"跳过  扫描页存成能搜索的 PDF（这台电脑没有 Windows 离线文字识别）"}));
  for (const auto& [where, lines] : skippedIn) EXPECT_TRUE(where == print || where == ocr) << ToUtf8(where);
}

TEST(SelfTestRun, RefusesARootFolderAndDeletesNothing) {
  std::wstring folder = MakeTestFolder(L"selftest-root");
  // "C:\" would be emptied below as C:\out; the run must refuse before touching it.
  wchar_t drive[4] = {folder[0], L':', L'\\', 0};
  std::wstring marker = std::wstring(drive) + L"out\\tessaro-selftest-marker.txt";
  CreateDirectoryW((std::wstring(drive) + L"out").c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(marker, "keep"));
  // "C:\." and "C:\out\.." name the root as well.
  for (const std::wstring& root : {std::wstring(drive), std::wstring(drive) + L".", std::wstring(drive) + L"out\\.."}) {
    EXPECT_EQ(RunProgram(L"--selftest " + root, 60000), 1) << ToUtf8(root);
    EXPECT_NE(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << ToUtf8(root);
  }
  DeleteFileW(marker.c_str());
  RemoveDirectoryW((std::wstring(drive) + L"out").c_str());
}

}  // namespace
