/*
 * Runs a built program from a test as a child process, watches it from outside through its
 * windows, files and the clipboard, feeds it posted messages or system input, and ends it. Waiting
 * mostly goes through WaitUntil, a polling loop with a deadline. A ProgramRun carries the state
 * between calls: StartProgramRun fills in the process, WaitForMainWindow the window, and
 * EndProgram resets both and deletes the listed files. The helpers that read run.window therefore
 * need a successful WaitForMainWindow before them. System input goes to whatever window is in
 * front, so PressKeysIn and DragAndCopy bring theirs forward first.
 */
#include "support/ProgramRun.h"

#include <shlobj.h>
#include <wincodec.h>

#include <cstdlib>
#include <cstring>

#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

namespace {

// Passed to MatchWindow through the LPARAM: pid and className are the question, window is the
// answer and stays null until something matches.
struct FoundWindow {
  DWORD pid;
  const wchar_t* className;
  HWND window;
};

// Returning FALSE stops the enumeration at the first match. EnumWindows then returns FALSE as
// well, so the callers look at `window` and not at its result.
BOOL CALLBACK MatchWindow(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FoundWindow*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (owner == f->pid && wcscmp(cls, f->className) == 0 && IsWindowVisible(w)) {
    f->window = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// A null module means the running executable itself. The cut at the last backslash drops the file
// name and the backslash.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\'));
}

namespace {

// The test's environment block with `extra` set over it (null when there is nothing to add).
std::vector<wchar_t> EnvironmentWith(const ProgramEnv& extra) {
  // Stays empty when nothing is to be added; StartCommandLine then passes a null block, and the
  // child inherits the test's environment.
  std::vector<wchar_t> block;
  if (extra.empty()) return block;
  std::vector<std::wstring> entries;
  wchar_t* own = GetEnvironmentStringsW();
  // The system's block is a row of zero-terminated strings closed by an empty one, so the walk
  // steps over each terminator and stops where the next string is empty.
  for (const wchar_t* p = own; p && *p; p += wcslen(p) + 1) entries.emplace_back(p);
  if (own) FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : extra) {
    // With the "=" in the prefix, setting TEMP does not also remove an entry such as TEMPDIR=x.
    // The comparison ignores case, as Windows does for variable names. A name listed twice in
    // `extra` ends with its last value, since the second pass removes the first one's entry.
    const std::wstring prefix = name + L"=";
    for (auto it = entries.begin(); it != entries.end();)
      it = _wcsnicmp(it->c_str(), prefix.c_str(), prefix.size()) == 0 ? entries.erase(it) : it + 1;
    entries.push_back(prefix + value);
  }
  // Size + 1 copies each string's terminator too, and the zero added after the loop closes the
  // block: A=1 and B=2 become "A=1\0B=2\0\0".
  for (const std::wstring& e : entries) block.insert(block.end(), e.c_str(), e.c_str() + e.size() + 1);
  block.push_back(L'\0');
  return block;
}

// A start refused for a reason that does not pass: the program is missing or is no program.
bool LastingStartFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_DIRECTORY: return true;
  }
  return false;
}

}  // namespace

bool StartCommandLine(const std::wstring& commandLine, PROCESS_INFORMATION* pi, const ProgramEnv& env) {
  std::vector<wchar_t> block = EnvironmentWith(env);
  const ULONGLONG end = GetTickCount64() + kStartRetryMs;
  for (;;) {
    // A fresh copy for each try, because CreateProcessW may write into the command line buffer it
    // is given.
    std::wstring line = commandLine;
    STARTUPINFOW si{sizeof(si)};
    *pi = PROCESS_INFORMATION{};
    // The block holds wide characters, which the system must be told by the flag; without it the
    // block would be read as ANSI text.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, block.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                       block.empty() ? nullptr : block.data(), nullptr, &si, pi)) {
      CloseHandle(pi->hThread);
      pi->hThread = nullptr;
      return true;
    }
    // Read at once, before another call can replace it.
    const DWORD error = GetLastError();
    // The deadline is looked at after a failed try, so at least one start is attempted. With
    // refusals that come back at once, 15000 ms at 250 ms a pause gives about 60 tries.
    if (LastingStartFailure(error) || GetTickCount64() >= end) {
      SetLastError(error);
      return false;
    }
    Sleep(250);
  }
}

