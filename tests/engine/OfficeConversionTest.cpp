// Opening Office files: the kind table, the decision whether to quit the application, and the
// conversion batch driven through a fake converter (results in request order, failures and their
// folders, the two-minute time-out and the window's close ending exactly the processes the batch
// started). Without Office or WPS (as under Wine) the real converter says what is needed and
// leaves no folder or process behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "WorkerHarness.h"
#include "engine/FileHelpers.h"
#include "engine/OfficeAutomation.h"
#include "engine/OfficeConversion.h"
#include "engine/OfficeProcesses.h"
#include "output/OutputFiles.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

// The expected kinds are 1 for Word, 2 for Excel, 3 for PowerPoint and 0 for anything else. What
// counts is the text after the last dot of the last path component, so "b.docx.pdf" gives 0, and
// so does "C:/my.xlsx/notes", where the dot belongs to a folder. The folder cases use both kinds
// of slash.
TEST(OfficeKinds, ByLowerCaseExtensionOfTheFileName) {
  struct Case {
    const wchar_t* path;
    int kind;
  } cases[] = {
      {L"C:\\a\\b.doc", 1},    {L"C:\\a\\b.docx", 1},  {L"b.docm", 1},  {L"b.rtf", 1},   {L"b.odt", 1},
      {L"b.wps", 1},           {L"b.dotx", 1},         {L"C:\\B.DOCX", 1},
      {L"b.xls", 2},           {L"b.xlsx", 2},         {L"b.xlsm", 2},  {L"b.csv", 2},   {L"b.ods", 2},
      {L"b.et", 2},            {L"C:\\v1.2\\report.final.xlsx", 2},
      {L"b.ppt", 3},           {L"b.pptx", 3},         {L"b.pptm", 3},  {L"b.odp", 3},   {L"b.dps", 3},
      {L"b.ppsx", 3},          {L"b.PpTx", 3},
      {L"b.pdf", 0},           {L"b.dot", 0},          {L"b.txt", 0},   {L"b.", 0},      {L"b", 0},
      {L"C:\\my.docx\\notes", 0},                      {L"C:/my.xlsx/notes", 0},       {L"b.docx.pdf", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetOfficeKind(c.path), c.kind) << Narrow(c.path);
    // The two functions must agree: a path is an Office path exactly when its kind is not 0.
    EXPECT_EQ(IsOfficePath(c.path), c.kind != 0) << Narrow(c.path);
  }
  // Just the last extension goes; the dots in the folder name and inside the file name stay.
  EXPECT_EQ(GetFileStem(L"C:\\v1.2\\report.final.xlsx"), L"report.final");
}

