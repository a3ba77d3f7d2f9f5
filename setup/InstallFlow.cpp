/*
 * Carries out an installation step by step on the window's own thread, showing progress through
 * gSetup.status. A failure up to the registration step stores its text, switches the window to
 * Failed and ends the flow; what follows registration is optional and can't fail the installation.
 */
#include "setup/InstallFlow.h"

#include "install/Shortcut.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "setup/SetupGlobals.h"
#include "setup/SetupPaths.h"
#include "setup/SetupPayload.h"
#include "setup/SetupProcess.h"
#include "setup/SetupRules.h"
#include "setup/SetupWindow.h"

namespace {

const wchar_t kProgramClass[] = L"NimbrelTessaro";
const ULONGLONG kCloseWaitMs = 5000;

// Paints at once, because the flow goes on to blocking work before the message loop runs again.
// Without a window the text is only stored.
void ShowStatusNow(const std::wstring& text) {
  gSetup.status = text;
  if (gSetup.window) {
    InvalidateRect(gSetup.window, nullptr, TRUE);
    UpdateWindow(gSetup.window);
  }
}

void Fail(const std::wstring& error) {
  // The text goes in before the state, since the Failed view shows it as its subtitle.
  gSetup.status = error;
  SetSetupState(SetupState::Failed);
}

}  // namespace

bool CloseRunningCopies(std::wstring& error) {
  HWND window = FindWindowW(kProgramClass, nullptr);
  if (!window) return true;
  ShowStatusNow(L"正在关闭 Tessaro…");
  // FindWindowW gives one window at a time, so the search is repeated until none is left, and each
  // window gets its own 5 seconds.
  for (; window; window = FindWindowW(kProgramClass, nullptr)) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    ULONGLONG start = GetTickCount64();
    while (IsWindow(window) && GetTickCount64() - start < kCloseWaitMs) PumpMessagesFor(50);
    if (IsWindow(window)) {
      error = L"Tessaro 还开着（可能有没存的修改）。请先存好、关掉它，再点「重试」。";
      return false;
    }
  }
  PumpMessagesFor(400);  // lets the closed processes end
  return true;
}

void OpenInstalledProgram() {
  std::wstring exe = GetTargetExePath();
  if (!exe.empty()) ShellExecuteW(nullptr, L"open", exe.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void RunInteractiveInstall() {
  SetSetupState(SetupState::Installing);
  ShowStatusNow(L"正在安装…");

  std::wstring error;
  // The order matters: Windows does not let the file of a running program be overwritten, so
  // nothing is extracted until the copies are closed.
  if (!CloseRunningCopies(error) || !ExtractPayload(error)) {
    Fail(error);
    return;
  }

  std::wstring exe = GetTargetExePath();
  // The target is never a test folder here, so the step registers for real.
  if (RunProcessAndWait(InstallStepCommandLine(exe, false)) != 0) {
    Fail(L"登记 PDF 软件没成功（写注册表失败）。");
    return;
  }

  if (IsBoxChecked(IDC_SETUP_DESKTOP)) {
    CreateShortcut(GetDesktopLinkPath(), exe);
  } else if (gSetup.previouslyInstalled) {
    // Clearing the box during an update removes the link; on a first installation a link of that
    // name is left alone.
    std::wstring link = GetDesktopLinkPath();
    if (!link.empty()) DeleteFileW(link.c_str());
  }

  bool openAfter = IsBoxChecked(IDC_SETUP_OPEN);
  if (IsBoxChecked(IDC_SETUP_DEFAULT)) {
    ShowStatusNow(L"请在接下来弹出的窗口里选择「Tessaro」，再点「确定」");
    RunProcessAndWait(SetDefaultCommandLine(exe));
  }
  // A status left over here would replace the normal subtitle of the Done state.
  gSetup.status.clear();

  if (openAfter) {
    OpenInstalledProgram();
    DestroyWindow(gSetup.window);
  } else {
    SetSetupState(SetupState::Done);
  }
}
