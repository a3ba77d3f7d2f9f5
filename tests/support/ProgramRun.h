// The one driver of whole-program tests: starting the real Tessaro.exe (or another built program),
// finding its main window, waiting on the state it reaches (a window, a file written to its end,
// a condition) with generous deadlines, mouse and keys, reading the screenshots its script writes,
// and ending it with clean-up on every path.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestImages.h"

// The folder of the running test program (where Tessaro.exe is built too), without a slash.
std::wstring ProgramFolder();

// Environment variables set for the started program only (the test's own stay as they are).
using ProgramEnv = std::vector<std::pair<std::wstring, std::wstring>>;

// How long a start that the system refuses for a passing reason is tried again.
constexpr DWORD kStartRetryMs = 15000;

// Starts a process from its command line (the program's path first, quoted) with the extra
// environment, and closes the thread handle; the process handle in `pi` is the caller's. Wine
// now and then refuses to start a process of a busy prefix (ERROR_INTERNAL_ERROR while the new
// process initialises): such a start is tried again after a short wait, for up to kStartRetryMs;
// a missing or broken program is not. A process that started is never started again. False
// (with the last error kept) when it could not start.
bool StartCommandLine(const std::wstring& commandLine, PROCESS_INFORMATION* pi, const ProgramEnv& env = {});

// Starts the built Tessaro.exe with the arguments (quoted as the command line needs them), as
// StartCommandLine does.
bool StartProgram(const std::wstring& arguments, PROCESS_INFORMATION* pi);

// The visible main window ("NimbrelTessaro") of the process, waiting up to `waitMs` for it;
// null when none appeared.
HWND FindMainWindow(DWORD pid, DWORD waitMs = 60000);

// The visible top-level window of that class in the process, waiting up to `waitMs`.
HWND FindProcessWindow(DWORD pid, const wchar_t* className, DWORD waitMs);

// Waits up to `ms` for the file to appear and be complete (see WaitForCompleteFile); false when
// it did not.
bool WaitForFile(const std::wstring& path, DWORD ms);

// When the file was last written, in microseconds of the system's file time; 0 when there is no
// such file. Scripts write dumps and shots in order, so the gap between two tells a step's time.
ULONGLONG FileWriteTimeUs(const std::wstring& path);

// A PNG file decoded to straight BGRA, width * 4 bytes a row: the tests' one picture reader.
using Png = TestPicture;
inline bool ReadPng(const std::wstring& path, Png* out) { return ReadTestPicture(path, out); }

// A mouse button event (MOUSEEVENTF_LEFTDOWN ...) and a key going down or up through the system's
// input, each followed by a pause for the program to take it.
void SendMouse(DWORD flags, DWORD pauseMs = 40);
void SendKey(WORD vk, bool up, DWORD pauseMs = 40);

// The keys pressed in order and released in reverse, through the system's input (to the
// foreground window), e.g. {VK_CONTROL, VK_SHIFT, 'S'}.
void PressKeyChord(std::initializer_list<WORD> keys);
// The events of such a chord, for SendInput.
std::vector<INPUT> KeyChordInputs(std::initializer_list<WORD> keys);

// A visible system dialog window (class "#32770") of the process other than `except`, waiting up
// to `waitMs`; with a title given, only one with that title. Null when none appeared.
HWND FindProcessDialog(DWORD pid, HWND except, DWORD waitMs, const std::wstring& title = L"");

// The text of a dialog's static controls, joined by new lines (a message box's message).
std::wstring DialogStaticText(HWND dialog);

// ---------------------------------------------------------------------------------------------
// A running program as one record.

// How long a whole-program test waits for state the program is sure to reach on a quiet machine:
// long enough for a loaded two-core machine; only a failing test waits this long.
constexpr DWORD kStateWaitMs = 30000;
// How long the program takes at the most to start and show its window, or to end.
constexpr DWORD kProgramWaitMs = 60000;

// A started program: its process and, once found, its main window. EndProgram runs when the
// record goes out of scope too, so a test that stops at a failed assertion still ends the
// process and deletes the files listed in `cleanUp`.
struct ProgramRun {
  PROCESS_INFORMATION pi{};
  HWND window = nullptr;
  std::vector<std::wstring> cleanUp;  // files deleted when the run ends

  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun();
};

// `--script "script"` and the files, each quoted, as Tessaro.exe's command line takes them.
std::wstring ScriptArguments(const std::wstring& script, const std::vector<std::wstring>& files = {});

// A run of the program on a script to its end: whether the file the script writes last came
// within the wait, the program's peak memory then (the larger of its private bytes and working
// set), and whether it ended within 20 s of its window's closing (ended by force after), with its
// exit code and how long the ending took.
struct ScriptRunEnd {
  bool came = false;
  uint64_t peak = 0;
  bool ended = false;
  DWORD code = 0;
  ULONGLONG endMs = 0;
};
ScriptRunEnd RunScriptUntilFile(const std::wstring& script, const std::vector<std::wstring>& files,
                                const std::wstring& lastFile, DWORD waitMs = 240000);

