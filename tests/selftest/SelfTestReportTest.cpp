// The self-test's frame around its cases: the report file after every line, the summary and the
// exit code, and an exception that ends the cases.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "output/TextUtf8.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestReport.h"
#include "support/TestPdfs.h"

namespace {

std::wstring gFolder;
std::string gSeenMidway;  // the report file as it was while the cases ran

void ResetReport() {
  gSelfTestReport.clear();
  gSelfTestReportPath.clear();
  gSelfTestFailures = 0;
}

std::string ReadReport() {
  std::string bytes;
  ReadTestFile(gFolder + L"\\out\\selftest.txt", bytes);
  return bytes;
}

void ThreeFailures(const std::wstring& folder) {
  CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
  gSelfTestReportPath = folder + L"\\out\\selftest.txt";
  AddSelfTestSection(L"开始");
  AddSelfTestResult(true, L"好的", L"30");
  gSeenMidway = ReadReport();
  for (int i = 0; i < 3; ++i) AddSelfTestResult(false, L"坏的", L"");
}

void Throws(const std::wstring& folder) {
  CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
  gSelfTestReportPath = folder + L"\\out\\selftest.txt";
  AddSelfTestSection(L"开始");
  throw std::runtime_error("bad thing");
}

void NothingFails(const std::wstring& folder) {
  CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
  gSelfTestReportPath = folder + L"\\out\\selftest.txt";
  AddSelfTestResult(true, L"好的", L"");
}

TEST(SelfTestFrame, FailuresAreCountedAndTheFileIsRewrittenAfterEveryLine) {
  gFolder = MakeTestFolder(L"selftest-frame");
  ResetReport();
  gSelfTestCases = ThreeFailures;
  EXPECT_EQ(RunSelfTest(gFolder), 1);
  EXPECT_EQ(gSeenMidway, "\xEF\xBB\xBF" + ToUtf8(L"……开始\r\n通过  好的（30）\r\n"));
  EXPECT_EQ(ReadReport(), "\xEF\xBB\xBF" + ToUtf8(L"……开始\r\n通过  好的（30）\r\n失败  坏的\r\n失败  坏的\r\n失败  坏的\r\n"
                                                  L"\r\n有 3 项失败\r\n"));
}

TEST(SelfTestFrame, AnExceptionEndsTheCasesAsAFailedCheck) {
  gFolder = MakeTestFolder(L"selftest-throw");
  ResetReport();
  gSelfTestCases = Throws;
  EXPECT_EQ(RunSelfTest(gFolder), 1);
  EXPECT_EQ(ReadReport(), "\xEF\xBB\xBF" + ToUtf8(L"……开始\r\n失败  异常（bad thing）\r\n\r\n有 1 项失败\r\n"));
}

TEST(SelfTestFrame, AllPassedEndsWithTheSummaryAndExitCodeZero) {
  gFolder = MakeTestFolder(L"selftest-pass");
  ResetReport();
  gSelfTestCases = NothingFails;
  EXPECT_EQ(RunSelfTest(gFolder + L"\\"), 0);
  EXPECT_EQ(ReadReport(), "\xEF\xBB\xBF" + ToUtf8(L"通过  好的\r\n\r\n全部通过\r\n"));
}

}  // namespace
