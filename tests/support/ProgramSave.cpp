/*
 * Saves over a running program's file and then shuts the program down; a failed first read skips
 * only the save, leaving `after` empty.
 */
#include "tests/support/ProgramSave.h"

#include "tests/support/TestPdfs.h"

SavedAndClosed SaveInPlaceAndClose(ProgramRun& run, const std::wstring& path, const std::wstring& baseName) {
  SavedAndClosed out;
  out.read = ReadTestFile(path, out.before);
  if (out.read) SaveWithCtrlS(run, path, baseName, out.before, &out.after);
  PostMessageW(run.window, WM_CLOSE, 0, 0);
  out.closed = WaitForProgramExit(run) != -1;
  EndProgram(run);
  return out;
}