// The strings are compared by position, so reordering the ids or images in the table fails here as
// much as changing one. The two messages are shown to the user and are pinned word for word.
TEST(OfficeKinds, ApplicationsCollectionsAndMessagesPerKind) {
  struct Row {
    int kind;
    const wchar_t* progIds[3];
    const wchar_t* images[2];
    const wchar_t* collection;
    const wchar_t* noApp;
    const wchar_t* notConverted;
  } rows[] = {
      {1, {L"Word.Application", L"KWps.Application", L"wps.Application"}, {L"WINWORD.EXE", L"wps.exe"}, L"Documents",
       L"打开 Word 文件要电脑上装了 Microsoft Office 或 WPS。", L"Word 没能把它转成 PDF（文件可能有密码或已损坏）。"},
      {2, {L"Excel.Application", L"KET.Application", L"et.Application"}, {L"EXCEL.EXE", L"et.exe"}, L"Workbooks",
       L"打开 Excel 文件要电脑上装了 Microsoft Office 或 WPS。", L"Excel 没能把它转成 PDF（文件可能有密码或已损坏）。"},
      {3, {L"PowerPoint.Application", L"KWPP.Application", L"wpp.Application"}, {L"POWERPNT.EXE", L"wpp.exe"},
       L"Presentations", L"打开 PPT 文件要电脑上装了 Microsoft Office 或 WPS。",
       L"PowerPoint 没能把它转成 PDF（文件可能有密码或已损坏）。"},
  };
  for (const Row& row : rows) {
    const OfficeKindInfo* info = GetOfficeKindInfo(row.kind);
    // An assertion rather than an expectation, because the lines below read through the pointer.
    ASSERT_NE(info, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(info->progIds[i], row.progIds[i]) << row.kind;
    for (int i = 0; i < 2; ++i) EXPECT_STREQ(info->images[i], row.images[i]) << row.kind;
    EXPECT_STREQ(info->collection, row.collection);
    EXPECT_STREQ(info->noApp, row.noApp);
    EXPECT_STREQ(info->notConverted, row.notConverted);
  }
  // Kinds outside 1 to 3 have no entry and give null. 0 is also what GetOfficeKind returns for a
  // file that is not an Office one, so its result can't be looked up and dereferenced unchecked.
  EXPECT_EQ(GetOfficeKindInfo(0), nullptr);
  EXPECT_EQ(GetOfficeKindInfo(4), nullptr);
}

// A count that was read and is not negative decides alone: 0 quits, 2 does not, whoever started
// the application. In the other rows the decision falls to whether the program started it, so a
// count of -1 quits with started true and stays with it false.
TEST(OfficeQuit, QuitsOnlyWhatHoldsNoDocumentOfTheUser) {
  struct Row {
    bool haveCollection, countRead;
    long count;
    bool started, quit;
  } rows[] = {
      {true, true, 0, false, true},    // nothing open: quit, even one the user had running
      {true, true, 0, true, true},
      {true, true, 2, true, false},    // the user's documents keep it running
      {true, true, 2, false, false},
      {true, false, 0, true, true},    // count unknown: only what the program started
      {true, false, 0, false, false},
      {false, false, 0, true, true},   // no collection: the same
      {false, false, 0, false, false},
      {true, true, -1, false, false},  // a count that makes no sense counts as unknown
      {true, true, -1, true, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ShouldQuitOfficeApp(r.haveCollection, r.countRead, r.count, r.started), r.quit)
        << r.haveCollection << r.countRead << r.count << r.started;
}

// --- The batch through a fake converter ---

std::atomic<int> gFakeCalls{0};
HANDLE gHungProcess = nullptr;              // the stand-in the hanging fake started (test's handle)
HANDLE gHungStarted = nullptr;              // set once the hanging fake has started its process

// The file name must match the one HangingConverter passes to FindProcessIds, or its snapshots
// would miss the process.
std::wstring StandInPath() { return ProgramFolder() + L"\\office_standin.exe"; }

// The caller owns hProcess and must close it. If the process can't be created, the structure stays
// zeroed and hProcess is null, which the tests assert on before going further.
PROCESS_INFORMATION StartStandIn(int seconds) {
  std::wstring line = L"\"" + StandInPath() + L"\" " + std::to_wstring(seconds);
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets the string's own mutable buffer.
  // The path is quoted in that line because the folder may contain spaces.
  CreateProcessW(StandInPath().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                 &pi);
  if (pi.hThread) CloseHandle(pi.hThread);
  return pi;
}

// Writes a one-page PDF, or fails for an Excel file.
bool FakeConverter(const std::wstring& source, const std::wstring& output, std::wstring& error, OfficeProcessSet&) {
  ++gFakeCalls;
  // Failing by kind lets one batch hold both a success and a failure. The error text names no
  // file; the batch puts the name in front, giving 「bad」坏了。
  if (GetOfficeKind(source) == 2) {
    error = L"坏了。";
    WriteTestFile(output, "half");  // a failure may leave a partial file behind
    return false;
  }
  return WriteTestFile(output, MakeSimplePdf(1));
}

// Starts an "application" the way CreateOfficeApp notes one, then hangs until it is ended.
bool HangingConverter(const std::wstring&, const std::wstring& output, std::wstring&, OfficeProcessSet& processes) {
  ++gFakeCalls;
  const uint64_t since = FileTimeNow();
  std::set<DWORD> before = FindProcessIds(L"office_standin.exe", nullptr);
  PROCESS_INFORMATION pi = StartStandIn(60);
  std::set<DWORD> after = FindProcessIds(L"office_standin.exe", nullptr);
  NoteStartedProcesses(before, after, since, FileTimeNow(), processes);
  // This handle is separate from the one kept in the process set, so the test can still read the
  // exit code after the batch has ended the process.
  gHungProcess = pi.hProcess;
  // Set after gHungProcess is stored, so a test that waits for the event finds the handle there.
  SetEvent(gHungStarted);
  // Returns as soon as the batch ends the process. The 30 seconds are a limit for the case that
  // nothing ends it, so the thread can't hang for good.
  WaitForSingleObject(pi.hProcess, 30000);
  WriteTestFile(output, MakeSimplePdf(1));  // what comes after the batch gave up is dropped
  return true;
}

// The conversion folders of this process still in the temporary folder.
std::vector<std::wstring> OwnConversionFolders() {
  std::vector<std::wstring> found;
  // The process id in the pattern keeps out folders left by other runs of the program.
  std::wstring pattern = GetTempFolder() + L"\\conv-" + std::to_wstring(GetCurrentProcessId()) + L"-*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  // FindFirstFileW has already filled in the first match, so it is stored before the next one is
  // asked for.
  do found.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

// Polls because an abandoned converter may still be finishing when the batch returns, so its
// folder can go a little later. With 10000 it looks up to 101 times, at 0, 100 and so on to 10000.
bool NoOwnConversionFoldersWithin(DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 100) {
    if (OwnConversionFolders().empty()) return true;
    Sleep(100);
  }
  return false;
}

// STILL_ACTIVE stands for a process that did not end in time, so comparing the result with 1 fails
// in that case too.
DWORD ExitCodeAfter(HANDLE process, DWORD ms) {
  if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

// The converter and the time-out are globals shared with the program. Each test installs the
// converter it needs, and TearDown puts back the real one and the two minutes, so no test inherits
// another's fake.
class OfficeBatchTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    gFakeCalls = 0;
    gHungProcess = nullptr;
    // Manual reset and initially unset: once the fake has signalled, the event stays set however
    // late the test begins to wait.
    gHungStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gOfficeBatchTimeoutMs = 120000;
  }
  void TearDown() override {
    gConvertOfficeFile = ConvertOfficeFileWithApps;
    gOfficeBatchTimeoutMs = 120000;
    if (gHungProcess) {
      // For a test that stopped early. The code 9 differs from the 1 that the tests expect from
      // the batch's own termination.
      TerminateProcess(gHungProcess, 9);
      CloseHandle(gHungProcess);
    }
    CloseHandle(gHungStarted);
  }
};

TEST_F(OfficeBatchTest, ResultsKeepTheRequestOrderAndFailedFoldersGo) {
  gConvertOfficeFile = FakeConverter;
  std::wstring pdf = WriteFixture(folder_, L"first.pdf", MakeSimplePdf(2));
  std::wstring docx = WriteFixture(folder_, L"报告.final.docx", "PK");
  std::wstring xlsx = WriteFixture(folder_, L"bad.xlsx", "PK");
  std::vector<std::wstring> messages{L"earlier"};
  // The result has one entry per request. It is empty both for the PDF, which needs no conversion,
  // and for the workbook that failed; the message is what tells them apart.
  std::vector<std::wstring> out = ConvertOfficeFiles({pdf, docx, xlsx}, messages);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].empty());
  EXPECT_TRUE(out[2].empty());
  // The docx became a PDF named after it, in a folder of its own numbered by its place.
  std::wstring prefix = GetTempFolder() + L"\\conv-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  ASSERT_EQ(out[1].compare(0, prefix.size(), prefix), 0) << Narrow(out[1]);
  // The docx is second in the request, so its place counted from zero is 1.
  EXPECT_NE(out[1].find(L"-1\\报告.final.pdf"), std::wstring::npos) << Narrow(out[1]);
  EXPECT_NE(GetFileAttributesW(out[1].c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"earlier", L"「bad」坏了。"}));
  // Two calls for three files: the PDF never reaches the converter.
  EXPECT_EQ(gFakeCalls, 2);
  // Only the converted file's folder is left, until the worker has read it.
  EXPECT_EQ(OwnConversionFolders().size(), 1u);
  // Nothing opens the result in this test, so the folder is removed here; left behind, it would
  // fail later tests that expect none from this process.
  DeleteFolderTree(out[1].substr(0, out[1].find_last_of(L'\\')));
}

