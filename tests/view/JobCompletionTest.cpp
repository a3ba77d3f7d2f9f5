// The end of a job and the close check: the message or toast of every job kind, the compression
// threshold, how outputs are revealed, how a saved file is reopened (password, overwritten
// source), and the save-before-close question, first as plain decisions and then through the
// handlers on the UI thread's state (no window).
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <thread>

#include "commands/CommonSource.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/JobCompletion.h"
#include "view/View.h"
#include "view/ViewState.h"
#include "view/WorkerResults.h"
#include "support/TestPdfs.h"

namespace {

// parent 0 means the source stands on its own; any other value makes it derived from the source
// with that id. Every source gets two pages, a filler value that no test here checks.
Source MakeSource(int32_t id, const std::wstring& path, const std::string& password = "", int32_t parent = 0) {
  Source s;
  s.id = id;
  s.path = path;
  s.password = password;
  s.parentId = parent;
  s.pageCount = 2;
  return s;
}

// Pages point at their source by id, not by pointer, so a test can build one whose source is
// absent.
PageItem PageOf(int32_t id, int32_t sourceId) {
  PageItem p;
  p.id = id;
  p.sourceId = sourceId;
  return p;
}

// A job as the worker would hand it back, with only the kind and result set. Each test fills in
// just the fields its outcome depends on.
Job Finished(JobKind kind, bool ok = true) {
  Job job;
  job.kind = kind;
  job.ok = ok;
  return job;
}

TEST(JobCompletionRules, FileNameOf) {
  // Both slash styles count as separators and the last one of either kind wins, so "C:\x/y\c.pdf"
  // gives "c.pdf". A path ending in a separator has an empty name.
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {
      {L"C:\\docs\\a.pdf", L"a.pdf"}, {L"C:/docs/b.pdf", L"b.pdf"}, {L"C:\\x/y\\c.pdf", L"c.pdf"},
      {L"plain.pdf", L"plain.pdf"},   {L"C:\\docs\\", L""},         {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

TEST(JobCompletionRules, FailureTitleByKindAndNothingElse) {
  // Kinds are given by number and cast, so the table also ties each title to the numeric values of
  // JobKind. Renumbering the enum would break these rows.
  struct Case {
    int kind;
    const wchar_t* title;
  } cases[] = {{0, L"没能存储"}, {1, L"没能导出"}, {2, L"没能存储"}, {3, L"没能导出"}, {4, L"没能打印"},
               {5, L"没能导出"}, {6, L"没能导出"}, {7, L"没能导出"}, {9, L"没能存储"}};
  for (const Case& c : cases) {
    Job job = Finished(static_cast<JobKind>(c.kind), false);
    job.error = L"磁盘满了。";
    // Both flags would change the outcome of a successful save. They are set here to show that
    // failure is decided first and they have no effect on it.
    job.outputIsOpenFile = true;
    job.compress = true;
    JobDoneOutcome out = DecideJobDone(job, /*closeAfterSave=*/true, false);
    EXPECT_TRUE(out.failed) << c.kind;
    EXPECT_EQ(out.title, c.title) << c.kind;
    EXPECT_EQ(out.text, L"磁盘满了。");
    EXPECT_FALSE(out.keepBusy);  // a failed save never waits for a reload
    EXPECT_FALSE(out.reload);
    EXPECT_FALSE(out.closeWindow);  // a failed save leaves the window open
    EXPECT_EQ(out.reveal, RevealKind::None);
  }
}

// Three things vary by kind: the wording, what is revealed, and whether the name or path comes
// from output or outputPath. Kind 3 also changes its wording with the count: 1 gives the plain
// stored message, 3 gives the message about a long image being split.
TEST(JobCompletionRules, SuccessToastAndRevealByKind) {
  struct Case {
    int kind;
    int32_t count;
    // The script switch doesn't silence every kind: with it set, kinds 6 and 7 reveal nothing,
    // while kind 2 still reports FolderOrFile.
    bool scriptNoReveal;
    const wchar_t* toast;
    RevealKind reveal;
    const wchar_t* revealPath;
  } cases[] = {
      {1, 3, false, L"已导出 3 张图片", RevealKind::FolderOrFile, L"D:\\out"},
      {2, 12, true, L"已拆成 12 个 PDF", RevealKind::FolderOrFile, L"D:\\out"},
      {4, 5, false, L"已送去打印", RevealKind::None, L""},
      {7, 8, false, L"已取出 8 张图片", RevealKind::Folder, L"D:\\out"},
      {7, 8, true, L"已取出 8 张图片", RevealKind::None, L""},
      {5, 1, false, L"已导出「报告.docx」", RevealKind::File, L"D:\\chosen\\报告.docx"},
      {6, 1, false, L"已导出「报告.docx」", RevealKind::File, L"D:\\chosen\\报告.docx"},
      {6, 1, true, L"已导出「报告.docx」", RevealKind::None, L""},
      {3, 1, false, L"已存储「out」", RevealKind::None, L""},
      {3, 3, false, L"长图太长，分成了 3 张：「out」等", RevealKind::None, L""},
      {0, 1, false, L"已存储「报告.docx」", RevealKind::None, L""},
      {9, 1, false, L"已存储「报告.docx」", RevealKind::None, L""},
  };
  for (const Case& c : cases) {
    Job job = Finished(static_cast<JobKind>(c.kind));
    job.count = c.count;
    // The two path fields differ on purpose, so the expected text shows which one a kind reads.
    // Kind 3 names "out" from outputPath, while kinds 0, 5, 6 and 9 name "报告.docx" from output.
    job.output = L"D:\\chosen\\报告.docx";
    job.outputPath = L"D:\\out";
    JobDoneOutcome out = DecideJobDone(job, false, c.scriptNoReveal);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.text, c.toast) << c.kind;
    EXPECT_EQ(out.reveal, c.reveal) << c.kind;
    EXPECT_EQ(out.revealPath, c.revealPath) << c.kind;
  }
}

// The notice is put in full-width brackets after the normal text, so the user still sees the file
// name first.
TEST(JobCompletionRules, SaveNoticeFollowsTheToast) {
  Job job = Finished(JobKind::SavePdf);
  job.output = L"C:\\a\\合并.pdf";
  job.notice = L"合并后的文件没有密码";
  EXPECT_EQ(DecideJobDone(job, false, false).text, L"已存储「合并.pdf」（合并后的文件没有密码）");
}

// With 100000 bytes in, 5 percent less is 95000. An output of 96000 counts as already compact and
// 94000 counts as compressed. Sizes are shown in units of 1024 bytes, rounded: 100000 is 97.66 and
// shows as 98 KB, 94000 is 91.8 and shows as 92 KB.
TEST(JobCompletionRules, CompressionNeedsFivePercentToCountAsSmaller) {
  struct Case {
    // A zero on either side means no saving can be claimed, so both rows expect the "already
    // compact" text. The shown size has a floor of 1 KB, which is why 0 bytes reads as 1 KB.
    int64_t in, out;
    const wchar_t* toast;
  } cases[] = {
      {100000, 96000, L"这份文件本来就很精简，压缩后 94 KB，存为「c.pdf」"},
      {100000, 94000, L"已压缩：98 KB → 92 KB，存为「c.pdf」"},
      {100000, 0, L"这份文件本来就很精简，压缩后 1 KB，存为「c.pdf」"},
      {0, 5000, L"这份文件本来就很精简，压缩后 5 KB，存为「c.pdf」"},
  };
  for (const Case& c : cases) {
    Job job = Finished(JobKind::SavePdf);
    job.compress = true;
    job.inputBytes = c.in;
    job.outputBytes = c.out;
    job.output = L"E:\\c.pdf";
    JobDoneOutcome out = DecideJobDone(job, false, false);
    EXPECT_EQ(out.text, c.toast) << c.in << " " << c.out;
    EXPECT_EQ(out.reveal, RevealKind::File);
    EXPECT_EQ(out.revealPath, L"E:\\c.pdf");
  }
  // Compressing over the open file reopens it instead of revealing it.
  Job over = Finished(JobKind::SavePdf);
  over.compress = true;
  over.outputIsOpenFile = true;
  over.output = L"E:\\c.pdf";
  JobDoneOutcome out = DecideJobDone(over, false, false);
  EXPECT_EQ(out.reveal, RevealKind::None);
  EXPECT_TRUE(out.reload);
  EXPECT_TRUE(out.keepBusy);
}

// A save over the open file stays busy until the reload, even with a close pending. A save to
// another file has nothing to reload, so a pending close can go ahead at once.
TEST(JobCompletionRules, ReloadOrPendingClose) {
  Job reopen = Finished(JobKind::SavePdf);
  reopen.outputIsOpenFile = true;
  JobDoneOutcome a = DecideJobDone(reopen, /*closeAfterSave=*/true, false);
  EXPECT_TRUE(a.keepBusy);
  EXPECT_TRUE(a.reload);
  EXPECT_FALSE(a.closeWindow);  // the reload carries the close out

  Job saveAs = Finished(JobKind::SavePdf);
  EXPECT_TRUE(DecideJobDone(saveAs, true, false).closeWindow);
  JobDoneOutcome b = DecideJobDone(saveAs, false, false);
  EXPECT_FALSE(b.closeWindow);
  EXPECT_FALSE(b.keepBusy);
  EXPECT_FALSE(b.reload);
}

// The last argument says whether the path is an existing folder. FolderOrFile uses it to choose
// between opening the folder itself and having Explorer select the file.
TEST(JobCompletionRules, RevealLaunch) {
  ShellLaunch folder = RevealLaunch(RevealKind::FolderOrFile, L"D:\\out", true);
  EXPECT_EQ(folder.file, L"D:\\out");
  EXPECT_EQ(folder.parameters, L"");
  ShellLaunch file = RevealLaunch(RevealKind::FolderOrFile, L"D:\\out\\a 1.png", false);
  EXPECT_EQ(file.file, L"explorer.exe");
  // The quotes keep a path with spaces together as one argument; without them "a 1.png" would be
  // split at the space.
  EXPECT_EQ(file.parameters, L"/select,\"D:\\out\\a 1.png\"");
  // The File kind selects the item in Explorer whatever the folder flag says.
  EXPECT_EQ(RevealLaunch(RevealKind::File, L"D:\\x.pdf", true).file, L"explorer.exe");
  EXPECT_EQ(RevealLaunch(RevealKind::Folder, L"D:\\imgs", true).file, L"D:\\imgs");
  // A path that is not a folder is never opened (the shell would start a file).
  EXPECT_TRUE(RevealLaunch(RevealKind::Folder, L"D:\\imgs\\setup.exe", false).file.empty());
  EXPECT_TRUE(RevealLaunch(RevealKind::None, L"D:\\x.pdf", false).file.empty());
  // An empty file field in the result means there is nothing to launch. An empty path leads there
  // even for a kind that would normally reveal something.
  EXPECT_TRUE(RevealLaunch(RevealKind::File, L"", false).file.empty());
}

TEST(JobCompletionRules, CommonSourceOfPages) {
  // Source 3 is derived from source 1. Source 4 names parent 99, which isn't in the list, so its
  // page has no usable source.
  std::vector<Source> sources = {MakeSource(1, L"a.pdf"), MakeSource(2, L"b.pdf"), MakeSource(3, L"", "", 1),
                                 MakeSource(4, L"", "", 99)};
  struct Case {
    std::vector<int32_t> pageSources;
    int32_t expected;  // 0 = none
  } cases[] = {
      {{1, 1}, 1}, {{1, 3}, 1},  // a derived source counts as its parent
      {{3}, 1},    {{1, 2}, 0},  {{}, 0}, {{1, 7}, 0}, {{4}, 0},  // missing source or parent
  };
  for (const Case& c : cases) {
    std::vector<PageItem> pages;
    // Page ids simply count up from 1; the expected result depends on the source ids alone.
    for (int32_t s : c.pageSources) pages.push_back(PageOf(static_cast<int32_t>(pages.size()) + 1, s));
    const Source* found = FindCommonSource(pages, sources);
    EXPECT_EQ(found ? found->id : 0, c.expected) << c.pageSources.size();
  }
}

TEST(JobCompletionRules, ReloadPasswordAndOverwrittenSource) {
  Job job = Finished(JobKind::SavePdf);
  job.output = L"c:\\Docs\\A.PDF";
  // The second source has its own password but no pages yet. It doesn't disturb the first result,
  // because the password is looked up through the pages, not the source list.
  job.sources = {MakeSource(1, L"C:\\docs\\a.pdf", "old"), MakeSource(2, L"C:\\docs\\b.pdf", "other")};
  job.pages = {PageOf(1, 1), PageOf(2, 1)};
  ReloadPlan keep = PlanReload(job);
  EXPECT_EQ(keep.password, "old");
  EXPECT_TRUE(keep.replacedSource);  // same path in another case

  // A password set for the saved file wins over the old one, because the file on disk now opens
  // with the new one. Removing it gives an empty password.
  job.settings.passwordMode = PasswordMode::Set;
  job.settings.newPassword = "新";
  EXPECT_EQ(PlanReload(job).password, "新");
  job.settings.passwordMode = PasswordMode::Remove;
  EXPECT_EQ(PlanReload(job).password, "");

  job.settings.passwordMode = PasswordMode::Keep;
  job.pages.push_back(PageOf(3, 2));  // pages of two files: no password to reuse
  // Two conditions change together: the added page decides the password, and the new output path
  // decides replacedSource, since it matches neither source.
  job.output = L"C:\\docs\\a-copy.pdf";
  ReloadPlan mixed = PlanReload(job);
  EXPECT_EQ(mixed.password, "");
  EXPECT_FALSE(mixed.replacedSource);
}

TEST(JobCompletionRules, CloseQuestion) {
  DialogSpec q = MakeCloseQuestion(L"合同");
  EXPECT_EQ(q.title, L"要存储对「合同」的修改吗？");
  EXPECT_EQ(q.message, L"不存储的话，这次的修改会丢掉。");
  ASSERT_EQ(q.buttons.size(), 3u);
  EXPECT_EQ(q.buttons[0], L"不存储");
  EXPECT_EQ(q.buttons[1], L"取消");
  EXPECT_EQ(q.buttons[2], L"存储");
  // The index refers to the button list above, so reordering the buttons means changing this value
  // too.
  EXPECT_EQ(q.cancelIndex, 1);

  // A question is pending if it is open and not yet closing, or waiting in the queue. The title
  // identifies it, so the same question about another document doesn't count.
  DialogState dialogs;
  EXPECT_FALSE(IsDialogPending(dialogs, q.title));
  dialogs.open = true;
  dialogs.spec = q;
  EXPECT_TRUE(IsDialogPending(dialogs, q.title));
  dialogs.closing = true;  // fading out: answered already
  EXPECT_FALSE(IsDialogPending(dialogs, q.title));
  dialogs.queue.push_back(q);
  EXPECT_TRUE(IsDialogPending(dialogs, q.title));
  EXPECT_FALSE(IsDialogPending(dialogs, L"要存储对「别的」的修改吗？"));
}

TEST(JobCompletionRules, NoteEditTextColor) {
  MarkupObject mark;
  mark.color[0] = 1.0f;
  mark.color[1] = 0.5f;
  mark.color[2] = 0.0f;
  // Each channel is scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and ends as 127.
  EXPECT_EQ(NoteEditTextColor(&mark), RGB(255, 127, 0));
  mark.color[0] = 2.0f;  // out of range from a damaged file: held at the ends
  mark.color[2] = -1.0f;
  EXPECT_EQ(NoteEditTextColor(&mark), RGB(255, 127, 0));
  // With no mark to take a colour from, the text falls back to a fixed near-black.
  EXPECT_EQ(NoteEditTextColor(nullptr), RGB(26, 26, 30));
}

// The handlers on the process-wide state, without a main window.
class JobCompletionFlow : public testing::Test {
 protected:
  // Static because RecordLaunch is installed by its address and has no fixture object to write to.
  // The list therefore outlives each test and is cleared in SetUp.
  static inline std::vector<ShellLaunch> launched;
  static void RecordLaunch(const ShellLaunch& launch) { launched.push_back(launch); }

  // The handlers share process-wide state, so every test starts from defaults. Putting the
  // recorder in gLaunchShell keeps the tests from really opening folders or Explorer. The worker's
  // open queue is cleared under its mutex.
  void SetUp() override {
    launched.clear();
    gLaunchShell = &RecordLaunch;
    gDialogs = DialogState{};
    gToast = ToastState{};
    gBusy = false;
    gCloseAfterSave = false;
    gScriptNoReveal = false;
    gDoc = Document{};
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.openQueue.clear();
  }
  // Resetting again afterwards leaves no dialog, toast or busy flag behind for tests outside this
  // fixture. The recorder stays installed.
  void TearDown() override { SetUp(); }

  // OnJobDone takes a raw pointer. The callers release() the result, so nothing in the test frees
  // the job afterwards.
  static std::unique_ptr<Job> HeapJob(Job job) { return std::make_unique<Job>(std::move(job)); }
};

TEST_F(JobCompletionFlow, FailedSaveDropsThePendingCloseAndSaysWhy) {
  gBusy = true;
  gCloseAfterSave = true;
  ShowBusyToast(L"正在存储…", true);
  Job job = Finished(JobKind::SavePdf, false);
  job.outputIsOpenFile = true;
  job.error = L"没有写入的权限。";
  OnJobDone(HeapJob(std::move(job)).release());
  EXPECT_FALSE(gBusy);
  EXPECT_FALSE(gCloseAfterSave);
  EXPECT_FALSE(gToast.visible);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"没能存储");
  EXPECT_EQ(gDialogs.spec.message, L"没有写入的权限。");
  // The lock ends with the test body, before TearDown locks the same mutex; a std::mutex can't be
  // locked twice by one thread.
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  EXPECT_TRUE(gWorkerQueues.openQueue.empty());
}

// Follows a save over the open file through the handler: the toast appears, the page state at the
// save is kept, and one open request is queued for the worker.
TEST_F(JobCompletionFlow, SavedFileIsReopenedWithItsPasswordWhileStillBusy) {
  gBusy = true;
  Job job = Finished(JobKind::SavePdf);
  job.outputIsOpenFile = true;
  job.output = L"C:\\docs\\a.pdf";
  job.sources = {MakeSource(5, L"C:\\docs\\a.pdf", "pw")};
  job.pages = {PageOf(1, 5), PageOf(2, 5)};
  OnJobDone(HeapJob(std::move(job)).release());
  EXPECT_TRUE(gBusy);  // the reload ends it
  EXPECT_TRUE(gToast.visible);
  EXPECT_FALSE(gToast.spinner);
  EXPECT_EQ(gToast.text, L"已存储「a.pdf」");
  EXPECT_EQ(gSavedOutputPath, L"C:\\docs\\a.pdf");
  // True because the job's output path is also the path of one of its sources.
  EXPECT_TRUE(gSaveReplacedSource);
  EXPECT_EQ(gStateAtSave.pages.size(), 2u);
  EXPECT_TRUE(launched.empty());
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  ASSERT_EQ(gWorkerQueues.openQueue.size(), 1u);
  EXPECT_TRUE(gWorkerQueues.openQueue.front().reloadAfterSave);
  ASSERT_EQ(gWorkerQueues.openQueue.front().paths.size(), 1u);
  EXPECT_EQ(gWorkerQueues.openQueue.front().paths[0], L"C:\\docs\\a.pdf");
  // The password is filed under the file's path, so the reload can open the file without asking
  // for it.
  EXPECT_EQ(gWorkerQueues.openQueue.front().passwords[L"C:\\docs\\a.pdf"], "pw");
}

TEST_F(JobCompletionFlow, ExportRevealsTheFolderOrSelectsTheFile) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = temp;
  // GetTempPathW returns a path with a trailing backslash. It is removed so that the appended file
  // name below doesn't get a double separator.
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  // The job doesn't say whether its path is a folder, so the handler has to check the disk. The
  // second path doesn't exist and so takes the route that selects a file.
  for (const std::wstring& path : {folder, folder + L"\\no-such-file-of-tessaro.pdf"}) {
    gBusy = true;
    Job job = Finished(JobKind::Split);
    job.count = 2;
    job.outputPath = path;
    OnJobDone(HeapJob(std::move(job)).release());
    EXPECT_FALSE(gBusy);
    EXPECT_EQ(gToast.text, L"已拆成 2 个 PDF");
  }
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0].file, folder);
  EXPECT_EQ(launched[0].parameters, L"");
  EXPECT_EQ(launched[1].file, L"explorer.exe");
  EXPECT_EQ(launched[1].parameters, L"/select,\"" + folder + L"\\no-such-file-of-tessaro.pdf\"");
}

