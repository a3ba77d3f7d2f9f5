// The decisions of job completion and closing, over plain records.
#include <algorithm>

#include "commands/CommonSource.h"
#include "engine/FileHelpers.h"
#include "view/JobCompletion.h"

namespace {

std::wstring Count(int32_t n) { return std::to_wstring(n); }

// Sizes are compared as "before → after" only when the saving is worth showing; otherwise the
// toast says that the file was already lean and gives the new size alone.
std::wstring CompressedToast(const Job& job) {
  std::wstring savedAs = L"，存为「" + FileNameOf(job.output) + L"」";
  // Both sizes must be known and the output more than 5% smaller: from 1000 bytes, 940 counts as
  // smaller and 960 does not.
  bool smaller = job.outputBytes > 0 && job.inputBytes > 0 &&
                 static_cast<double>(job.inputBytes) * 0.95 > static_cast<double>(job.outputBytes);
  if (smaller)
    return L"已压缩：" + FormatFileSize(job.inputBytes) + L" → " + FormatFileSize(job.outputBytes) + savedAs;
  return L"这份文件本来就很精简，压缩后 " + FormatFileSize(job.outputBytes) + savedAs;
}

// The toast and the reveal of a successful job.
void DescribeSuccess(const Job& job, bool scriptNoReveal, JobDoneOutcome& out) {
  // These kinds are settled before the compress flag is looked at, so they keep their own toast
  // even when it is set.
  switch (job.kind) {
    case JobKind::ExportImages:
    case JobKind::Split:
      out.text = job.kind == JobKind::ExportImages ? L"已导出 " + Count(job.count) + L" 张图片"
                                                   : L"已拆成 " + Count(job.count) + L" 个 PDF";
      out.reveal = RevealKind::FolderOrFile;
      out.revealPath = job.outputPath;
      return;
    default: break;
  }
  // For the remaining kinds compression takes over the toast, so this must stay ahead of the
  // second switch.
  if (job.compress) {
    out.text = CompressedToast(job);
    // Output that is the open file is reopened in the window, so Explorer is not shown.
    if (!job.outputIsOpenFile) {
      out.reveal = RevealKind::File;
      out.revealPath = job.output;
    }
    return;
  }
  switch (job.kind) {
    case JobKind::Print: out.text = L"已送去打印"; return;
    case JobKind::ExtractImages:
      out.text = L"已取出 " + Count(job.count) + L" 张图片";
      // A script holds back only the reveal; the toast text is set either way.
      if (!scriptNoReveal) {
        out.reveal = RevealKind::Folder;
        out.revealPath = job.outputPath;
      }
      return;
    case JobKind::Word:
    case JobKind::Excel:
      out.text = L"已导出「" + FileNameOf(job.output) + L"」";
      if (!scriptNoReveal) {
        out.reveal = RevealKind::File;
        out.revealPath = job.output;
      }
      return;
    case JobKind::LongImage:
      if (job.count < 2)
        out.text = L"已存储「" + FileNameOf(job.outputPath) + L"」";
      else
        out.text = L"长图太长，分成了 " + Count(job.count) + L" 张：「" + FileNameOf(job.outputPath) + L"」等";
      return;
    default:
      out.text = L"已存储「" + FileNameOf(job.output) + L"」";
      if (!job.notice.empty()) out.text += L"（" + job.notice + L"）";
      return;
  }
}

}  // namespace

// A path that ends in a slash gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Changes nothing itself; OnJobDone acts on the record. On failure neither reload nor closeWindow
// is set, so a failed save cannot close the window.
JobDoneOutcome DecideJobDone(const Job& job, bool closeAfterSave, bool scriptNoReveal) {
  JobDoneOutcome out;
  out.keepBusy = job.ok && job.outputIsOpenFile;
  if (!job.ok) {
    out.failed = true;
    out.title = JobFailureTitle(job.kind);
    out.text = job.error;
    return out;
  }
  DescribeSuccess(job, scriptNoReveal, out);
  // Reloading and closing exclude each other: a save over the open file reports only the reload,
  // even while a close is waiting.
  if (job.outputIsOpenFile)
    out.reload = true;
  else
    out.closeWindow = closeAfterSave;
  return out;
}

// An empty file in the result means there is nothing to launch, which Reveal checks before calling
// the shell.
ShellLaunch RevealLaunch(RevealKind kind, const std::wstring& path, bool pathIsFolder) {
  if (kind == RevealKind::None || path.empty()) return {};
  // Only a folder is handed to the shell's "open": on a file it would start that file.
  if (pathIsFolder && (kind == RevealKind::Folder || kind == RevealKind::FolderOrFile)) return {path, L""};
  // A folder was asked for but the path is not one, so nothing opens.
  if (kind == RevealKind::Folder) return {};
  // The quotes keep a path with spaces in one piece.
  return {L"explorer.exe", L"/select,\"" + path + L"\""};
}

// The later rules override the earlier ones: the common source's password, then a newly set one,
// then none after removal. Without a common source it starts empty. The result is plain text,
// which StartReload wipes after use.
ReloadPlan PlanReload(const Job& job) {
  ReloadPlan plan;
  if (const Source* common = FindCommonSource(job.pages, job.sources)) plan.password = common->password;
  if (job.settings.passwordMode == PasswordMode::Set) plan.password = job.settings.newPassword;
  if (job.settings.passwordMode == PasswordMode::Remove) plan.password.clear();
  plan.replacedSource = std::any_of(job.sources.begin(), job.sources.end(),
                                    [&](const Source& s) { return SamePathIgnoringCase(s.path, job.output); });
  return plan;
}

DialogSpec MakeCloseQuestion(const std::wstring& baseName) {
  DialogSpec spec;
  spec.title = L"要存储对「" + baseName + L"」的修改吗？";
  spec.message = L"不存储的话，这次的修改会丢掉。";
  // The order must match CloseAnswer, as the button's index is cast to it.
  spec.buttons = {L"不存储", L"取消", L"存储"};
  spec.cancelIndex = static_cast<int32_t>(CloseAnswer::Cancel);
  return spec;
}

// A dialog already closing does not count, so the question can be asked again. The match is by
// title, which for the close question includes the document's name.
bool IsDialogPending(const DialogState& dialogs, const std::wstring& title) {
  if (dialogs.open && !dialogs.closing && dialogs.spec.title == title) return true;
  return std::any_of(dialogs.queue.begin(), dialogs.queue.end(),
                     [&](const DialogSpec& spec) { return spec.title == title; });
}

COLORREF NoteEditTextColor(const MarkupObject* mark) {
  if (!mark) return RGB(26, 26, 30);
  // Clamps before the cast: 0.5 gives 127, 1.2 gives 255, and a negative value or NaN gives 0.
  auto byte = [](float c) -> BYTE { return c >= 1.0f ? 255 : c > 0.0f ? static_cast<BYTE>(c * 255.0f) : 0; };
  return RGB(byte(mark->color[0]), byte(mark->color[1]), byte(mark->color[2]));
}
