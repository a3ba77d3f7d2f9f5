// The real TessaroSetup.exe in its window, driven from outside: a first install through the
// keyboard (Tab and Space) that installs into the user's program folder and starts the program
// from there, then an update through posted clicks that ends in the state Done.
// Installs for the user of the test prefix, so it runs alone. Needs the program's real install
// step (the window fails at "登记 PDF 软件没成功" without it, and the failure says so).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include <tlhelp32.h>

#include "SetupTestSupport.h"
#include "setup/SetupPaths.h"
#include "support/ProgramRun.h"

namespace {

const wchar_t kSetupClass[] = L"NimbrelTessaroSetup";

struct SetupWindow {
  PROCESS_INFORMATION pi{};
  HWND window = nullptr;

  bool Start() {
    if (!StartCommandLine(L"\"" + ProgramFolder() + L"\\TessaroSetup.exe\"", &pi)) return false;
    window = FindProcessWindow(pi.dwProcessId, kSetupClass, kProgramWaitMs);
    // The window exists before it has shown itself and given a control the focus; on a loaded
    // machine that can take a moment.
    if (window) WaitUntil([&] { return FocusedId() != 0; });
    return window != nullptr;
  }
  HWND Control(int id) const { return GetDlgItem(window, id); }
  LONG_PTR Checked(int id) const { return GetWindowLongPtrW(Control(id), GWLP_USERDATA); }
  std::wstring Text(int id) const {
    wchar_t text[128] = {};
    GetWindowTextW(Control(id), text, 128);
    return text;
  }
  int FocusedId() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(pi.dwThreadId, &info) || !info.hwndFocus) return 0;
    return GetDlgCtrlID(info.hwndFocus);
  }
  // Waits until the window shows the state; the checks that follow say what it shows otherwise.
  void WaitFor(const std::function<bool()>& shown) const { WaitUntil(shown); }
  // A key press posted as the keyboard would deliver it: Tab goes to the window's loop (its
  // dialog navigation), Space to the focused control.
  void Press(UINT key) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(pi.dwThreadId, &info);
    HWND to = key == VK_TAB || !info.hwndFocus ? window : info.hwndFocus;
    UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(to, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageW(to, WM_KEYUP, key, 1 | (scan << 16) | (3u << 30));
  }
  // A left click posted to the middle of a control.
  void Click(int id) {
    RECT r;
    GetClientRect(Control(id), &r);
    LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageW(Control(id), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(Control(id), WM_LBUTTONUP, 0, at);
  }
  // Waits for the process to end; its exit code, or -2 when it does not end in time and -3 as
  // soon as the window shows the failed state ("重试").
  int WaitEnd(DWORD ms) {
    for (ULONGLONG start = GetTickCount64(); WaitForSingleObject(pi.hProcess, 200) != WAIT_OBJECT_0;) {
      if (Text(104) == L"重试") return -3;
      if (GetTickCount64() - start > ms) return -2;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
  }
  ~SetupWindow() {
    if (!pi.hProcess) return;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
  }
};

// A process running `exe` that shows a program window, waiting up to `waitMs`; its id or 0.
DWORD FindProgramRunningFrom(const std::wstring& exe, DWORD waitMs) {
  for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < waitMs; Sleep(200)) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &e); more && !found; more = Process32NextW(snapshot, &e)) {
      if (_wcsicmp(e.szExeFile, L"Tessaro.exe") != 0) continue;
      HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
      if (p && _wcsicmp(ProcessImage(p).c_str(), exe.c_str()) == 0 &&
          FindProcessWindow(e.th32ProcessID, L"NimbrelTessaro", 0))
        found = e.th32ProcessID;
      if (p) CloseHandle(p);
    }
    CloseHandle(snapshot);
    if (found) return found;
  }
  return 0;
}

std::wstring RegistryText(const wchar_t* key, const wchar_t* value) {
  wchar_t data[1024] = {};
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return L"";
  return data;
}