// Starts `exe` (Tessaro.exe in ProgramFolder when empty) with the arguments and extra environment;
// a start that Wine refuses now and then on a busy prefix is tried again. False when it cannot.
bool StartProgramRun(ProgramRun& run, const std::wstring& arguments, const ProgramEnv& env = {},
                     const std::wstring& exe = L"");

// Starts Tessaro.exe and waits for its main window; false when either failed (the process is
// ended then).
bool StartProgramWindow(ProgramRun& run, const std::wstring& arguments, const ProgramEnv& env = {});

// A run of the program in English on one file: its notices written before and after the look at
// the file settles, the window shot, a save, the window shot again, then the window closed. The
// files it writes are `stem` + "-texts.txt", "-shot.png", "-saved.pdf" and "-after.png" in `folder`;
// each shot is waited for up to `waitMs`. Whether the program could be started is `started`.
struct DrawSaveRun {
  std::wstring texts, shot, saved, after;
  bool started = false;
  bool drawn = false;
  bool savedAndDrawn = false;
  uint64_t peak = 0;
  long code = -1;
  ULONGLONG closeMs = 0;  // from the close to the program's end
};
DrawSaveRun RunDrawAndSave(const std::wstring& folder, const std::wstring& stem, const std::wstring& path,
                           DWORD waitMs);

// Waits for the run's visible main window and keeps it in run.window; false when none came.
bool WaitForMainWindow(ProgramRun& run, DWORD waitMs = kProgramWaitMs);

// Asks done() every 20 ms until it holds or `ms` passed; true when it held.
bool WaitUntil(const std::function<bool()>& done, DWORD ms = kStateWaitMs);

// Waits until the file exists, can be opened while no one else has it open for writing, and
// keeps its size across two looks: its writer has finished.
bool WaitForCompleteFile(const std::wstring& path, DWORD ms = kStateWaitMs);

// Makes the empty file a script's "waitfile:PATH" waits for: the input sent before it is taken
// before the script goes on. False when it could not be made.
bool TellScript(const std::wstring& path);

// The window's title. The main window's reads "Tessaro" without a document, "name - Tessaro" with
// one, and "name（已编辑） - Tessaro" once it was edited (translated in English).
std::wstring WindowTitle(HWND window);

// Waits until the main window's title begins with the document's base name: the document is open
// (its pages laid out). With `edited` given, until the title also does or does not say edited:
// after a save in place, the saved file is open again.
bool WaitForDocument(const ProgramRun& run, const std::wstring& baseName, int edited = -1, DWORD ms = kStateWaitMs);

// Waits until the main window is w x h pixels (a script's "size" is done).
bool WaitForWindowSize(const ProgramRun& run, int w, int h, DWORD ms = kStateWaitMs);

// A file watched for a change without holding it open: the program saves by moving a new file
// over the old one, and that move fails while anyone, a reader too, has the file open.
struct FileWatch {
  WIN32_FILE_ATTRIBUTE_DATA lastRead{};  // size and time when it was last read
  bool read = false;
};
enum class FileLook { Unchanged, Busy, Read };

// Reads the file into `bytes` only when it was never read or its size or time changed since
// (both are read without opening it): Read, Unchanged (not opened), or Busy (missing, empty or
// being written; looked at again next time).
FileLook LookAtFile(FileWatch& watch, const std::wstring& path, std::string& bytes);

// Waits until the file's bytes differ from `before` (a save in place wrote it) and its writer has
// finished; the new bytes go to `now` when given. Looks with LookAtFile, through `watch` when
// given: take its first look (the read of `before`) before starting the save, and the waiting
// never opens the file until the program has moved its new copy over it.
bool WaitForChangedFile(const std::wstring& path, const std::string& before, std::string* now = nullptr,
                        DWORD ms = kStateWaitMs, FileWatch* watch = nullptr);

// True while the run's process has not ended.
bool ProgramRunning(const ProgramRun& run);

// Waits up to `ms` for the process to end by itself: its exit code, or -1 when it did not end.
long WaitForProgramExit(ProgramRun& run, DWORD ms = kProgramWaitMs);

// Ends the run: closes the main window (WM_CLOSE) when the process still runs, waits up to `ms`,
// then ends a process that hangs or that kept its window open to ask about unsaved work; closes
// the handle and deletes `cleanUp`. The exit code, -1 when the process had to be ended. Calling
// it again returns -1 and does nothing.
long EndProgram(ProgramRun& run, DWORD ms = kProgramWaitMs);

// A mouse click posted to the window at a client point (move, down, up): the view takes it as a
// click without the system's hit test. `keys` are the MK_ flags held.
void PostClick(HWND window, POINT client, WPARAM keys = 0);
void PostClick(HWND window, float x, float y, WPARAM keys = 0);

