// The program's own temporary files in its temporary folder. Some hold the pages of a protected
// document without its password (intermediate PDFs, filled-in form copies, dragged pages), so
// they go on every way out of the run that made them, and whatever a run could not delete (the
// process ended first) is purged when the program next starts.
#pragma once

#include <windows.h>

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
// "form-", "crop-", "nup-", "drag-", "conv-" or "id-", the id in decimal, then "-"); 0 for any
// other name.
DWORD TempFileOwner(const std::wstring& name);

// True while a process of that id runs (or cannot be looked at, which counts as running).
bool IsProcessRunning(DWORD pid);

// Deletes the program's temporary files and folders in `folder` whose process no longer runs;
// files of running copies (this one included) and every other name stay. Failures are ignored.
void PurgeStaleTempFiles(const std::wstring& folder,
                         const std::function<bool(DWORD)>& running = IsProcessRunning);