bool StartProgram(const std::wstring& arguments, PROCESS_INFORMATION* pi) {
  return StartCommandLine(L"\"" + ProgramFolder() + L"\\Tessaro.exe\" " + arguments, pi);
}

void SendMouse(DWORD flags, DWORD pauseMs) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
  Sleep(pauseMs);
}

namespace {

INPUT KeyInput(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

}  // namespace

void SendKey(WORD vk, bool up, DWORD pauseMs) {
  INPUT input = KeyInput(vk, up);
  SendInput(1, &input, sizeof(INPUT));
  Sleep(pauseMs);
}

bool WaitForFile(const std::wstring& path, DWORD ms) { return WaitForCompleteFile(path, ms); }

ULONGLONG FileWriteTimeUs(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  ULARGE_INTEGER t;
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // File time counts in steps of 100 ns, so ten make a microsecond: 20,000,000 steps are 2,000,000
  // us, or two seconds.
  return t.QuadPart / 10;
}

HWND FindMainWindow(DWORD pid, DWORD waitMs) { return FindProcessWindow(pid, L"NimbrelTessaro", waitMs); }

HWND FindProcessWindow(DWORD pid, const wchar_t* className, DWORD waitMs) {
  // The record outlives the single looks: each one enumerates the windows afresh, and the first
  // that matches is kept in it for the return.
  FoundWindow found{pid, className, nullptr};
  WaitUntil(
      [&] {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&found));
        return found.window != nullptr;
      },
      waitMs);
  return found.window;
}

std::vector<INPUT> KeyChordInputs(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) inputs.push_back(KeyInput(key, false));
  // Walks back from the end, stepping before reading. {Ctrl, Shift, S} gives Ctrl down, Shift
  // down, S down, S up, Shift up, Ctrl up, so the modifiers are still held while S is released.
  for (auto it = keys.end(); it != keys.begin();) inputs.push_back(KeyInput(*--it, true));
  return inputs;
}

void PressKeyChord(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs = KeyChordInputs(keys);
  // One SendInput call for the whole chord: the system does not let other input in between its
  // events, so no stray key can land while the modifiers are down.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

namespace {

// The question and answer of MatchDialog. `title` points at the caller's string, which must live
// as long as the enumeration; an empty one accepts any title.
struct FoundDialog {
  DWORD pid;
  HWND except;
  const std::wstring* title;
  HWND dialog;
};

BOOL CALLBACK MatchDialog(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FoundDialog*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (owner != f->pid || w == f->except || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  if (!f->title->empty()) {
    // The buffer takes 255 characters and a terminator, so a longer title is compared cut short
    // and does not match.
    wchar_t text[256] = {};
    GetWindowTextW(w, text, 256);
    if (*f->title != text) return TRUE;
  }
  f->dialog = w;
  return FALSE;
}

// Adds to one string across the calls, in the order the children are enumerated. Class names are
// compared without case, and a control without text, such as an icon, adds no empty line.
BOOL CALLBACK CollectStatic(HWND w, LPARAM p) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (_wcsicmp(cls, L"Static") == 0) {
    wchar_t text[1024] = {};
    GetWindowTextW(w, text, 1024);
    auto* out = reinterpret_cast<std::wstring*>(p);
    if (text[0]) *out += (out->empty() ? L"" : L"\n") + std::wstring(text);
  }
  return TRUE;
}

}  // namespace

HWND FindProcessDialog(DWORD pid, HWND except, DWORD waitMs, const std::wstring& title) {
  FoundDialog found{pid, except, &title, nullptr};
  WaitUntil(
      [&] {
        EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&found));
        return found.dialog != nullptr;
      },
      waitMs);
  return found.dialog;
}

