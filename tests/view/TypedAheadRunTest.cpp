// The whole program takes input typed ahead of what it shows in the order it was given: Ctrl+Shift+A
// and a press where the markup row's text tool comes, given while the program is busy, press the
// text tool (the press is not taken as a drag of the window by its bar), and the next click on the
// page opens the text box's editor.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "commands/Commands.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "PasteRunSupport.h"

namespace {

constexpr int kNoteEditId = 904;

// The input is given while the window's thread is held, so the program finds all of it waiting
// and takes it in one go, as it does when a user types ahead of a busy program: no frame is drawn
// between the events.
bool SendWhileBusy(HWND window, std::vector<INPUT> input) {
  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(window, nullptr));
  if (!thread) return false;
  const bool held = SuspendThread(thread) != static_cast<DWORD>(-1);
  const UINT sent = SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
  if (held) ResumeThread(thread);
  CloseHandle(thread);
  return held && sent == input.size();
}

TEST(TypedAheadRun, PressOnTheToolOfTheMarkupRowShownByTheKeysBeforeIt) {
  Opened o;
  ASSERT_TRUE(Open(o, L"typed-ahead", TwoPages())) << "the document did not open";
  HWND window = o.run.window;
  const POINT tool = MarkupToolButton(window, Cmd::TextTool);
  SetForegroundWindow(window);
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }));
  MoveCursorTo(tool);
  std::vector<INPUT> input = KeyChordInputs({VK_CONTROL, VK_SHIFT, 'A'});
  input.push_back(MouseInputAt(tool, MOUSEEVENTF_LEFTDOWN));
  input.push_back(MouseInputAt(tool, MOUSEEVENTF_LEFTUP));
  ASSERT_TRUE(SendWhileBusy(window, input));
  ClickScreenAt(OnPage(window, true, 90, 600));
  EXPECT_TRUE(WaitForVisibleControl(window, kNoteEditId)) << "the press did not take the text tool";
  TapKeys(std::wstring(1, VK_ESCAPE));
  EndProgram(o.run);
}

}  // namespace
