/*
 * The save, compress, extract and split commands turn the user's choice of target into a Job and
 * pass it to StartJob. They first make sure that no job is running and that pages are open, and an
 * empty answer from a dialog ends them with nothing changed. StartJob adds the document's own
 * data, raises gBusy and gives a heap copy of the job to a background thread.
 */
#include "commands/SaveCommands.h"

#include "commands/FileDialogs.h"
#include "commands/SaveRules.h"
#include "engine/DocumentNames.h"
#include "engine/OwnThread.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/MarkupEditing.h"
#include "view/View.h"
#include "view/ViewState.h"

namespace {

bool LaunchDetachedJobThread(Job* request) {
  return RunOnOwnThread([request] { RunJobThread(request); });
}

bool Ready() { return !gBusy && !gDoc.pages.empty(); }

Job MakeSaveJob(std::vector<PageItem> pages, const std::wstring& output) {
  Job job;
  job.kind = JobKind::SavePdf;
  job.pages = std::move(pages);
  job.output = output;
  return job;
}

}  // namespace

bool (*gLaunchJobThread)(Job* request) = LaunchDetachedJobThread;

void StartJob(Job job, const std::wstring& toastText) {
  // Both editors are closed before anything is copied, because the job carries a snapshot: later
  // changes to gDoc do not reach it.
  if (gNoteEdit) EndAnnotEdit(false);
  if (gFieldEdit) EndFormEdit(false, 0);

  // The caller copied job.pages earlier, so sizes that arrive now have to be put into that copy
  // too.
  if (TakeLaterOpenFactsNow()) TakeCurrentPageSizes(job.pages);
  job.sources = gDoc.sources;
  job.outline = gDoc.outline;
  job.marks = gDoc.marks;
  job.settings = gDoc.settings;
  // Numbers are positions in the whole document: a job of its third and fifth pages gets 3 and 5,
  // not 1 and 2.
  job.pageNumbers = NumberJobPages(gDoc.pages, job.pages);
  if (job.baseName.empty()) job.baseName = GetCurrentBaseName();

  gBusy = true;
  ShowBusyToast(toastText, true);
  gNeedsRepaint = true;

  // Kept aside because the request is already deleted when the failure title is chosen.
  JobKind kind = job.kind;
  auto* request = new Job();
  MoveAssignJob(*request, job);
  // Once this returns true the thread owns the request, so it must not be touched here again.
  if (!gLaunchJobThread(request)) {
    // No thread: nothing will ever report back, so the window must not stay busy.
    if (request->printerDc) DeleteDC(request->printerDc);
    delete request;
    gBusy = false;
    gToast.visible = false;
    ShowMessage(JobFailureTitle(kind), L"内存不够，没做完。少选几页再试。");
    gNeedsRepaint = true;
  }
}

std::wstring FormatPageRangeLabel(const std::vector<PageItem>& pages) {
  return FormatPageRangeLabelOf(gDoc.pages, pages);
}

bool IsOpenSourcePath(const std::wstring& path) { return IsSourcePath(gDoc.sources, path); }

void SaveDocument() {
  switch (DecideSave(gBusy, !gDoc.pages.empty(), gDoc.path, gDoc.edited)) {
    case SaveAction::Nothing:
      return;
    case SaveAction::SaveAs:
      SaveDocumentAs();
      return;
    case SaveAction::NothingToSave:
      ShowBusyToast(L"没有要存储的修改", false);
      return;
    case SaveAction::Save: {
      Job job = MakeSaveJob(gDoc.pages, gDoc.path);
      job.outputIsOpenFile = true;
      StartJob(std::move(job), L"正在存储…");
      return;
    }
  }
}

void SaveDocumentAs() {
  if (!Ready()) return;
  std::wstring path = AskSavePath(L"存储为", GetCurrentBaseName() + L".pdf", L"PDF", L"pdf");
  if (path.empty()) return;
  Job job = MakeSaveJob(gDoc.pages, path);
  job.outputIsOpenFile = true;
  StartJob(std::move(job), L"正在存储…");
}

void CompressDocumentAs() {
  if (!Ready()) return;
  std::wstring path =
      AskSavePath(L"压缩后存储为", GetCurrentBaseName() + L"（压缩）.pdf", L"PDF", L"pdf");
  if (path.empty()) return;
  Job job = MakeSaveJob(gDoc.pages, path);
  job.compress = true;
  // Save As sets this flag for whatever path was chosen; here it depends on whether the target is
  // one of the open sources.
  job.outputIsOpenFile = IsOpenSourcePath(path);
  StartJob(std::move(job), L"正在压缩…");
}

void SaveSelectedPagesAs() {
  if (!Ready() || gSelection.empty()) return;
  std::vector<PageItem> pages = GetSelectedPages();
  if (pages.empty()) return;
  std::wstring name = GetCurrentBaseName() + FormatPageRangeLabel(pages) + L".pdf";
  std::wstring path = AskSavePath(L"把选中的页存为新 PDF", name, L"PDF", L"pdf");
  if (path.empty()) return;
  // The job holds just the selected pages, so an open source is refused as the target before a job
  // starts.
  if (IsOpenSourcePath(path)) {
    ShowMessage(L"不能存到这个名字",
                L"这个文件正在编辑，覆盖它会丢掉没选中的页。请换一个文件名。");
    return;
  }
  StartJob(MakeSaveJob(std::move(pages), path), L"正在存储…");
}

void SplitToFolder() {
  if (!Ready()) return;
  std::wstring folder = AskFolder(L"拆分后的文件放在哪里");
  if (folder.empty()) return;
  Job job;
  job.kind = JobKind::Split;
  job.pages = gDoc.pages;
  job.output = folder;
  StartJob(std::move(job), L"正在拆分…");
}