std::wstring DialogStaticText(HWND dialog) {
  std::wstring text;
  EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&text));
  return text;
}

namespace {

// Closes the run's window, waits up to `ms` and ends a process that hangs; its exit code, -1
// when it had to be ended or there was none.
//
// The close is sent, not posted: when the window is still there once the program has handled
// it, the program is asking about unsaved work (or saving) and will not end by itself, so it is
// ended at once instead of after the whole wait.
long EndProcess(ProgramRun& run, DWORD ms) {
  long code = -1;
  if (run.pi.hProcess) {
    bool staysOpen = false;
    if (ProgramRunning(run) && run.window && IsWindow(run.window)) {
      DWORD_PTR ignored = 0;
      // Returns when the program has handled the close or after `ms`, so a hung program cannot
      // hold the test here for good.
      SendMessageTimeoutW(run.window, WM_CLOSE, 0, 0, SMTO_NORMAL, ms, &ignored);
      staysOpen = IsWindow(run.window) && ProgramRunning(run);
    }
    // Without a window nothing asked the program to close, so waiting would be in vain: a wait of
    // 0 just picks up the exit code of a process that has already ended.
    if (!staysOpen) code = WaitForProgramExit(run, run.window ? ms : 0);
    if (code < 0) {
      TerminateProcess(run.pi.hProcess, 99);
      // TerminateProcess returns before the process is gone. Waiting for it lets the system close
      // its files, which EndProgram deletes next.
      WaitForSingleObject(run.pi.hProcess, 5000);
    }
    CloseHandle(run.pi.hProcess);
  }
  // With the handle cleared, a second call skips the whole block and returns -1, so the destructor
  // does no harm after an explicit EndProgram.
  run.pi = PROCESS_INFORMATION{};
  run.window = nullptr;
  return code;
}

}  // namespace

ProgramRun::~ProgramRun() { EndProgram(*this, 15000); }

// Nothing is escaped, so neither the script nor a path may contain a double quote.
std::wstring ScriptArguments(const std::wstring& script, const std::vector<std::wstring>& files) {
  std::wstring arguments = L"--script \"" + script + L"\"";
  for (const std::wstring& f : files) arguments += L" \"" + f + L"\"";
  return arguments;
}

ScriptRunEnd RunScriptUntilFile(const std::wstring& script, const std::vector<std::wstring>& files,
                                const std::wstring& lastFile, DWORD waitMs) {
  ScriptRunEnd end;
  PROCESS_INFORMATION pi{};
  // A failed start returns the defaults, among them code 0. Look at `ended` before reading the
  // code as an exit code.
  if (!StartProgram(ScriptArguments(script, files), &pi)) return end;
  HWND window = FindMainWindow(pi.dwProcessId, 30000);
  end.came = window && WaitForFile(lastFile, waitMs);
  // Measured before the close, while the process still holds its memory counters at their working
  // state.
  end.peak = PeakMemoryOf(pi.hProcess);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  const ULONGLONG closedAt = GetTickCount64();
  end.ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
  end.endMs = GetTickCount64() - closedAt;
  if (!end.ended) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &end.code);
  CloseHandle(pi.hProcess);
  return end;
}

bool StartProgramRun(ProgramRun& run, const std::wstring& arguments, const ProgramEnv& env, const std::wstring& exe) {
  EndProcess(run, kProgramWaitMs);  // a run started again; its files stay for the new process
  return StartCommandLine(L"\"" + (exe.empty() ? ProgramFolder() + L"\\Tessaro.exe" : exe) + L"\" " + arguments,
                          &run.pi, env);
}

bool StartProgramWindow(ProgramRun& run, const std::wstring& arguments, const ProgramEnv& env) {
  if (!StartProgramRun(run, arguments, env)) return false;
  if (WaitForMainWindow(run)) return true;
  // A wait of 0 and no window: a process still running is ended at once. The run's `cleanUp` files
  // are deleted here too.
  EndProgram(run, 0);
  return false;
}