// Extracted images are revealed by opening their folder; a result path that is no folder (a file
// put there since) is not handed to the shell at all.
TEST_F(JobCompletionFlow, ExtractedImagesOpenOnlyAnExistingFolder) {
  std::wstring folder = MakeTestFolder(L"reveal");
  std::wstring file = folder + L"\\run.cmd";
  ASSERT_TRUE(WriteTestFile(file, "echo"));
  for (const std::wstring& path : {folder, file}) {
    Job job = Finished(JobKind::ExtractImages);
    job.count = 3;
    job.outputPath = path;
    OnJobDone(HeapJob(std::move(job)).release());
    EXPECT_EQ(gToast.text, L"已取出 3 张图片");
  }
  // Two jobs finished and both showed their toast, but only the folder was launched.
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].file, folder);
}

TEST_F(JobCompletionFlow, ClosingWhileBusyIsRefusedWithAToast) {
  gBusy = true;
  // An edited document would normally bring up the save question. The busy check comes first, so
  // only the toast appears.
  gDoc.edited = true;
  EXPECT_FALSE(ViewCanClose());
  EXPECT_TRUE(gToast.visible);
  EXPECT_TRUE(gToast.spinner);
  EXPECT_EQ(gToast.text, L"正在存储，存完再关");
  EXPECT_FALSE(gDialogs.open);
  EXPECT_FALSE(gCloseAfterSave);
}