TEST(SetupWindow, KeyboardInstallThenClickedUpdate) {
  std::wstring folder = GetTargetDir();
  std::wstring exe = GetTargetExePath();
  std::wstring link = GetDesktopLinkPath();
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(FindProgramRunningFrom(exe, 0), 0u) << "an installed copy is already running";
  DeleteFileW(exe.c_str());
  DeleteFileW((folder + L"\\pdfium.dll").c_str());
  DeleteFileW(link.c_str());

  // First install: every box starts checked, the primary button has the focus.
  {
    SetupWindow setup;
    ASSERT_TRUE(setup.Start());
    wchar_t title[64] = {};
    GetWindowTextW(setup.window, title, 64);
    EXPECT_STREQ(title, L"Tessaro 安装");
    RECT client;
    GetClientRect(setup.window, &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 380);
    EXPECT_EQ(setup.Text(104), L"安装");
    EXPECT_EQ(setup.Checked(101), 1);
    EXPECT_EQ(setup.Checked(102), 1);
    EXPECT_EQ(setup.Checked(103), 1);
    EXPECT_EQ(setup.FocusedId(), 104);

    // Tab, Tab, Tab reaches the default-app box (after 关闭 and the desktop box); Space clears
    // it, so no system window is waited for. Two more Tabs come back to 安装; Space installs.
    for (int expected : {105, 101, 102}) {
      setup.Press(VK_TAB);
      setup.WaitFor([&] { return setup.FocusedId() == expected; });
      EXPECT_EQ(setup.FocusedId(), expected);
    }
    setup.Press(VK_SPACE);
    setup.WaitFor([&] { return setup.Checked(102) == 0; });
    EXPECT_EQ(setup.Checked(102), 0);
    for (int expected : {103, 104}) {
      setup.Press(VK_TAB);
      setup.WaitFor([&] { return setup.FocusedId() == expected; });
      EXPECT_EQ(setup.FocusedId(), expected);
    }
    setup.Press(VK_SPACE);
    // "安装完成后打开" was on: the program opens and the setup window closes with code 0.
    int code = setup.WaitEnd(120000);
    ASSERT_EQ(code, 0) << (code == -3 ? "the window shows the install failed; " + InstallStepMissing() : "");
  }
  EXPECT_TRUE(SameBytes(exe, ProgramFolder() + L"\\Tessaro.exe"));
  EXPECT_TRUE(SameBytes(folder + L"\\pdfium.dll", ProgramFolder() + L"\\pdfium.dll"));
  EXPECT_TRUE(Exists(link));
  EXPECT_FALSE(Exists(exe + L".new"));
  // The install step registered the program where the setup put it.
  EXPECT_EQ(RegistryText(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaro", L"InstallLocation"),
            folder);
  DWORD started = FindProgramRunningFrom(exe, 30000);
  ASSERT_NE(started, 0u) << "the installed program did not start";
  HWND programWindow = FindProcessWindow(started, L"NimbrelTessaro", 0);

  // Update over the installed copy, with clicks: the running program is closed first, the
  // desktop box cleared (the shortcut goes) and "安装完成后打开" cleared, so the window ends in Done.
  {
    SetupWindow setup;
    ASSERT_TRUE(setup.Start());
    EXPECT_EQ(setup.Text(104), L"更新");
    EXPECT_EQ(setup.Checked(101), 1);  // the shortcut exists
    EXPECT_EQ(setup.Checked(102), 0);
    setup.Click(101);
    setup.Click(103);
    setup.WaitFor([&] { return setup.Checked(101) == 0 && setup.Checked(103) == 0; });
    EXPECT_EQ(setup.Checked(101), 0);
    EXPECT_EQ(setup.Checked(103), 0);
    setup.Click(104);
    WaitUntil([&] { return setup.Text(104) == L"开始使用" || setup.Text(104) == L"重试"; }, 120000);
    EXPECT_EQ(setup.Text(104), L"开始使用");
    EXPECT_EQ(setup.Text(105), L"关闭");
    EXPECT_FALSE(IsWindow(programWindow)) << "the running program was not closed";
    EXPECT_FALSE(Exists(link));
    EXPECT_FALSE(IsWindowVisible(setup.Control(101)));
    setup.Click(105);
    EXPECT_EQ(setup.WaitEnd(kProgramWaitMs), 0);
  }
  EXPECT_TRUE(SameBytes(exe, ProgramFolder() + L"\\Tessaro.exe"));
}

}  // namespace