DrawSaveRun RunDrawAndSave(const std::wstring& folder, const std::wstring& stem, const std::wstring& path,
                           DWORD waitMs) {
  DrawSaveRun end;
  end.texts = folder + L"\\" + stem + L"-texts.txt";
  end.shot = folder + L"\\" + stem + L"-shot.png";
  end.saved = folder + L"\\" + stem + L"-saved.pdf";
  end.after = folder + L"\\" + stem + L"-after.png";
  // The long wait before `quit` leaves the closing to EndProgram below, which is the step closeMs
  // times.
  const std::wstring script = L"size:1000,760;idle;toastdump:" + end.texts + L";settled;toastdump:" + end.texts +
                              L";shot:" + end.shot + L";save:" + end.saved + L";idle;shot:" + end.after +
                              L";wait:600000;quit";
  ProgramRun run;
  end.started = StartProgramWindow(run, ScriptArguments(script, {path}), {{L"TESSARO_LANG", L"en"}});
  if (!end.started) return end;
  end.drawn = WaitForFile(end.shot, waitMs);
  // The second shot is waited for only when the first came, so a program that never draws costs
  // one waitMs and not two.
  end.savedAndDrawn = end.drawn && WaitForFile(end.after, waitMs);
  end.peak = PeakMemoryOf(run.pi.hProcess);
  const ULONGLONG closedAt = GetTickCount64();
  end.code = EndProgram(run, 20000);
  end.closeMs = GetTickCount64() - closedAt;
  return end;
}

// Unlike FindProcessWindow, this also stops when the process has ended, so a program that dies at
// its start fails the test at once and not after the full wait. The window found, or null,
// replaces what run.window held.
bool WaitForMainWindow(ProgramRun& run, DWORD waitMs) {
  if (!run.pi.hProcess) return false;
  FoundWindow found{run.pi.dwProcessId, L"NimbrelTessaro", nullptr};
  WaitUntil(
      [&] {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&found));
        return found.window != nullptr || !ProgramRunning(run);
      },
      waitMs);
  run.window = found.window;
  return run.window != nullptr;
}

// The condition comes before the clock, so it is asked at least once even with `ms` 0, and once
// more after the last sleep. The deadline is not looked at while done() runs: a condition that
// itself waits can stretch the whole beyond `ms`.
bool WaitUntil(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
}

namespace {

// The file's size when it can be opened while nobody has it open for writing; -1 otherwise.
long long SizeWhenNotBeingWritten(const std::wstring& path) {
  // Sharing for reading alone makes the open fail while another handle can write. This handle in
  // turn keeps writers and moves out, so it is closed as soon as the size is known.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  bool known = GetFileSizeEx(file, &size) != 0;
  CloseHandle(file);
  return known ? size.QuadPart : -1;
}

}  // namespace

bool WaitForCompleteFile(const std::wstring& path, DWORD ms) {
  // Starts at -1 so that the first look cannot count as steady. Sizes read as -1, 0, 4096, 8192,
  // 8192 succeed at the fifth look; a missing or empty file stays incomplete however long its size
  // holds.
  long long last = -1;
  return WaitUntil(
      [&] {
        long long size = SizeWhenNotBeingWritten(path);
        bool steady = size > 0 && size == last;
        last = size;
        if (steady) return true;
        // Together with WaitUntil's 20 ms sleep, this puts about 50 ms between two looks.
        Sleep(30);  // the second look comes a moment later
        return false;
      },
      ms);
}

