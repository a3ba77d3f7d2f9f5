// The whole program: a file added to the open document through 文件 > 添加文件… is one undo step.
// Ctrl+Z takes its pages out again and the document is as it was opened: the title no longer says
// edited, and closing the window asks nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "output/TextUtf8.h"
#include "shell/AppState.h"
#include "shell/Menus.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

TEST(AddFilesUndoRun, UndoingAnAddedFileLeavesTheDocumentUnedited) {
  ASSERT_TRUE(MeasureLikeTheProgram());
  std::wstring folder = MakeTestFolder(L"add-files-undo");
  const std::wstring opened = folder + L"\\report.pdf", added = folder + L"\\appendix.pdf";
  ASSERT_TRUE(WriteTestFile(opened, MakeSimplePdf(2)));
  TestPdfOptions appendix;
  appendix.pages.resize(3);
  appendix.outline = {{"Appendix A", 0}, {"Appendix B", 2}};
  ASSERT_TRUE(WriteTestFile(added, MakeTestPdf(appendix)));

  ProgramRun run;
  run.cleanUp = {opened, added};
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:1400,800;wait:180000;quit", {opened})));
  ASSERT_TRUE(WaitForDocument(run, L"report", 0)) << ToUtf8(WindowTitle(run.window));
  ASSERT_TRUE(WaitForWindowSize(run, static_cast<int>(1400 * gScale), static_cast<int>(800 * gScale)));

  MenuContext context;
  context.pageCount = 2;
  context.selected = 1;
  ASSERT_TRUE(ChooseBarMenuItem(run.window, 1, L"添加文件…", context));
  HWND dialog = FindProcessDialog(run.pi.dwProcessId, nullptr, kProgramWaitMs);
  ASSERT_TRUE(dialog) << "no open dialog came up";
  ASSERT_TRUE(PickInOpenDialog(dialog, added)) << "the open dialog did not take the file";
  ASSERT_TRUE(WaitForDocument(run, L"report", 1)) << "adding the file is no edit: " << ToUtf8(WindowTitle(run.window));

  PressKeysIn(run.window, {VK_CONTROL, 'Z'});
  EXPECT_TRUE(WaitForDocument(run, L"report", 0)) << "still edited after Ctrl+Z: " << ToUtf8(WindowTitle(run.window));

  // Nothing to save: the window closes at once instead of asking.
  PostMessageW(run.window, WM_CLOSE, 0, 0);
  EXPECT_GE(WaitForProgramExit(run, kStateWaitMs), 0) << "closing asked to save";
}

}  // namespace
