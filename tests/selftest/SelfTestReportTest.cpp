// The self-test's frame around its cases: the report file after every line, the summary and the
// exit code, an exception that ends the cases, and the folder the run may empty.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "output/TextUtf8.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestFolder.h"
#include "selftest/SelfTestReport.h"
#include "support/HostTools.h"
#include "support/TestPdfs.h"

namespace {

std::wstring gFolder;
std::string gSeenMidway;  // the report file as it was while the cases ran

void ResetReport() {
  gSelfTestReport.clear();
  gSelfTestReportPath.clear();
  gSelfTestFailures = 0;
  gSelfTestSkipped.clear();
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

void OneSkipped(const std::wstring& folder) {
  CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
  gSelfTestReportPath = folder + L"\\out\\selftest.txt";
  AddSelfTestResult(true, L"好的", L"");
  AddSelfTestSkipped(L"认出页面上的字", L"没有");
}

TEST(SelfTestFrame, ASkippedCheckIsNamedInTheSummaryAndIsNoFailure) {
  gFolder = MakeTestFolder(L"selftest-skip");
  ResetReport();
  gSelfTestCases = OneSkipped;
  EXPECT_EQ(RunSelfTest(gFolder), 0);
  EXPECT_EQ(ReadReport(), "\xEF\xBB\xBF" + ToUtf8(L"通过  好的\r\n跳过  认出页面上的字（没有）\r\n"
                                                  L"\r\n没有失败，跳过 1 项：认出页面上的字\r\n"));
}

TEST(SelfTestFrame, AllPassedEndsWithTheSummaryAndExitCodeZero) {
  gFolder = MakeTestFolder(L"selftest-pass");
  ResetReport();
  gSelfTestCases = NothingFails;
  EXPECT_EQ(RunSelfTest(gFolder + L"\\"), 0);
  EXPECT_EQ(ReadReport(), "\xEF\xBB\xBF" + ToUtf8(L"通过  好的\r\n\r\n全部通过\r\n"));
}

// A report file that cannot be written: a folder in its place, or a handle that holds it without
// sharing it until the run has ended. Every check passed, yet the run fails.
HANDLE gHeldReport = INVALID_HANDLE_VALUE;
bool gLineWritten = true;

void ReportInAFolder(const std::wstring& folder) {
  CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
  gSelfTestReportPath = folder + L"\\out\\selftest.txt";
  CreateDirectoryW(gSelfTestReportPath.c_str(), nullptr);
  AddSelfTestResult(true, L"好的", L"");
  gLineWritten = WriteSelfTestReport();
}

void ReportHeldOpen(const std::wstring& folder) {
  CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
  gSelfTestReportPath = folder + L"\\out\\selftest.txt";
  AddSelfTestResult(true, L"好的", L"");
  gHeldReport = CreateFileW(gSelfTestReportPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  AddSelfTestResult(true, L"还是好的", L"");
  gLineWritten = WriteSelfTestReport();
}

TEST(SelfTestFrame, AReportThatCannotBeWrittenFailsTheRun) {
  ResetReport();
  EXPECT_FALSE(WriteSelfTestReport());  // no report path yet
  for (void (*cases)(const std::wstring&) : {ReportInAFolder, ReportHeldOpen}) {
    gFolder = MakeTestFolder(L"selftest-unwritten");
    ResetReport();
    gLineWritten = true;
    gSelfTestCases = cases;
    const int code = RunSelfTest(gFolder);
    const bool held = gHeldReport != INVALID_HANDLE_VALUE;
    if (held) CloseHandle(gHeldReport);
    gHeldReport = INVALID_HANDLE_VALUE;
    EXPECT_EQ(gSelfTestFailures, 0);
    EXPECT_FALSE(gLineWritten);
    EXPECT_EQ(code, 1) << "a run whose report was not written passed";
    if (cases == ReportHeldOpen) {
      EXPECT_TRUE(held);
      // What reached the file before it was held stays: the first line only.
      EXPECT_EQ(ReadReport(), "\xEF\xBB\xBF" + ToUtf8(L"通过  好的\r\n"));
    }
  }
}

bool gCasesRan = false;
void NoteCasesRan(const std::wstring&) { gCasesRan = true; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A symbolic link made on the host (Wine shows it as a reparse point); false when not under Wine.
bool MakeHostLink(const std::wstring& target, const std::wstring& link) {
  std::string hostTarget = HostPathOf(target), hostLink = HostPathOf(link);
  if (hostTarget.empty() || hostLink.empty()) return false;
  std::string output;
  int code = -1;
  return RunHostCommand("ln -sfn '" + hostTarget + "' '" + hostLink + "'", output, code) && code == 0;
}

TEST(SelfTestFolder, ARootReachedThroughDotsOrALinkIsRefusedBeforeAnyCase) {
  std::wstring folder = MakeTestFolder(L"selftest-resolve");
  std::wstring drive = folder.substr(0, 3);  // "C:\"
  std::vector<std::wstring> roots = {drive + L".", drive + L".\\", drive + L"out\\..",
                                     folder + L"\\..\\..\\..\\..\\..\\..\\..\\.."};
  std::wstring link = folder + L"\\to-root";
  if (MakeHostLink(drive, link)) roots.push_back(link);
  for (const std::wstring& root : roots) {
    SCOPED_TRACE(ToUtf8(root));
    ResetReport();
    gCasesRan = false;
    gSelfTestCases = NoteCasesRan;
    EXPECT_EQ(RunSelfTest(root), 1);
    EXPECT_FALSE(gCasesRan);
  }
  // An ordinary folder, given with dots, runs.
  ResetReport();
  gCasesRan = false;
  gSelfTestCases = NoteCasesRan;
  EXPECT_EQ(RunSelfTest(folder + L"\\.\\sub\\.."), 0);
  EXPECT_TRUE(gCasesRan);
  EXPECT_EQ(ResolveSelfTestFolder(folder + L"\\.\\sub\\.."), ResolveSelfTestFolder(folder));
}

bool IsPlainFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY;
}

// Where a link cannot be removed as a link (Wine opens a link's target whatever it is asked), it
// stays and the emptying says so; the target is never touched either way.
TEST(SelfTestFolder, EmptyingTheOutputFolderNeverFollowsALink) {
  std::wstring folder = MakeTestFolder(L"selftest-links");
  std::wstring elsewhere = folder + L"\\elsewhere", inner = folder + L"\\inner-target";
  std::wstring keptFile = folder + L"\\kept.txt";
  for (const std::wstring& f : {elsewhere, inner, folder + L"\\run", folder + L"\\run2", folder + L"\\run2\\out"})
    CreateDirectoryW(f.c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(elsewhere + L"\\keep.txt", "keep"));
  ASSERT_TRUE(WriteTestFile(inner + L"\\keep.txt", "keep"));
  ASSERT_TRUE(WriteTestFile(keptFile, "keep"));
  std::wstring emptyTarget = folder + L"\\empty-target";
  CreateDirectoryW(emptyTarget.c_str(), nullptr);

  // "out" itself a link: the link goes and a new empty folder takes its place, or it stays.
  std::wstring out = folder + L"\\run\\out";
  if (!MakeHostLink(elsewhere, out)) GTEST_SKIP() << "links are made on the Wine host";
  ASSERT_NE(GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  bool emptied = EmptyFolderInPlace(out);
  EXPECT_TRUE(Exists(elsewhere + L"\\keep.txt"));
  EXPECT_EQ(emptied, IsPlainFolder(out));
  if (emptied) {
    EXPECT_FALSE(Exists(out + L"\\keep.txt"));
  }

  // A real "out" with files, a read-only file, a nested folder and links to a folder, an empty
  // folder and a file inside: everything but the links goes, and what they lead to stays.
  out = folder + L"\\run2\\out";
  CreateDirectoryW((out + L"\\nested").c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(out + L"\\a.pdf", "a"));
  ASSERT_TRUE(WriteTestFile(out + L"\\nested\\b.pdf", "b"));
  ASSERT_TRUE(WriteTestFile(out + L"\\locked.txt", "c"));
  SetFileAttributesW((out + L"\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(MakeHostLink(inner, out + L"\\nested\\link"));
  ASSERT_TRUE(MakeHostLink(emptyTarget, out + L"\\empty-link"));
  ASSERT_TRUE(MakeHostLink(keptFile, out + L"\\file-link.pdf"));
  emptied = EmptyFolderInPlace(out);
  EXPECT_TRUE(Exists(inner + L"\\keep.txt"));
  EXPECT_TRUE(Exists(emptyTarget));
  EXPECT_TRUE(Exists(keptFile));
  EXPECT_TRUE(IsPlainFolder(out));
  for (const wchar_t* gone : {L"\\a.pdf", L"\\nested\\b.pdf", L"\\locked.txt"})
    EXPECT_FALSE(Exists(out + gone)) << ToUtf8(gone);
  if (emptied) {
    EXPECT_FALSE(Exists(out + L"\\nested"));
  }

  // The whole run: it goes on only with an "out" of its own, and writes nothing through a link.
  ResetReport();
  gCasesRan = false;
  gSelfTestCases = NoteCasesRan;
  std::wstring linkedRun = folder + L"\\run3";
  CreateDirectoryW(linkedRun.c_str(), nullptr);
  ASSERT_TRUE(MakeHostLink(elsewhere, linkedRun + L"\\out"));
  int code = RunSelfTest(linkedRun);
  EXPECT_EQ(gCasesRan, IsPlainFolder(linkedRun + L"\\out"));
  EXPECT_EQ(code, gCasesRan ? 0 : 1);
  EXPECT_TRUE(Exists(elsewhere + L"\\keep.txt"));
  EXPECT_FALSE(Exists(elsewhere + L"\\selftest.txt"));
}

}  // namespace