// A job thread that could not post its result leaves word of it; the close that follows ends the
// busy state instead of waiting for a result that never comes.
TEST_F(JobCompletionFlow, ALostJobResultDoesNotKeepTheWindowOpen) {
  gMainWnd = nullptr;
  auto* request = new Job();
  request->kind = JobKind::Word;
  // Joining makes sure the thread has left its word before ViewCanClose looks for it.
  std::thread(RunJobThread, request).join();  // no window to post to
  gBusy = true;
  ShowBusyToast(L"正在存储…", true);
  EXPECT_TRUE(ViewCanClose());
  EXPECT_FALSE(gBusy);
  EXPECT_FALSE(gToast.visible);
  // Word of it is taken once: a later job that is really running still holds the window.
  gBusy = true;
  // The document is unedited, so the busy flag is the only thing that can refuse this close.
  EXPECT_FALSE(ViewCanClose());
  EXPECT_TRUE(gBusy);
}

TEST_F(JobCompletionFlow, UneditedClosesEditedAsksOnce) {
  EXPECT_TRUE(ViewCanClose());
  gDoc.edited = true;
  gDoc.path = L"C:\\docs\\合同.pdf";
  EXPECT_FALSE(ViewCanClose());
  EXPECT_FALSE(ViewCanClose());  // a second close while the question waits asks nothing more
  ASSERT_TRUE(gDialogs.open);
  // The title uses the file name without folder or extension: "C:\docs\合同.pdf" becomes "合同".
  EXPECT_EQ(gDialogs.spec.title, L"要存储对「合同」的修改吗？");
  EXPECT_TRUE(gDialogs.queue.empty());

  CloseDialog(1);  // cancel: nothing changes
  EXPECT_TRUE(gDoc.edited);
  EXPECT_FALSE(gCloseAfterSave);
  EXPECT_FALSE(ViewCanClose());  // asked again after the answer
  EXPECT_TRUE(gDialogs.open);
  // The cancelled dialog no longer counts as pending, so the new question is shown afresh and
  // isn't taken for the one being closed.
  EXPECT_FALSE(gDialogs.closing);
  EXPECT_EQ(gDialogs.spec.title, L"要存储对「合同」的修改吗？");
}

