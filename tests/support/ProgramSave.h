// Saving a running program's document in place and closing its window, as a user ends a session:
// one step of the whole-program driver (ProgramRun.h) for the tests that check the saved file.
#pragma once

#include <string>

#include "tests/support/ProgramRun.h"

// What SaveInPlaceAndClose saw: the file's bytes before and after Ctrl+S.
struct SavedAndClosed {
  bool read = false;    // the file could be read before the save
  bool closed = false;  // the window closed and the process ended by itself
  std::string before;
  std::string after;    // the same as before when the file did not change
};

// Reads the file, presses Ctrl+S in the window (SaveWithCtrlS), closes the window (WM_CLOSE) and
// waits for the process to end; then ends the run (EndProgram).
SavedAndClosed SaveInPlaceAndClose(ProgramRun& run, const std::wstring& path, const std::wstring& baseName);
