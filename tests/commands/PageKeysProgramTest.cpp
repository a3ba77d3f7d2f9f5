// The whole program with the page keys: a three-page PDF (a copy in a temporary folder) is
// opened, shown as the contact sheet (Ctrl+4), its first page turned right (Ctrl+R), the second
// page selected (Right) and deleted (Delete), the deletion undone (Ctrl+Z) and redone
// (Ctrl+Shift+Z), and the document saved in place (Ctrl+S). The saved file holds the pages and
// turns the window showed: page 1 turned by 90 degrees, then page 3. The screenshot of the edited
// window goes to TESSARO_SHOT_DIR when it is set, else to the temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/HostTools.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

std::string Host(const std::string& command, const std::wstring& file) {
  std::string out;
  int code = -1;
  EXPECT_TRUE(RunHostCommand(command + " '" + HostPathOf(file) + "'", out, code)) << command;
  EXPECT_EQ(code, 0) << command << ": " << out;
  return out;
}

int PagesOf(const std::wstring& file) {
  std::string info = Host("pdfinfo", file);
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The /Rotate of each page as pdfinfo reports it.
std::vector<int> RotationsOf(const std::wstring& file, int pages) {
  std::vector<int> turns;
  std::istringstream lines(Host("pdfinfo -f 1 -l " + std::to_string(pages), file));
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find(" rot:");
    if (line.rfind("Page", 0) == 0 && at != std::string::npos) turns.push_back(std::atoi(line.c_str() + at + 5));
  }
  return turns;
}

std::wstring ShotFolder() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"TESSARO_SHOT_DIR", buffer, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return buffer;
  return MakeTestFolder(L"pagekeys-shots");
}

TEST(PageKeysProgram, TurnDeleteUndoRedoAndSaveKeepWhatTheWindowShowed) {
  std::wstring folder = MakeTestFolder(L"pagekeys");
  std::wstring pdf = folder + L"\\three.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(3)));
  std::wstring shots = ShotFolder();
  std::wstring opened = shots + L"\\pagekeys-opened.png", edited = shots + L"\\pagekeys-edited.png";
  DeleteFileW(opened.c_str());
  DeleteFileW(edited.c_str());

  std::wstring script = L"size:1200,800;wait:3000;shot:" + opened + L";wait:6000;shot:" + edited + L";wait:60000;quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  ASSERT_TRUE(WaitForFile(opened, 30000));

  SetForegroundWindow(window);
  SetFocus(window);
  const std::initializer_list<WORD> steps[] = {
      {VK_CONTROL, '4'},  // the contact sheet, page 1 selected
      {VK_CONTROL, 'R'},  // page 1 turned right
      {VK_RIGHT},         // page 2 selected
      {VK_DELETE},        // page 2 deleted
      {VK_CONTROL, 'Z'},  // back
      {VK_CONTROL, VK_SHIFT, 'Z'},  // deleted again
  };
  for (const auto& chord : steps) {
    PressKeyChord(chord);
    Sleep(400);
  }
  ASSERT_TRUE(WaitForFile(edited, 20000));
  std::string before;
  ASSERT_TRUE(ReadTestFile(pdf, before));
  PressKeyChord({VK_CONTROL, 'S'});
  std::string after = before;
  for (int i = 0; i < 200 && after == before; ++i) {
    Sleep(100);
    ReadTestFile(pdf, after);
  }
  Sleep(1000);  // the reload of the saved file
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the saved window did not close";
  CloseHandle(pi.hProcess);

  ASSERT_NE(after, before) << "Ctrl+S did not save the file in place";
  Host("qpdf --check", pdf);
  ASSERT_EQ(PagesOf(pdf), 2);
  EXPECT_EQ(RotationsOf(pdf, 2), (std::vector<int>{90, 0}));
  std::string text;
  {
    std::string out;
    int code = -1;
    ASSERT_TRUE(RunHostCommand("pdftotext '" + HostPathOf(pdf) + "' -", out, code));
    text = out;
  }
  size_t one = text.find("Page 1"), three = text.find("Page 3");
  EXPECT_NE(one, std::string::npos) << text;
  EXPECT_NE(three, std::string::npos) << text;
  EXPECT_LT(one, three);
  EXPECT_EQ(text.find("Page 2"), std::string::npos) << text;
}

}  // namespace