// The centre of a rectangle given by its edges, as a client point.
POINT CentreOf(float l, float t, float r, float b);

// A left click with real input at a screen point: the system hit-tests it like a user's click.
void ClickScreenAt(POINT screen);

// The window brought to the front with the focus, then the keys pressed through the system's
// input as PressKeyChord presses them.
void PressKeysIn(HWND window, std::initializer_list<WORD> keys);

// The text on the clipboard; empty when there is none.
std::wstring ClipboardText();

// Empties the clipboard (a test then waits for what the program puts on it).
void EmptyTheClipboard();

// Puts the text on the clipboard as Unicode text (for a paste); false when it could not.
bool SetClipboardText(const std::wstring& text);

// Puts the files on the clipboard as a file list, as a copy in Explorer does.
bool PutFilesOnClipboard(const std::vector<std::wstring>& paths);

// The window of the window's thread that has the keys; null when it cannot be asked.
HWND FocusOf(HWND window);

// Brings the window to the front and waits until it is the foreground window and has the keys
// itself (no child of it); false when that did not happen within `ms`.
bool BringToFront(HWND window, DWORD ms = kStateWaitMs);

// True when the window's thread takes a message within a few seconds (a frozen window does not).
bool Answers(HWND window);

// A control's text, asked with a timeout (the control may belong to another process).
std::wstring ControlText(HWND control);

// Waits for a visible child window of that class (the first) or with that control id; null when
// none showed within `ms`.
HWND WaitForChildOfClass(HWND window, const wchar_t* className, DWORD ms = kStateWaitMs);
HWND WaitForVisibleControl(HWND window, int id, DWORD ms = kStateWaitMs);

// Types `path` into a system open dialog's file name box and presses its OK button, again until
// the dialog has gone: a dialog that has just shown may still be filling its boxes and replace the
// name typed first. False when it is still there after `ms`.
bool PickInOpenDialog(HWND dialog, const std::wstring& path, DWORD ms = kProgramWaitMs);

// The child window's rectangle in the parent's client coordinates.
RECT ChildRectInClient(HWND parent, HWND child);

// The child window's rectangle in the parent's client coordinates once `placed` accepts it: the
// program shows its editors first and moves them over their place from posted messages, so a
// place read at once may still be the one the window was made with. The last rectangle read when
// none was accepted within `ms`.
RECT WaitForChildPlace(HWND parent, HWND child, const std::function<bool(const RECT&)>& placed,
                       DWORD ms = kStateWaitMs);

// A test of WaitForChildPlace: the rectangle's left and top edges lie within `tolerance` pixels of
// `want`'s.
std::function<bool(const RECT&)> CornerNear(const RECT& want, int tolerance);

// Ctrl+F pressed until the search box shows (the first frames of a document lay the toolbar
// out); the box, or null when it never showed.
HWND OpenSearchBox(HWND window);

// The pointer moved to the screen point, waiting until the system has it there.
void MoveCursorTo(POINT screen);
// A mouse event for SendInput at a screen point (absolute, with a move): the event carries its
// place, so it is taken where it was given however late the system gets to it.
INPUT MouseInputAt(POINT screen, DWORD flags);

// A drag with the left button through the system's input, from one screen point to another in
// `steps` moves.
void DragScreen(POINT from, POINT to, int steps = 10);

// Each key of `keys` pressed and released in turn through the system's input ('A' ... 'Z',
// '0' ... '9' and VK_ codes), and text typed as the keyboard's Unicode characters.
void TapKeys(const std::wstring& keys);
void TypeText(const std::wstring& text);

// Empties the clipboard, then drags with the system's mouse from one screen point to another in
// the window and presses Ctrl+C, again until the clipboard holds text that `wanted` accepts (a
// slow start may not have the page's characters yet: then nothing is selected or copied) or `ms`
// passed. The text copied last.
std::wstring DragAndCopy(HWND window, POINT from, POINT to, const std::function<bool(const std::wstring&)>& wanted,
                         int steps = 8, DWORD ms = kProgramWaitMs);

// Ctrl+S pressed in the run's window: waits until the file's bytes are not `before` any more and
// the window's title says the document `baseName` is unedited (the saved file is open again).
// The new bytes go to `after`; false when the file did not change.
bool SaveWithCtrlS(const ProgramRun& run, const std::wstring& path, const std::wstring& baseName,
                   const std::string& before, std::string* after);

// Characters posted to the window as WM_CHAR, and a key posted as WM_KEYDOWN and WM_KEYUP.
void PostChars(HWND window, const std::wstring& text);
void PostKey(HWND window, WORD vk);

// The folder of a test's screenshots: TESSARO_SHOT_DIR when it is set (kept for a look), else
// `name` and the process id in the temporary folder. Made when missing.
std::wstring ShotFolder(const std::wstring& name);
