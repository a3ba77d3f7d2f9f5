// The words of the script verb "cmd": the document commands of the menus, and the exports that
// the script starts itself.
#include "commands/DocumentCommands.h"
#include "commands/SaveCommands.h"
#include "engine/Worker.h"
#include "output/Job.h"
#include "selftest/SelfTest.h"
#include "view/ContextMenu.h"
#include "view/Document.h"
#include "view/JobCompletion.h"
#include "view/TextSelection.h"
#include "view/ViewState.h"

namespace {

// An export of all pages whose output the job's end does not reveal. Like the job verbs, it is
// dropped while another job runs.
void StartExport(JobKind kind, const std::wstring& output, const wchar_t* toast) {
  if (gBusy) return;
  Job job;
  InitJob(job);
  job.kind = kind;
  job.pages = gDoc.pages;
  job.output = output;
  gScriptNoReveal = true;
  StartJob(std::move(job), toast);
}

void DeleteFirstBookmark() {
  for (const auto& [sourceId, items] : gDoc.outline) {
    if (items.empty()) continue;
    DeleteBookmark(sourceId, 0);
    return;
  }
}

bool TakePrefix(const std::wstring& word, const wchar_t* prefix, std::wstring& rest) {
  std::wstring p = prefix;
  if (word.compare(0, p.size(), p) != 0) return false;
  rest = word.substr(p.size());
  return true;
}

}  // namespace

void RunScriptCmdWord(const std::wstring& word) {
  std::wstring rest;
  if (word == L"setpw") CmdSetPassword();
  else if (word == L"rmpw") CmdRemovePassword();
  else if (word == L"selpage") SelectPageText();
  else if (word == L"crop") CropCommand();
  else if (word == L"ocr") ToggleOcrOnSave();
  else if (word == L"nup2") StartLayoutJob(2);
  else if (word == L"blanks") StartBlankPageJob();
  else if (word == L"info") CmdDocInfo();
  else if (word == L"night") SetNightMode(!gNightMode);
  else if (word == L"speak") ReadAloud();
  else if (word == L"bookmark") CmdAddBookmark();
  else if (word == L"delbm") DeleteFirstBookmark();
  else if (TakePrefix(word, L"images:", rest)) StartExport(JobKind::ExtractImages, rest, L"正在取出图片…");
  else if (word == L"nup4") StartLayoutJob(4);
  else if (word == L"a4") StartLayoutJob(1);
  else if (TakePrefix(word, L"word:", rest)) StartExport(JobKind::Word, rest, L"正在导出…");
  else if (TakePrefix(word, L"excel:", rest)) StartExport(JobKind::Excel, rest, L"正在导出…");
  else if (word == L"trim") TrimMargins();
  else if (word == L"redact") RedactCommand();
}
