// The end of a background job (its result shown, its output revealed, a saved file reopened) and
// the window's close check with its save-before-close question. The handlers themselves
// (OnJobDone, ViewCanClose, OnEditControlColors, StopSpeaking) are declared in view/View.h; the
// decisions behind them are plain functions over plain records, declared here.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "output/Job.h"
#include "shell/Dialogs.h"

// Script export commands set this: Word, Excel and image-extraction results are not revealed.
extern bool gScriptNoReveal;

// The text after the last backslash or slash, or the whole path when it has neither.
std::wstring FileNameOf(const std::wstring& path);

// How a finished job's output is shown in Explorer.
enum class RevealKind {
  None,
  Folder,        // open the folder; nothing when the path is not an existing folder
  File,          // open Explorer with the file selected
  FolderOrFile,  // Folder when the path names an existing folder, else File
};

// What a finished job does, decided from the job and the close-after-save flag.
struct JobDoneOutcome {
  bool keepBusy = false;      // the reopening of the saved file ends the busy state
  bool failed = false;        // hide the toast, drop a pending close, show the message
  std::wstring title;         // title of the failure message
  std::wstring text;          // failure: the job's error; success: the toast
  RevealKind reveal = RevealKind::None;
  std::wstring revealPath;
  bool reload = false;        // reopen the output in place of the document
  bool closeWindow = false;   // the pending close is carried out now
};
JobDoneOutcome DecideJobDone(const Job& job, bool closeAfterSave, bool scriptNoReveal);

// The shell launch (verb "open", shown normally) that reveals a path; an empty file for None.
// pathIsFolder tells whether the path names an existing folder; only then is the path itself
// opened.
struct ShellLaunch {
  std::wstring file;
  std::wstring parameters;
};
ShellLaunch RevealLaunch(RevealKind kind, const std::wstring& path, bool pathIsFolder);

// How a saved file is reopened: with the password of the one source all the job's pages come
// from, or the new password when the save set one, or none when it removed it; and whether a
// source of the job was the output file itself (ordinal comparison ignoring case).
struct ReloadPlan {
  std::string password;  // UTF-8
  bool replacedSource = false;
};
ReloadPlan PlanReload(const Job& job);

// The save-before-close question for the document's base name. Its answers: 0 don't save, 1
// cancel (also Esc), 2 save.
DialogSpec MakeCloseQuestion(const std::wstring& baseName);
enum class CloseAnswer { DontSave = 0, Cancel = 1, Save = 2 };
// Whether a dialog with that title is on screen and taking input, or waiting in the queue.
bool IsDialogPending(const DialogState& dialogs, const std::wstring& title);

// The text colour of the in-place markup-text editor: the mark's colour (components x 255,
// truncated), or RGB(26, 26, 30) when the mark is not found.
COLORREF NoteEditTextColor(const MarkupObject* mark);

// Runs the answer of the save-before-close question (the question's callback).
void AnswerCloseQuestion(int32_t button);

// When a close waits for the running save: saves the settings and placement, shows the
// neighbouring tab, destroys the main window and returns true. False (nothing done) otherwise.
bool CarryOutPendingClose();

// How OnJobDone reveals an output; tests replace it.
extern void (*gLaunchShell)(const ShellLaunch& launch);
