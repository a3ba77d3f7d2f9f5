// The UI thread's side of opening files: what happens when the Office conversion thread cannot
// be started.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>

#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "support/TestPdfs.h"

namespace {

bool NoThread(OpenRequest*) { return false; }

// Without a conversion thread the program goes on: the busy toast goes, the PDF still opens and
// the Office file is left out with a message (before, the failure ended the process).
TEST(OpenFilesUi, AConversionThreadThatCannotStartIsReported) {
  std::wstring folder = MakeTestFolder(L"openui");
  std::wstring pdf = folder + L"\\a.pdf", docx = folder + L"\\b.docx";
  ASSERT_TRUE(WriteTestFile(pdf, MakeSimplePdf(1)));
  ASSERT_TRUE(WriteTestFile(docx, "PK"));
  gStartConversionThread = &NoThread;
  OpenFiles({docx, pdf}, 2);
  EXPECT_FALSE(gToast.visible);
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  ASSERT_EQ(gWorkerQueues.openQueue.size(), 1u);
  const OpenRequest& request = gWorkerQueues.openQueue.front();
  EXPECT_EQ(request.paths, std::vector<std::wstring>{pdf});
  EXPECT_EQ(request.insertAt, 2);
  EXPECT_EQ(request.messages,
            std::vector<std::wstring>{L"没能开始转换 Word、Excel、PPT 文件，它们这次没有打开。"});
  gWorkerQueues.openQueue.clear();
}

}  // namespace
