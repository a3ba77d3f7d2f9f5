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
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

// The input box of the dialog that comes after the one whose box was `before` (which the program
// destroys when that dialog takes its text), waiting for it to appear.
HWND WaitForEdit(HWND window, HWND before, DWORD ms) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND edit = FindWindowExW(window, nullptr, L"EDIT", nullptr); edit;
             edit = FindWindowExW(window, edit, L"EDIT", nullptr))
          if (edit != before && IsWindowVisible(edit)) return (found = edit) != nullptr;
        return false;
      },
      ms);
  return found;
}

void TypeAndEnter(HWND edit, const std::wstring& text) {
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
}

// Starts the program on the PDF and returns its window once the document is open and the window
// sized (null when no window appeared).
HWND StartOnPdf(const std::wstring& pdf, const std::wstring& baseName, ProgramRun& run) {
  if (!StartProgramWindow(run, ScriptArguments(L"size:1400,800;wait:180000;quit", {pdf}))) return nullptr;
  WaitForDocument(run, baseName);
  WaitForWindowSize(run, static_cast<int>(1400 * gScale), static_cast<int>(800 * gScale));
  return run.window;
}

// Opens the file menu with the mouse and clicks its entry with that label, where the overlay
// menu puts it; false when the menu has no such entry.
bool ChooseFileMenuEntry(HWND window, const std::wstring& label) {
  MenuContext context;
  context.pageCount = 2;
  return ChooseBarMenuItem(window, 1, label, context);
}

class DocumentProgram : public testing::Test {
 protected:
  void SetUp() override {
    MeasureLikeTheProgram();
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
  ProgramRun run;
  HWND window = StartOnPdf(pdf, L"plain", run);
  ASSERT_TRUE(window) << "no visible main window";
  ASSERT_TRUE(ChooseFileMenuEntry(window, L"设置密码…"));

  const std::string password = "Tess 42!";
  HWND first = WaitForEdit(window, nullptr, kStateWaitMs);
  ASSERT_TRUE(first) << "the password dialog did not open";
  EXPECT_TRUE(GetWindowLongW(first, GWL_STYLE) & ES_PASSWORD);
  TypeAndEnter(first, std::wstring(password.begin(), password.end()));
  HWND second = WaitForEdit(window, first, kStateWaitMs);
  ASSERT_TRUE(second) << "the confirmation did not open";
  TypeAndEnter(second, std::wstring(password.begin(), password.end()));
  WaitForDocument(run, L"plain", 1);  // the password set is an edit

  std::string before, after;
  FileWatch watch;  // the file is not opened again until the save has replaced it
  ASSERT_EQ(LookAtFile(watch, pdf, before), FileLook::Read);
  SetForegroundWindow(window);
  SetFocus(window);
  PressKeyChord({VK_CONTROL, 'S'});
  WaitForChangedFile(pdf, before, &after, kStateWaitMs, &watch);
  WaitForDocument(run, L"plain", 0);  // the saved file is open again
  EndProgram(run);
  ASSERT_TRUE(after != before) << "Ctrl+S did not save the file";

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
  ProgramRun run;
  HWND window = StartOnPdf(pdf, L"notes", run);
  ASSERT_TRUE(window) << "no visible main window";
  ASSERT_TRUE(ChooseFileMenuEntry(window, L"导出为 Word…"));
  HWND dialog = FindProcessDialog(run.pi.dwProcessId, nullptr, kStateWaitMs);
  ASSERT_TRUE(dialog) << "no save dialog";
  HWND name = nullptr;  // the file name box
  WaitUntil([&] { return (name = GetDlgItem(dialog, 0x480)) != nullptr; });
  ASSERT_NE(name, nullptr);
  wchar_t proposed[MAX_PATH] = {};
  WaitUntil([&] {  // the dialog fills the box once it is shown
    // WM_GETTEXT itself: GetWindowText does not ask a control of another process.
    SendMessageW(name, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(proposed));
    return proposed[0] != 0;
  });
  EXPECT_EQ(std::wstring(proposed).rfind(L"notes", 0), 0u) << "proposed name of " << wcslen(proposed) << " characters";
  std::wstring docx = folder + L"\\notes.docx";
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(docx.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  bool written = WaitForCompleteFile(docx);
  EndProgram(run);
  ASSERT_TRUE(written) << "no Word file was written";
  int code = -1;
  std::string out = Host("unzip -t '" + HostPathOf(docx) + "'", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("word/document.xml"), std::string::npos) << out;
}

}  // namespace