TEST_F(OfficeBatchTest, ConvertedFilesOpenInOrderAndTheirFolderGoes) {
  gConvertOfficeFile = FakeConverter;
  std::wstring pdf = WriteFixture(folder_, L"a.pdf", MakeSimplePdf(2));
  std::wstring docx = WriteFixture(folder_, L"报告.docx", "PK");
  auto* request = new OpenRequest;
  request->paths = {docx, pdf};
  // An arbitrary position, checked below to come through the conversion and the load unchanged.
  request->insertAt = 3;
  OpenOfficeFilesThread(request);  // the thread's body, run here; it queues the open
  MSG msg;
  ASSERT_TRUE(WaitForMessage(WM_APP_LOAD_RESULT, msg));
  std::unique_ptr<LoadResult> result = TakeLoadResult(msg.wParam, msg.lParam);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 2u);
  // The converted file keeps its place before the PDF, and its name comes from the document, not
  // from the temporary folder.
  EXPECT_EQ(result->sources[0].displayName, L"报告");
  EXPECT_EQ(result->sources[0].pageCount, 1);
  EXPECT_EQ(result->sources[1].displayName, L"a");
  EXPECT_EQ(result->insertAt, 3);
  EXPECT_TRUE(result->messages.empty());
  EXPECT_TRUE(OwnConversionFolders().empty()) << "the converted PDF stays in the temporary folder";
}

