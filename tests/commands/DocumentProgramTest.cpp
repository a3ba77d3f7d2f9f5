// The whole program driven through its file menu with the mouse:
// - 设置密码…: the password is typed into the dialog and into the confirmation, and Ctrl+S saves in
//   place; qpdf on the host then finds the saved file encrypted with AES-256 under that password,
//   and refusing a wrong one;
// - 导出为 Word…: the system save dialog proposes the document's name, and the written package
//   passes unzip -t on the host.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/UiText.h"
#include "support/HostTools.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

void Click(HWND window, POINT p) {
  LPARAM at = MAKELPARAM(p.x, p.y);
  PostMessageW(window, WM_MOUSEMOVE, 0, at);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
}

POINT CentreOf(float l, float t, float r, float b) {
  return POINT{static_cast<LONG>((l + r) / 2), static_cast<LONG>((t + b) / 2)};
}

// The dialog's input box other than `except`, waiting for it to appear.
HWND WaitForEdit(HWND window, HWND except, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    for (HWND edit = FindWindowExW(window, nullptr, L"EDIT", nullptr); edit; edit = FindWindowExW(window, edit, L"EDIT", nullptr))
      if (edit != except && IsWindowVisible(edit)) return edit;
    Sleep(50);
  }
  return nullptr;
}

void TypeAndEnter(HWND edit, const std::wstring& text) {
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
}

// Starts the program on the PDF and returns its window (null when none appeared).
HWND StartOnPdf(const std::wstring& pdf, PROCESS_INFORMATION& pi) {
  if (!StartProgram(L"--script \"size:1400,800;wait:90000;quit\" \"" + pdf + L"\"", &pi)) return nullptr;
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  Sleep(4000);  // opened and sized
  return window;
}

// Opens the file menu with the mouse and clicks its entry with that label, where the overlay
// menu puts it; false when the menu has no such entry.
bool ChooseFileMenuEntry(HWND window, const std::wstring& label) {
  const float s = gScale;
  RECT client{};
  GetClientRect(window, &client);
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.scale = s;
  in.hasPages = true;
  in.zoomPercent = 100;
  ToolbarLayout layout =
      LayoutToolbarFor(in, [](const std::wstring& text, int format) { return MeasureUiText(text, format); });
  const BarTitle& file = layout.titles[1];
  Click(window, CentreOf(file.l, file.t, file.r, file.b));
  Sleep(800);
  MenuContext context;
  context.pageCount = 2;
  MenuState menu;
  MenuMetrics metrics{s, static_cast<float>(client.right), static_cast<float>(client.bottom),
                      [](const std::wstring& text) { return MeasureUiText(text, 4); }};
  OpenMenu(menu, static_cast<int32_t>(file.l), static_cast<int32_t>(28 * s), BarMenuFor(1, context), metrics);
  for (size_t entry = 0; entry < menu.items.size(); ++entry) {
    if (menu.items[entry].label != label) continue;
    const UiRect& item = menu.itemRects[entry];
    Click(window, CentreOf(item.left, item.top, item.right, item.bottom));
    return true;
  }
  return false;
}

class DocumentProgram : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    gScale = GetDpiForSystem() / 96.0f;
    CreateUiFactories();
  }
  void TearDown() override { CoUninitialize(); }
};

std::string Host(const std::string& command, int& code) {
  std::string out;
  code = -1;
  EXPECT_TRUE(RunHostCommand(command, out, code)) << command;
  return out;
}

TEST_F(DocumentProgram, PasswordSetInTheDialogEncryptsTheSavedFile) {
  ASSERT_TRUE(gDWriteFactory);
  std::wstring folder = MakeTestFolder(L"password-program");
  std::wstring pdf = folder + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));
  PROCESS_INFORMATION pi{};
  HWND window = StartOnPdf(pdf, pi);
  ASSERT_TRUE(window) << "no visible main window";
  ASSERT_TRUE(ChooseFileMenuEntry(window, L"设置密码…"));

  const std::string password = "Tess 42!";
  HWND first = WaitForEdit(window, nullptr, 10000);
  ASSERT_TRUE(first) << "the password dialog did not open";
  EXPECT_TRUE(GetWindowLongW(first, GWL_STYLE) & ES_PASSWORD);
  TypeAndEnter(first, std::wstring(password.begin(), password.end()));
  Sleep(600);
  HWND second = WaitForEdit(window, first, 10000);
  if (!second) second = WaitForEdit(window, nullptr, 2000);  // the same control may be reused
  ASSERT_TRUE(second) << "the confirmation did not open";
  TypeAndEnter(second, std::wstring(password.begin(), password.end()));
  Sleep(800);

  std::string before, after;
  ASSERT_TRUE(ReadTestFile(pdf, before));
  SetForegroundWindow(window);
  SetFocus(window);
  PressKeyChord({VK_CONTROL, 'S'});
  after = before;
  for (int i = 0; i < 300 && after == before; ++i) {
    Sleep(100);
    ReadTestFile(pdf, after);
  }
  Sleep(1500);  // the reload of the saved file
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  ASSERT_NE(after, before) << "Ctrl+S did not save the file";

  int code = -1;
  const std::string host = HostPathOf(pdf);
  std::string shown = Host("qpdf --show-encryption '--password=" + password + "' '" + host + "'", code);
  EXPECT_EQ(code, 0) << shown;
  EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;
  EXPECT_NE(shown.find("AESv3"), std::string::npos) << shown;
  Host("qpdf --check '--password=" + password + "' '" + host + "'", code);
  EXPECT_EQ(code, 0);
  std::string refused = Host("qpdf --check --password=wrong '" + host + "'", code);
  EXPECT_NE(code, 0) << refused;
}

TEST_F(DocumentProgram, WordExportThroughTheMenuWritesAPackage) {
  ASSERT_TRUE(gDWriteFactory);
  std::wstring folder = MakeTestFolder(L"word-program");
  std::wstring pdf = folder + L"\\notes.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(2)));
  PROCESS_INFORMATION pi{};
  HWND window = StartOnPdf(pdf, pi);
  ASSERT_TRUE(window) << "no visible main window";
  ASSERT_TRUE(ChooseFileMenuEntry(window, L"导出为 Word…"));
  HWND dialog = FindProcessDialog(pi.dwProcessId, nullptr, 15000);
  if (!dialog) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(dialog) << "no save dialog";
  HWND name = GetDlgItem(dialog, 0x480);  // the file name box
  ASSERT_NE(name, nullptr);
  wchar_t proposed[MAX_PATH] = {};
  for (int i = 0; i < 30 && !proposed[0]; ++i) {  // the dialog fills the box once it is shown
    Sleep(100);
    // WM_GETTEXT itself: GetWindowText does not ask a control of another process.
    SendMessageW(name, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(proposed));
  }
  EXPECT_EQ(std::wstring(proposed).rfind(L"notes", 0), 0u) << "proposed name of " << wcslen(proposed) << " characters";
  std::wstring docx = folder + L"\\notes.docx";
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(docx.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  bool written = false;
  for (int i = 0; i < 300 && !written; ++i) {
    Sleep(100);
    written = GetFileAttributesW(docx.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  Sleep(1000);
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(written) << "no Word file was written";
  int code = -1;
  std::string out = Host("unzip -t '" + HostPathOf(docx) + "'", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("word/document.xml"), std::string::npos) << out;
}

}  // namespace
