// The program's own temporary files in its temporary folder. Some hold the pages of a protected
// document without its password (intermediate PDFs, filled-in form copies, dragged pages), so
// they go on every way out of the run that made them, and whatever a run could not delete (the
// process ended first) is purged when the program next starts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// An intermediate PDF of one output run. When the run ends, however it ends (an exception
// included), the worker lets go of the file and it is deleted.
struct IntermediatePdf {
  std::wstring path;
  IntermediatePdf() = default;
  IntermediatePdf(const IntermediatePdf&) = delete;
  IntermediatePdf& operator=(const IntermediatePdf&) = delete;
  ~IntermediatePdf();
};

// Lets the worker go of the file, deletes it and forgets its path (the early end of the same).
void DeleteIntermediatePdf(IntermediatePdf& pdf);

// The process id in the name of one of the program's temporary files or folders ("export-",
// "form-", "crop-", "nup-", "drag-", "conv-" or "id-", the id in decimal, then "-"; or a stamp
// picture being written: its name, ".", the id, ".", the tick count, ".tmp"); 0 for any other name.
DWORD TempFileOwner(const std::wstring& name);

// True for the name of a stamp picture read back from a file: "sig-", 16 lower-case hexadecimal
// digits, ".png".
bool IsStampImageName(const std::wstring& name);

// True for a stamp picture last created or written at `changedAt` that may go at `now` (file
// times) while no other copy of the program runs: such a picture is named by its bytes, not by the
// copy that read it, so only its age and the running copies tell that no window shows it.
bool IsStaleStampImage(const std::wstring& name, uint64_t changedAt, uint64_t now);

// True while a process of that id runs (or cannot be looked at, which counts as running).
bool IsProcessRunning(DWORD pid);

// True while another copy of the program runs (a process named as this one or "Tessaro.exe"), or
// when that cannot be told.
bool IsOtherCopyRunning();

// Deletes the program's temporary files and folders in `folder` whose process no longer runs,
// and, when no other copy runs, the stamp pictures older than a day; files of running copies
// (this one included) and every other name stay. Failures are ignored.
void PurgeStaleTempFiles(const std::wstring& folder, const std::function<bool(DWORD)>& running = IsProcessRunning,
                         const std::function<bool()>& otherCopyRuns = IsOtherCopyRunning);

// The process id in the name of a save's output under construction left beside its target:
// `targetName`, ".", the id in decimal, ".tmp" (the target's name compared as Windows compares
// file names); 0 for any other name.
DWORD SaveLeftoverOwner(const std::wstring& name, const std::wstring& targetName);

// Deletes the outputs under construction of earlier saves to `target` (beside it) whose process
// no longer runs: a save ended by a crash or a kill leaves one. This process's own name, those of
// running processes and every other name stay. Failures are ignored.
void PurgeSaveLeftovers(const std::wstring& target, const std::function<bool(DWORD)>& running = IsProcessRunning);