bool TellScript(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::wstring WindowTitle(HWND window) {
  wchar_t buffer[512] = {};
  int n = GetWindowTextW(window, buffer, 512);
  return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

bool WaitForDocument(const ProgramRun& run, const std::wstring& baseName, int edited, DWORD ms) {
  return WaitUntil(
      [&] {
        const std::wstring title = WindowTitle(run.window);
        // The title must go on after the name; a title that is just the name does not count.
        if (title.compare(0, baseName.size(), baseName) != 0 || title.size() == baseName.size()) return false;
        if (edited < 0) return true;
        // "dited" finds both "Edited" and "edited". The whole title is searched, so with `edited`
        // given the document's own name must not contain these words.
        const bool saysEdited = title.find(L"已编辑") != std::wstring::npos || title.find(L"dited") != std::wstring::npos;
        return saysEdited == (edited != 0);
      },
      ms);
}

bool WaitForWindowSize(const ProgramRun& run, int w, int h, DWORD ms) {
  return WaitUntil(
      [&] {
        // GetWindowRect measures the outer window, frame included, so w and h are not the client
        // size.
        RECT r{};
        return GetWindowRect(run.window, &r) && r.right - r.left == w && r.bottom - r.top == h;
      },
      ms);
}

FileLook LookAtFile(FileWatch& watch, const std::wstring& path, std::string& bytes) {
  WIN32_FILE_ATTRIBUTE_DATA stamp{};
  // The stamp is taken before the read and kept after it. Should the file change in between, the
  // next look finds a different stamp and reads again. A Busy look leaves the watch as it was.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &stamp)) return FileLook::Busy;
  if (watch.read && stamp.nFileSizeLow == watch.lastRead.nFileSizeLow &&
      stamp.nFileSizeHigh == watch.lastRead.nFileSizeHigh &&
      CompareFileTime(&stamp.ftLastWriteTime, &watch.lastRead.ftLastWriteTime) == 0)
    return FileLook::Unchanged;
  if (SizeWhenNotBeingWritten(path) <= 0 || !ReadTestFile(path, bytes)) return FileLook::Busy;
  watch.lastRead = stamp;
  watch.read = true;
  return FileLook::Read;
}

bool WaitForChangedFile(const std::wstring& path, const std::string& before, std::string* now, DWORD ms,
                        FileWatch* watch) {
  std::string bytes = before;
  FileWatch own;
  FileWatch& looks = watch ? *watch : own;
  // A read that still equals `before` goes on waiting, and the file is then left closed until its
  // stamp moves. A save that writes identical bytes therefore counts as no change and uses up the
  // whole wait.
  bool changed = WaitUntil([&] { return LookAtFile(looks, path, bytes) == FileLook::Read && bytes != before; }, ms);
  if (now) *now = changed ? bytes : before;
  return changed;
}

bool ProgramRunning(const ProgramRun& run) {
  // A wait of 0 just asks for the state: a timeout means the process has not ended.
  return run.pi.hProcess && WaitForSingleObject(run.pi.hProcess, 0) == WAIT_TIMEOUT;
}

long WaitForProgramExit(ProgramRun& run, DWORD ms) {
  if (!run.pi.hProcess || WaitForSingleObject(run.pi.hProcess, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(run.pi.hProcess, &code);
  // Exit codes from 0x80000000 up come out negative: 0xC0000005 becomes -1073741819. A test for
  // `code < 0` thus takes in crash codes as well as the -1 of a process that did not end.
  return static_cast<long>(code);
}

long EndProgram(ProgramRun& run, DWORD ms) {
  // The process goes first, since files it still holds open could not be deleted.
  long code = EndProcess(run, ms);
  for (const std::wstring& f : run.cleanUp) DeleteFileW(f.c_str());
  run.cleanUp.clear();
  return code;
}

// The messages queue up in this order without a pause. Each coordinate travels as 16 bits. The
// button's own flag is set for the press and absent from the release, as with a real click.
void PostClick(HWND window, POINT client, WPARAM keys) {
  LPARAM at = MAKELPARAM(client.x, client.y);
  PostMessageW(window, WM_MOUSEMOVE, keys, at);
  PostMessageW(window, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, keys, at);
}

void PostClick(HWND window, float x, float y, WPARAM keys) {
  // The casts drop the fraction: 10.9 becomes 10.
  PostClick(window, POINT{static_cast<LONG>(x), static_cast<LONG>(y)}, keys);
}

POINT CentreOf(float l, float t, float r, float b) {
  return POINT{static_cast<LONG>((l + r) / 2), static_cast<LONG>((t + b) / 2)};
}

void MoveCursorTo(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  // The system takes the button where the pointer is once it has seen the pointer there.
  WaitUntil([&] {
    POINT at{};
    return GetCursorPos(&at) && at.x == screen.x && at.y == screen.y;
  }, 2000);
}

INPUT MouseInputAt(POINT screen, DWORD flags) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute mouse input divides the primary screen's width into 65536 steps, whatever its pixels;
  // adding half of w before dividing rounds to the nearest step. At x = 100 on 1920 pixels,
  // 3413.33 gives 3413.
  input.mi.dx = static_cast<LONG>((screen.x * 65536.0 + w / 2.0) / w);
  input.mi.dy = static_cast<LONG>((screen.y * 65536.0 + h / 2.0) / h);
  input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return input;
}

namespace {

// A mouse event at a screen point, at a hand's pace.
void SendMouseAt(POINT p, DWORD flags) {
  INPUT input = MouseInputAt(p, flags);
  SendInput(1, &input, sizeof(INPUT));
  Sleep(40);  // a hand's pace between the events
}

}  // namespace

void DragScreen(POINT from, POINT to, int steps) {
  MoveCursorTo(from);
  SendMouseAt(from, MOUSEEVENTF_LEFTDOWN);
  // Multiplying before dividing keeps the path even in whole pixels: from 100 to 200 in 8 steps
  // gives 112, 125, 137 and so on, and exactly 200 at the last. The button thus goes up where the
  // pointer already rests.
  for (int step = 1; step <= steps; ++step)
    SendMouseAt(POINT{from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps}, 0);
  SendMouseAt(to, MOUSEEVENTF_LEFTUP);
}

// Each character is used as a virtual-key code, not as text: 'A' is the A key, but 'a' (0x61) is
// the code of numpad 1. Use TypeText for lower case.
void TapKeys(const std::wstring& keys) {
  for (wchar_t k : keys) {
    SendKey(static_cast<WORD>(k), false, 20);
    SendKey(static_cast<WORD>(k), true, 20);
  }
}

void TypeText(const std::wstring& text) {
  for (wchar_t c : text) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE the scan field carries the UTF-16 unit and no virtual key is set, so
    // the keyboard layout does not matter. A character outside the basic plane goes as two units
    // in turn.
    input[0].ki.wScan = input[1].ki.wScan = c;
    input[0].ki.dwFlags = KEYEVENTF_UNICODE;
    input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
    Sleep(40);
  }
}

void ClickScreenAt(POINT screen) {
  MoveCursorTo(screen);
  // Each event carries its place: under load, a pointer position the program's display
  // connection reports late can move the system's pointer back before a bare press is taken.
  SendMouseAt(screen, MOUSEEVENTF_LEFTDOWN);
  SendMouseAt(screen, MOUSEEVENTF_LEFTUP);
}

void PressKeysIn(HWND window, std::initializer_list<WORD> keys) {
  SetForegroundWindow(window);
  SetFocus(window);
  // System input goes to the foreground window, so the keys wait for the switch, for 5 s at the
  // most.
  WaitUntil([&] { return GetForegroundWindow() == window; }, 5000);
  PressKeyChord(keys);
}

std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The memory belongs to the clipboard, so the text is copied before the clipboard is closed. A
    // clipboard that another program holds reads as empty text here.
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data))) text = p;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

