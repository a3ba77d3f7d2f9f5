// The job record and its runner: what copying and moving carry, how escaping exceptions become
// messages, and that a job run on a thread of its own always reports back to the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "SaveTestSupport.h"
#include "engine/PostedPayloads.h"
#include "engine/WorkerMessages.h"
#include "output/Job.h"
#include "output/TextUtf8.h"
#include "support/TestPdfs.h"

// Checks how a Job record is copied, moved and reset, and how the runners carry one out, on a
// thread or synchronously. A record has two halves, the request and the result, and the record
// functions differ in which half they touch. The thread tests share this window handle: it must be
// set before the job thread starts, and the finished record is then taken from the message queue
// of the thread that created the window. Each of those tests puts the handle back to null at its
// end.
HWND gMainWnd = nullptr;

namespace {

// Gives each field that ExpectEmptyResult checks a value that is not empty, so a result that leaks
// into a copy or survives a reset shows up. A new result field belongs in both functions.
Job FinishedJob() {
  Job job;
  job.kind = JobKind::Word;
  // The last argument is the rotation, which the copy test reads back as 2.
  job.pages = {MakePage(7, 3, 1, 2)};
  job.output = L"C:\\out.docx";
  job.settings.passwordMode = PasswordMode::Set;
  job.settings.newPassword = "pw";
  job.pageNumbers = {4};
  job.ok = true;
  job.error = L"e";
  job.inputBytes = 10;
  job.outputBytes = 5;
  job.count = 2;
  job.notice = L"n";
  job.outputPath = L"C:\\written.docx";
  return job;
}

void ExpectEmptyResult(const Job& job) {
  EXPECT_FALSE(job.ok);
  EXPECT_TRUE(job.error.empty());
  EXPECT_EQ(job.inputBytes, 0);
  EXPECT_EQ(job.outputBytes, 0);
  EXPECT_EQ(job.count, 0);
  EXPECT_TRUE(job.notice.empty());
  EXPECT_TRUE(job.outputPath.empty());
}

TEST(JobRecord, CopyingCarriesTheRequestOnly) {
  Job source = FinishedJob();
  Job copy = CopyJob(source);
  EXPECT_EQ(copy.kind, JobKind::Word);
  // Must stop the test on failure, since the next line indexes the first page.
  ASSERT_EQ(copy.pages.size(), 1u);
  EXPECT_EQ(copy.pages[0].rotation, 2);
  EXPECT_EQ(copy.output, source.output);
  EXPECT_EQ(copy.settings, source.settings);
  EXPECT_EQ(copy.pageNumbers, source.pageNumbers);
  ExpectEmptyResult(copy);
}

TEST(JobRecord, MovingLeavesTheTargetsResultAndEmptiesTheSource) {
  Job target = FinishedJob();
  // Differs from the path FinishedJob sets, so the later checks show that this very value stayed.
  target.outputPath = L"kept";
  Job source;
  source.kind = JobKind::SavePdf;
  source.pages = {MakePage(1, 1, 0), MakePage(2, 1, 1)};
  source.output = L"C:\\a.pdf";
  source.settings.title = L"T";
  MoveAssignJob(target, source);
  EXPECT_EQ(target.kind, JobKind::SavePdf);
  EXPECT_EQ(target.pages.size(), 2u);
  EXPECT_EQ(target.settings.title, L"T");
  EXPECT_TRUE(target.pageNumbers.empty());  // the request's own (empty) list
  EXPECT_EQ(target.outputPath, L"kept");
  EXPECT_TRUE(target.ok);
  // The standard promises only a valid, unspecified state for a moved-from string, so these checks
  // hold MoveAssignJob to more than a plain member move guarantees.
  EXPECT_TRUE(source.pages.empty());
  EXPECT_TRUE(source.output.empty());
  EXPECT_TRUE(source.settings.title.empty());

  InitJob(target);  // the request back to its defaults, the result untouched
  EXPECT_TRUE(target.pages.empty());
  EXPECT_EQ(target.copies, 1);
  EXPECT_TRUE(target.collate);
  EXPECT_EQ(target.outputPath, L"kept");
  // InitJob alone left ok and the path standing; this one clears the result as well.
  InitJobWithResult(target);
  ExpectEmptyResult(target);
}

TEST(JobRunner, EscapingExceptionsBecomeMessages) {
  struct Case {
    // A plain function pointer, so the bodies can only be lambdas without captures.
    void (*body)(Job&);
    std::wstring error;
  } cases[] = {
      {[](Job&) { throw std::bad_alloc(); }, L"内存不够，没做完。少选几页再试。"},
      {[](Job&) { throw std::runtime_error(ToUtf8(L"磁盘坏了")); }, L"出了点问题，没做完（磁盘坏了）。"},
      {[](Job& job) { job.ok = true; }, L""},
  };
  for (const Case& c : cases) {
    Job job;
    // Starts as true so that a throwing body passes only if the runner itself sets ok to false.
    job.ok = true;
    RunJobBody(job, c.body);
    EXPECT_EQ(job.ok, c.error.empty());
    EXPECT_EQ(job.error, c.error);
  }
}

TEST(JobRunner, AJobThreadAlwaysReportsToTheWindow) {
  // A message-only window of the system's STATIC class needs no class registration and never
  // shows. Messages posted to it go to the queue of this thread, so this thread must fetch them.
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gMainWnd, nullptr);
  std::wstring folder = MakeTestFolder(L"jobrun");
  struct Case {
    std::string pdf;
    bool ok;
  } cases[] = {{MakeSimplePdf(2), true}, {"not a pdf", false}};
  for (const Case& c : cases) {
    // Ownership goes to the job thread with the raw pointer; the test does not delete it, and gets
    // the finished record back as a unique_ptr.
    auto* request = new Job(MakeSaveJob(folder + L"\\run.pdf", {MakePage(1, 1, 0)},
                                        {MakePdfSource(1, c.pdf, L"doc")}));
    // Joining first means the report is already in the queue, so PeekMessageW, which does not
    // wait, is enough.
    std::thread(RunJobThread, request).join();
    MSG msg{};
    std::unique_ptr<Job> done;
    while (PeekMessageW(&msg, gMainWnd, WM_APP_JOB_DONE, WM_APP_JOB_DONE, PM_REMOVE))
      done = TakePosted<Job>(msg.message, msg.wParam, msg.lParam);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->ok, c.ok);
    EXPECT_EQ(done->kind, JobKind::SavePdf);
    EXPECT_EQ(done->pages.size(), 1u);
    EXPECT_EQ(done->error.empty(), c.ok);
    // Both cases use the same file name and the first leaves its file there, yet the failed second
    // job must report no path.
    EXPECT_EQ(done->outputPath, c.ok ? folder + L"\\run.pdf" : L"");
  }
  DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
}

