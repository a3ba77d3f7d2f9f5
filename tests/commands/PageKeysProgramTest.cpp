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
#include "support/ProgramSave.h"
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

TEST(PageKeysProgram, TurnDeleteUndoRedoAndSaveKeepWhatTheWindowShowed) {
  std::wstring folder = MakeTestFolder(L"pagekeys");
  std::wstring pdf = folder + L"\\three.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(3)));
  std::wstring shots = ShotFolder(L"tess-pagekeys-shots");
  std::wstring opened = shots + L"\\pagekeys-opened.png", edited = shots + L"\\pagekeys-edited.png";
  std::wstring keysSent = shots + L"\\pagekeys-sent";
  for (const std::wstring& f : {opened, edited, keysSent}) DeleteFileW(f.c_str());

  // The second shot waits for the test to have sent its keys.
  std::wstring script = L"size:1200,800;settled;shot:" + opened + L";waitfile:" + keysSent + L";settled;shot:" +
                        edited + L";wait:60000;quit";
  ProgramRun run;
  run.cleanUp.push_back(keysSent);
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForFile(opened, kProgramWaitMs));

  const std::initializer_list<WORD> steps[] = {
      {VK_CONTROL, '4'},  // the contact sheet, page 1 selected
      {VK_CONTROL, 'R'},  // page 1 turned right
      {VK_RIGHT},         // page 2 selected
      {VK_DELETE},        // page 2 deleted
      {VK_CONTROL, 'Z'},  // back
      {VK_CONTROL, VK_SHIFT, 'Z'},  // deleted again
  };
  for (const auto& chord : steps) PressKeysIn(window, chord);
  // The keys are taken in order; the last one leaves the document edited. The real input reaches
  // the window before the script's timer sees the file.
  WaitForDocument(run, L"three", 1);
  ASSERT_TRUE(TellScript(keysSent));
  ASSERT_TRUE(WaitForFile(edited, kStateWaitMs));
  SavedAndClosed saved = SaveInPlaceAndClose(run, pdf, L"three");
  ASSERT_TRUE(saved.read);
  EXPECT_TRUE(saved.closed) << "the saved window did not close";

  ASSERT_TRUE(saved.after != saved.before) << "Ctrl+S did not save the file in place";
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