TEST_F(OfficeBatchTest, TimeOutEndsOnlyTheStartedProcessAndDropsTheBatch) {
  gConvertOfficeFile = HangingConverter;
  gOfficeBatchTimeoutMs = 2000;
  PROCESS_INFORMATION bystander = StartStandIn(30);  // running before: not the batch's
  ASSERT_TRUE(bystander.hProcess);
  std::wstring a = WriteFixture(folder_, L"a.docx", "PK");
  std::wstring b = WriteFixture(folder_, L"b.pptx", "PK");
  std::wstring pdf = WriteFixture(folder_, L"c.pdf", MakeSimplePdf(1));
  std::vector<std::wstring> messages;
  DWORD start = GetTickCount();
  std::vector<std::wstring> out = ConvertOfficeFiles({a, pdf, b}, messages);
  // Well above the time-out of 2 seconds and well below the 30 that the fake would wait, so
  // passing means the batch really gave up. The unsigned subtraction stays right if the tick count
  // wraps.
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_EQ(out, std::vector<std::wstring>(3));
  // One message for the whole batch, not one per file.
  EXPECT_EQ(messages, std::vector<std::wstring>{kOfficeTimedOut});
  ASSERT_TRUE(gHungProcess);
  EXPECT_EQ(ExitCodeAfter(gHungProcess, 5000), 1u) << "the started process was not terminated";
  EXPECT_TRUE(NoOwnConversionFoldersWithin(10000));
  EXPECT_EQ(gFakeCalls, 1) << "the second file was started after the time-out";
  // A wait of 0 that times out means the process is still running.
  EXPECT_EQ(WaitForSingleObject(bystander.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  TerminateProcess(bystander.hProcess, 0);
  CloseHandle(bystander.hProcess);
}

TEST_F(OfficeBatchTest, ClosingTheWindowStopsARunningBatch) {
  gConvertOfficeFile = HangingConverter;
  std::wstring a = WriteFixture(folder_, L"a.doc", "PK");
  std::wstring b = WriteFixture(folder_, L"b.doc", "PK");
  std::vector<std::wstring> messages, out;
  // ConvertOfficeFiles blocks until the batch is over, so it runs on a second thread while this
  // one plays the window being closed.
  std::thread opener([&] { out = ConvertOfficeFiles({a, b}, messages); });
  // Without this wait the cancel could come before there is a process to end.
  ASSERT_EQ(WaitForSingleObject(gHungStarted, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD start = GetTickCount();
  CancelOfficeConversions(10000);
  // The time-out is still two minutes here, so a return this quick comes from the cancel.
  EXPECT_LT(GetTickCount() - start, 8000u);
  // The thread writes out and messages, so they are read after the join.
  opener.join();
  EXPECT_EQ(out, std::vector<std::wstring>(2));
  EXPECT_EQ(ExitCodeAfter(gHungProcess, 5000), 1u);
  EXPECT_TRUE(NoOwnConversionFoldersWithin(10000));
  EXPECT_EQ(gFakeCalls, 1);
  CancelOfficeConversions(1000);  // nothing running: returns at once
}

TEST(OfficeProcesses, AnIdSeenBeforeOrAProcessOlderThanTheStartIsNotTaken) {
  PROCESS_INFORMATION pi = StartStandIn(30);
  ASSERT_TRUE(pi.hProcess);
  // File times count in units of 100 nanoseconds: 600,000,000 of them are 60 seconds.
  const uint64_t early = FileTimeNow() - 600000000ull;  // a minute before
  // Leaves a clear gap between the creation of the process and the time taken next, so the first
  // check doesn't depend on clock resolution.
  Sleep(200);
  const uint64_t since = FileTimeNow();
  OfficeProcess taken;
  EXPECT_FALSE(TakeStartedProcess(pi.dwProcessId, since, FileTimeNow(), taken)) << "created before the start";
  EXPECT_FALSE(TakeStartedProcess(pi.dwProcessId, early, early + 1, taken)) << "created after the window";
  ASSERT_TRUE(TakeStartedProcess(pi.dwProcessId, early, FileTimeNow(), taken));
  EXPECT_EQ(taken.pid, pi.dwProcessId);
  // A successful take hands over an open handle that the caller must close.
  CloseHandle(taken.handle);
  OfficeProcessSet set;
  // The time window fits, but the id is in both snapshots, so nothing is noted. With an empty
  // first snapshot the same process is taken and the count is 1.
  EXPECT_EQ(NoteStartedProcesses({pi.dwProcessId}, {pi.dwProcessId}, early, FileTimeNow(), set), 0);
  EXPECT_EQ(NoteStartedProcesses({}, {pi.dwProcessId}, early, FileTimeNow(), set), 1);
  TerminateStartedProcesses(set);
  EXPECT_EQ(ExitCodeAfter(pi.hProcess, 5000), 1u);
  CloseHandle(pi.hProcess);
}

// --- The real converter on a computer without Office or WPS ---

bool OfficeInstalled() {
  // Looks the ids up in the registry without starting an application.
  CLSID clsid;
  for (const wchar_t* id : {L"Word.Application", L"KWps.Application", L"Excel.Application", L"KET.Application",
                            L"PowerPoint.Application", L"KWPP.Application"})
    if (SUCCEEDED(CLSIDFromProgID(id, &clsid))) return true;
  return false;
}

TEST_F(OfficeBatchTest, WithoutOfficeEachFileSaysWhatItNeedsAndTheOthersOpen) {
  if (OfficeInstalled()) GTEST_SKIP() << "Office or WPS is installed here";
  // Compared again at the end, so that a process left running by the conversion shows up while one
  // that was there before does no harm.
  std::set<DWORD> officeBefore = FindProcessIds(L"WINWORD.EXE", L"wps.exe");
  std::wstring pdf = WriteFixture(folder_, L"keep.pdf", MakeSimplePdf(1));
  auto* request = new OpenRequest;
  // The PDF stands between files that fail, and one extension is in capitals: the PDF must still
  // open, and the messages must follow the order of the request.
  request->paths = {WriteFixture(folder_, L"周报.docx", "PK"), pdf, WriteFixture(folder_, L"表.XLSX", "PK"),
                    WriteFixture(folder_, L"slides.pptx", "PK")};
  OpenOfficeFilesThread(request);
  MSG msg;
  ASSERT_TRUE(WaitForMessage(WM_APP_LOAD_RESULT, msg));
  std::unique_ptr<LoadResult> result = TakeLoadResult(msg.wParam, msg.lParam);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_EQ(result->sources[0].displayName, L"keep");
  EXPECT_EQ(result->messages, (std::vector<std::wstring>{L"「周报」打开 Word 文件要电脑上装了 Microsoft Office 或 WPS。",
                                                         L"「表」打开 Excel 文件要电脑上装了 Microsoft Office 或 WPS。",
                                                         L"「slides」打开 PPT 文件要电脑上装了 Microsoft Office 或 WPS。"}));
  EXPECT_TRUE(OwnConversionFolders().empty());
  EXPECT_EQ(FindProcessIds(L"WINWORD.EXE", L"wps.exe"), officeBefore);
}

TEST(OfficeConvertFile, AnUnreadableSourceOrAnUnknownKindFailsWithItsMessage) {
  // The converter is called directly on this thread, without the batch, so the test initialises
  // COM itself.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = MakeTestFolder(L"office-one");
  OfficeProcessSet processes;
  std::wstring error;
  EXPECT_FALSE(ConvertOfficeFileWithApps(folder + L"\\missing.docx", folder + L"\\out.pdf", error, processes));
  EXPECT_EQ(error, L"读不出来。");
  std::wstring text = folder + L"\\notes.txt";
  ASSERT_TRUE(WriteTestFile(text, "hello"));
  // Cleared so that the second message can't be left over from the first call.
  error.clear();
  EXPECT_FALSE(ConvertOfficeFileWithApps(text, folder + L"\\out.pdf", error, processes));
  EXPECT_EQ(error, L"不认识的文件类型。");
  // The source is copied next to the output under the name "source" before conversion; the copy
  // must go on failure too.
  EXPECT_EQ(GetFileAttributesW((folder + L"\\source.txt").c_str()), INVALID_FILE_ATTRIBUTES) << "the copy stays";
  EXPECT_TRUE(processes.processes.empty());
  CoUninitialize();
}

}  // namespace