// A job whose record cannot reach the window (here: the window is gone) leaves word of it, once,
// so the window can end its busy state.
TEST(JobRunner, AReportThatCannotBePostedIsNotLostSilently) {
  // Shows that no earlier test left a report behind; taking one also clears it, as the last two
  // checks confirm.
  EXPECT_FALSE(TakeLostJobReport());
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gMainWnd, nullptr);
  // The handle is kept although its window is gone, so posting to it fails. A null handle would
  // not do: PostMessageW then posts to the calling thread's own queue.
  DestroyWindow(gMainWnd);
  std::wstring folder = MakeTestFolder(L"joblost");
  auto* request = new Job(MakeSaveJob(folder + L"\\lost.pdf", {MakePage(1, 1, 0)},
                                      {MakePdfSource(1, MakeSimplePdf(1), L"doc")}));
  std::thread(RunJobThread, request).join();
  EXPECT_EQ(CountOutstandingPayloads(), 0u);  // the record was freed, not left registered
  EXPECT_TRUE(TakeLostJobReport());
  EXPECT_FALSE(TakeLostJobReport());
  gMainWnd = nullptr;
}

// The synchronous runner has the same exception boundary as the job thread.
TEST(JobRunner, SynchronousRunTurnsExceptionsIntoMessages) {
  Job request;
  request.output = L"x.pdf";
  Job done = RunJobSyncWith(std::move(request), [](Job&) { throw std::runtime_error("boom"); });
  EXPECT_FALSE(done.ok);
  EXPECT_EQ(done.error, L"出了点问题，没做完（boom）。");
  // The request comes back with the failed record, so the caller can still tell which job it was.
  EXPECT_EQ(done.output, L"x.pdf");
  done = RunJobSyncWith(Job{}, [](Job&) { throw std::bad_alloc(); });
  EXPECT_EQ(done.error, L"内存不够，没做完。少选几页再试。");
}

TEST(JobRunner, SynchronousRunReturnsTheFinishedRecord) {
  std::wstring folder = MakeTestFolder(L"jobsync");
  // No body is passed here: the request itself leads to a real save, and the checks below read the
  // result fields it filled.
  Job done = RunJobSync(MakeSaveJob(folder + L"\\sync.pdf", {MakePage(1, 1, 0), MakePage(2, 1, 1)},
                                    {MakePdfSource(1, MakeSimplePdf(2), L"doc")}));
  EXPECT_TRUE(done.ok) << ToUtf8(done.error);
  EXPECT_EQ(done.outputPath, folder + L"\\sync.pdf");
  EXPECT_GT(done.outputBytes, 0);
  EXPECT_EQ(done.pages.size(), 2u);
}

}  // namespace
