// Starting jobs from the window's document and the save command's choices, without a thread:
// the thread starter is replaced so the test sees exactly what a job would get.
#include <gtest/gtest.h>

#include "commands/SaveCommands.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/ViewState.h"

namespace {

// Drives StartJob and SaveDocument through the window's globals and inspects the Job that reaches
// the launch hook. SetUp installs FakeLaunch and rebuilds the document, toast, dialog and busy
// flag, so each test begins with one edited PDF of two pages. A launched job is only recorded in
// gStarted and never runs, so the busy flag stays set after a start until a test or TearDown
// clears it.
std::vector<Job> gStarted;
bool gThreadsAvailable = true;

// On true the request has been taken over: its content is moved out and the emptied Job is freed
// here. On false it is neither read nor freed, so it stays with the caller.
bool FakeLaunch(Job* request) {
  if (!gThreadsAvailable) return false;
  gStarted.push_back(std::move(*request));
  delete request;
  return true;
}

class SaveCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    gLaunchJobThread = FakeLaunch;
    gStarted.clear();
    gThreadsAvailable = true;
    gBusy = false;
    gToast = ToastState{};
    gDialogs = DialogState{};
    gDoc = Document{};
    Source a;
    a.id = 3;
    a.path = L"C:\\docs\\report.pdf";
    a.displayName = L"report";
    a.pageCount = 2;
    gDoc.sources = {a};
    for (int32_t i = 0; i < 2; ++i) {
      PageItem p;
      p.id = 10 + i;
      p.sourceId = 3;
      p.pageIndex = i;
      gDoc.pages.push_back(p);
    }
    MarkupObject mark;
    mark.pageId = 11;
    gDoc.marks = {mark};
    gDoc.outline[3] = {OutlineItem{L"Intro", 0, 0}};
    gDoc.settings.title = L"Report";
    gDoc.path = L"C:\\docs\\report.pdf";
    gDoc.edited = true;
  }
  void TearDown() override { gBusy = false; }
};

TEST_F(SaveCommands, StartJobHandsTheDocumentToTheJob) {
  Job job;
  job.kind = JobKind::SavePdf;
  PageItem stranger;
  stranger.id = 99;
  // The document holds ids 10 and 11 in that order, so page 11 is numbered 2, the unknown page 99
  // gets 0 and page 10 gets 1.
  job.pages = {gDoc.pages[1], stranger, gDoc.pages[0]};
  job.output = L"C:\\out.pdf";
  StartJob(std::move(job), L"正在存储…");
  ASSERT_EQ(gStarted.size(), 1u);
  const Job& started = gStarted[0];
  EXPECT_EQ(started.pageNumbers, (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(started.sources.size(), 1u);
  EXPECT_EQ(started.marks.size(), 1u);
  EXPECT_EQ(started.outline.at(3).at(0).title, L"Intro");
  EXPECT_EQ(started.settings.title, L"Report");
  EXPECT_EQ(started.baseName, L"report");
  EXPECT_EQ(started.output, L"C:\\out.pdf");
  EXPECT_TRUE(gBusy);
  EXPECT_TRUE(gToast.visible);
  EXPECT_TRUE(gToast.spinner);
  EXPECT_EQ(gToast.text, L"正在存储…");
}

TEST_F(SaveCommands, AJobWithoutAThreadLeavesTheWindowFreeAndSaysSo) {
  gThreadsAvailable = false;
  Job job;
  job.pages = gDoc.pages;
  job.output = L"C:\\out.pdf";
  StartJob(std::move(job), L"正在存储…");
  EXPECT_TRUE(gStarted.empty());
  EXPECT_FALSE(gBusy);
  EXPECT_FALSE(gToast.visible);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"没能存储");
  EXPECT_EQ(gDialogs.spec.message, L"内存不够，没做完。少选几页再试。");
}

TEST_F(SaveCommands, SaveWritesTheOpenFileOnlyWhenThereIsSomethingToSave) {
  SaveDocument();
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gStarted[0].kind, JobKind::SavePdf);
  EXPECT_EQ(gStarted[0].output, L"C:\\docs\\report.pdf");
  EXPECT_TRUE(gStarted[0].outputIsOpenFile);
  EXPECT_FALSE(gStarted[0].compress);
  EXPECT_EQ(gStarted[0].pages.size(), 2u);

  SaveDocument();  // busy: nothing, not even a toast
  EXPECT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gToast.text, L"正在存储…");

  // No job ever finishes here, so the flag is cleared by hand; otherwise the busy check would hide
  // the unedited case.
  gBusy = false;
  gDoc.edited = false;
  SaveDocument();
  EXPECT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gToast.text, L"没有要存储的修改");
  EXPECT_FALSE(gToast.spinner);
}

}  // namespace