void EmptyTheClipboard() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  CloseClipboard();
}

namespace {

// Puts `bytes` on the clipboard as its one format; the clipboard owns them from then on.
bool SetClipboardBytes(UINT format, const void* bytes, size_t size, size_t header = 0,
                       const void* headerBytes = nullptr) {
  // Header and data share one block, as a file list needs. The clipboard takes movable memory.
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, header + size);
  if (!data) return false;
  if (auto* p = static_cast<BYTE*>(GlobalLock(data))) {
    if (header) memcpy(p, headerBytes, header);
    memcpy(p + header, bytes, size);
    GlobalUnlock(data);
  }
  // Another program may hold the clipboard for a moment.
  const bool opened = WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }, 5000);
  if (!opened) {
    GlobalFree(data);
    return false;
  }
  EmptyClipboard();
  const bool set = SetClipboardData(format, data) != nullptr;
  // Ownership passes to the clipboard only when SetClipboardData succeeds; until then this
  // function has to free the block.
  if (!set) GlobalFree(data);
  CloseClipboard();
  return set;
}

}  // namespace

bool SetClipboardText(const std::wstring& text) {
  // The size is in bytes and includes the terminator, which readers of this format rely on.
  return SetClipboardBytes(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool PutFilesOnClipboard(const std::vector<std::wstring>& paths) {
  // Each path ends with a zero and one more closes the list: "a" and "b" become "a\0b\0\0".
  std::wstring list;
  for (const std::wstring& p : paths) list += p + L'\0';
  list += L'\0';
  DROPFILES drop{};
  // The offset from the start of the header to the first path, which SetClipboardBytes puts
  // directly behind it.
  drop.pFiles = sizeof(DROPFILES);
  drop.fWide = TRUE;
  return SetClipboardBytes(CF_HDROP, list.data(), list.size() * sizeof(wchar_t), sizeof drop, &drop);
}

HWND FocusOf(HWND window) {
  // GetFocus would tell of the calling thread alone; the window's thread, in another process or
  // not, has to be asked this way.
  GUITHREADINFO info{sizeof(info)};
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool BringToFront(HWND window, DWORD ms) {
  return WaitUntil(
      [&] {
        // The system may refuse the switch, so it is asked for again at each look until the window
        // is in front.
        if (GetForegroundWindow() != window) SetForegroundWindow(window);
        return GetForegroundWindow() == window && FocusOf(window) == window;
      },
      ms);
}

bool Answers(HWND window) {
  DWORD_PTR result = 0;
  // WM_NULL does nothing in the window, so getting it through proves that the thread handles
  // messages without changing anything.
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

std::wstring ControlText(HWND control) {
  // Text beyond 511 characters is cut, and a control that does not answer in time gives an empty
  // string.
  wchar_t text[512] = {};
  SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

HWND WaitForChildOfClass(HWND window, const wchar_t* className, DWORD ms) {
  HWND child = nullptr;
  WaitUntil(
      [&] {
        // Looks at direct children and takes the first of the class; while that one is hidden, a
        // visible one behind it is not found.
        child = FindWindowExW(window, nullptr, className, nullptr);
        return child && IsWindowVisible(child);
      },
      ms);
  // Checked again because the wait may have run out with a hidden child in hand.
  return child && IsWindowVisible(child) ? child : nullptr;
}

HWND WaitForVisibleControl(HWND window, int id, DWORD ms) {
  HWND control = nullptr;
  WaitUntil(
      [&] {
        control = GetDlgItem(window, id);
        return control && IsWindowVisible(control);
      },
      ms);
  return control && IsWindowVisible(control) ? control : nullptr;
}

bool PickInOpenDialog(HWND dialog, const std::wstring& path, DWORD ms) {
  return WaitUntil(
      [&] {
        // A dialog that has gone counts as success, whatever closed it.
        if (!IsWindow(dialog)) return true;
        HWND name = GetDlgItem(dialog, 0x480), ok = GetDlgItem(dialog, IDOK);
        if (!name || !ok || !IsWindowVisible(name) || !IsWindowVisible(ok)) return false;
        // The text is sent, so it is in the box before the button's message is handled. That one
        // is posted, so the test does not hang if OK opens a further message box.
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
        return WaitUntil([&] { return !IsWindow(dialog); }, 3000);
      },
      ms);
}

RECT ChildRectInClient(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // A null source window means screen coordinates. The rectangle is converted as its two corner
  // points.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT WaitForChildPlace(HWND parent, HWND child, const std::function<bool(const RECT&)>& placed, DWORD ms) {
  RECT r{};
  // The assignment inside the condition keeps the last rectangle for the return, accepted or not.
  WaitUntil([&] { return placed(r = ChildRectInClient(parent, child)); }, ms);
  return r;
}

std::function<bool(const RECT&)> CornerNear(const RECT& want, int tolerance) {
  // Captures copies, so the function may outlive the rectangle it was made from. With left 100 and
  // tolerance 2, edges from 98 to 102 pass; the size is not compared.
  return [want, tolerance](const RECT& r) {
    return std::abs(r.left - want.left) <= tolerance && std::abs(r.top - want.top) <= tolerance;
  };
}

HWND OpenSearchBox(HWND window) {
  HWND edit = nullptr;
  WaitUntil([&] {
    // The chord goes to the foreground window, so the caller must have brought this one to the
    // front. Each press gets 2 s to show the box before the next.
    PressKeyChord({VK_CONTROL, 'F'});
    return (edit = WaitForChildOfClass(window, L"Edit", 2000)) != nullptr;
  });
  return edit;
}

std::wstring DragAndCopy(HWND window, POINT from, POINT to, const std::function<bool(const std::wstring&)>& wanted,
                         int steps, DWORD ms) {
  // Emptied once, so text from before the call cannot be taken for the result. `wanted` is also
  // asked about empty text while nothing has been copied.
  EmptyTheClipboard();
  std::wstring copied;
  WaitUntil(
      [&] {
        BringToFront(window, 5000);
        DragScreen(from, to, steps);
        PressKeyChord({VK_CONTROL, 'C'});
        return WaitUntil([&] { return wanted(copied = ClipboardText()); }, 3000);
      },
      ms);
  return copied;
}

bool SaveWithCtrlS(const ProgramRun& run, const std::wstring& path, const std::wstring& baseName,
                   const std::string& before, std::string* after) {
  FileWatch watch;  // looked at before the save starts: not opened again until it has moved
  std::string seen;
  // If the file already differs from `before`, this first look must not count as seen: its stamp
  // would then match at each later look and the difference would go unreported. A fresh watch
  // makes the wait read the file again.
  if (LookAtFile(watch, path, seen) == FileLook::Read && seen != before) watch = FileWatch();  // not the caller's
  PressKeysIn(run.window, {VK_CONTROL, 'S'});
  bool changed = WaitForChangedFile(path, before, after, kStateWaitMs, &watch);
  // Waited for so that the next step finds the saved file open again; its outcome does not change
  // the result, which tells of the bytes alone.
  WaitForDocument(run, baseName, 0);
  return changed;
}

// Posted straight to this window, so it needs neither the foreground nor the focus. Each UTF-16
// unit is a message of its own.
void PostChars(HWND window, const std::wstring& text) {
  for (wchar_t c : text) PostMessageW(window, WM_CHAR, c, 0);
}

void PostKey(HWND window, WORD vk) {
  PostMessageW(window, WM_KEYDOWN, vk, 0);
  PostMessageW(window, WM_KEYUP, vk, 0);
}

std::wstring ShotFolder(const std::wstring& name) {
  wchar_t buffer[MAX_PATH] = {};
  std::wstring folder;
  DWORD n = GetEnvironmentVariableW(L"TESSARO_SHOT_DIR", buffer, MAX_PATH);
  // A result of MAX_PATH or more means the value did not fit and the buffer is not usable, so such
  // a folder is passed over for the temporary one.
  if (n > 0 && n < MAX_PATH) {
    folder = buffer;
  } else {
    GetTempPathW(MAX_PATH, buffer);
    // GetTempPathW ends its path with a backslash, so the name follows directly: "menus" in
    // process 4321 gives "menus-4321". The process id keeps test programs running at the same time
    // apart.
    folder = std::wstring(buffer) + name + L"-" + std::to_wstring(GetCurrentProcessId());
  }
  // Makes the last folder of the path alone, so its parent must exist. One that is already there
  // is used as it is.
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}
