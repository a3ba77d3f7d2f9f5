// The end of a background job on the UI thread, the window's close check, the colours of the
// in-place editors and stopping speech when the window goes.
#include "view/JobCompletion.h"

#include <shellapi.h>

#include <memory>

#include "commands/DocumentCommands.h"
#include "commands/SpeechVoice.h"
#include "engine/DocumentNames.h"
#include "engine/OpenFiles.h"
#include "shell/AppState.h"
#include "shell/Settings.h"
#include "shell/TabGroups.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewState.h"
#include "view/WorkerResults.h"

bool gScriptNoReveal = false;

namespace {

// A launch that fails is ignored, without an error box of the shell's own.
void LaunchWithShell(const ShellLaunch& launch) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = launch.file.c_str();
  info.lpParameters = launch.parameters.empty() ? nullptr : launch.parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

bool IsExistingFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void Reveal(RevealKind kind, const std::wstring& path) {
  if (kind == RevealKind::None || path.empty()) return;
  ShellLaunch launch = RevealLaunch(kind, path, IsExistingFolder(path));
  if (!launch.file.empty() && gLaunchShell) gLaunchShell(launch);
}

void StartReload(const Job& job) {
  ReloadPlan plan = PlanReload(job);
  RememberSaveForReload(job.pages, job.marks, job.settings, job.outline, job.output, plan.replacedSource);
  OpenFile(job.output, plan.password);
  SecureZeroMemory(plan.password.data(), plan.password.size());
}

HBRUSH WhiteEditBrush() {
  static HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
  return brush;
}

}  // namespace

void (*gLaunchShell)(const ShellLaunch& launch) = &LaunchWithShell;

void OnJobDone(Job* finished) {
  std::unique_ptr<Job> job(finished);
  if (!job) return;
  JobDoneOutcome outcome = DecideJobDone(*job, gCloseAfterSave, gScriptNoReveal);
  if (!outcome.keepBusy) {
    gBusy = false;
    DrainDeferredResults();
  }
  if (outcome.failed) {
    gToast.visible = false;
    gNeedsRepaint = true;
    gCloseAfterSave = false;
    ShowMessage(outcome.title, outcome.text);
  } else {
    ShowBusyToast(outcome.text, false);
    Reveal(outcome.reveal, outcome.revealPath);
    if (outcome.reload)
      StartReload(*job);
    else if (outcome.closeWindow)
      CarryOutPendingClose();
  }
  gNeedsRepaint = true;
  DestroyJobWithResult(*job);
}

bool CarryOutPendingClose() {
  if (!gCloseAfterSave) return false;
  SaveWindowAndViewSettings();
  ShowNeighbourTab(gMainWnd);
  if (gMainWnd) DestroyWindow(gMainWnd);
  return true;
}

bool ViewCanClose() {
  if (gBusy && TakeLostJobReport()) {
    // The job ended but its result never arrived: nothing else would end the busy state.
    gBusy = false;
    gToast.visible = false;
    gNeedsRepaint = true;
    DrainDeferredResults();
  }
  if (gBusy) {
    ShowBusyToast(L"正在存储，存完再关", true);
    return false;
  }
  if (!gDoc.edited) return true;
  DialogSpec question = MakeCloseQuestion(GetCurrentBaseName());
  // Every further close (a second click, a held Alt+F4, the session's end) while the question
  // waits would otherwise queue the same question again.
  if (!IsDialogPending(gDialogs, question.title)) {
    question.onClose = [](int32_t button) { AnswerCloseQuestion(button); };
    ShowDialog(std::move(question));
  }
  return false;
}

void AnswerCloseQuestion(int32_t button) {
  switch (static_cast<CloseAnswer>(button)) {
    case CloseAnswer::DontSave:
      gDoc.edited = false;
      if (gMainWnd) PostMessageW(gMainWnd, WM_CLOSE, 0, 0);
      return;
    case CloseAnswer::Save:
      gCloseAfterSave = true;
      SaveDocument();
      if (!gBusy) gCloseAfterSave = false;  // nothing to save, or the file choice was cancelled
      return;
    default:
      return;
  }
}

HBRUSH OnEditControlColors(HDC dc, HWND control) {
  if (!control) return nullptr;
  if (control == gSearchEdit) return SearchBoxColors(dc);
  if (control == gFieldEdit) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    return WhiteEditBrush();
  }
  if (control == gNoteEdit) {
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, NoteEditTextColor(gEditingMark >= 0 ? FindMark(gEditingMark) : nullptr));
    return WhiteEditBrush();
  }
  return nullptr;
}

void StopSpeaking() {
  if (!gSpeech) return;
  gSpeech->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
  gSpeech->Release();
  gSpeech = nullptr;
}