TEST_F(JobCompletionFlow, AnswersOfTheCloseQuestion) {
  gDoc.edited = true;
  AnswerCloseQuestion(static_cast<int32_t>(CloseAnswer::Cancel));
  EXPECT_TRUE(gDoc.edited);
  // Save without a job started (here: no pages to save): the close is not kept pending.
  AnswerCloseQuestion(static_cast<int32_t>(CloseAnswer::Save));
  EXPECT_FALSE(gCloseAfterSave);
  // Don't save: the next close passes without a question.
  AnswerCloseQuestion(static_cast<int32_t>(CloseAnswer::DontSave));
  EXPECT_FALSE(gDoc.edited);
  EXPECT_TRUE(ViewCanClose());
}

TEST_F(JobCompletionFlow, EditControlColours) {
  // A memory device context keeps its text and background colours without any window, so they can
  // be read back after each call.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // Made-up handles: they only need to differ from each other and from the unknown one used
  // further down.
  HWND field = reinterpret_cast<HWND>(0x1111), note = reinterpret_cast<HWND>(0x2222);
  gFieldEdit = field;
  gNoteEdit = note;
  MarkupObject mark;
  mark.id = 42;
  mark.color[0] = 0.0f;
  mark.color[1] = 0.0f;
  mark.color[2] = 1.0f;
  gDoc.marks.push_back(mark);
  // The note's text colour comes from the mark with this id, here pure blue. An id that matches no
  // mark gives the fallback colour.
  gEditingMark = 42;

  HBRUSH fieldBrush = OnEditControlColors(dc, field);
  ASSERT_NE(fieldBrush, nullptr);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(OnEditControlColors(dc, note), fieldBrush);  // one brush, kept
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
  gEditingMark = 7;  // not found
  OnEditControlColors(dc, note);
  EXPECT_EQ(GetTextColor(dc), RGB(26, 26, 30));
  // A control that is neither of the two edits gets no brush, and neither does a null handle.
  EXPECT_EQ(OnEditControlColors(dc, reinterpret_cast<HWND>(0x3333)), nullptr);
  EXPECT_EQ(OnEditControlColors(dc, nullptr), nullptr);

  // SetUp doesn't reset these three, so they are put back here; otherwise later tests would see
  // the made-up handles.
  gFieldEdit = gNoteEdit = nullptr;
  gEditingMark = -1;
  DeleteDC(dc);
}

}  // namespace
