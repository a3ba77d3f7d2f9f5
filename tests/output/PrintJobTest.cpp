// The print job without a printer, as under Wine: the printer's message, the device context
// deleted and no intermediate PDF left behind, whatever happens.
#include <gtest/gtest.h>

#include "output/ExportJobSupport.h"
#include "output/PrintJob.h"
#include "support/TestPdfs.h"

namespace {

class PrintJobTest : public ExportJobTest {
 protected:
  Job MakeJob(HDC dc) {
    Job job;
    job.kind = JobKind::Print;
    job.baseName = L"季度报告";
    job.printerDc = dc;
    job.copies = 2;
    job.sources.push_back(MakePdfSource(3, MakeSimplePdf(3), L"report", 3));
    job.pages = {MakePage(10, 3, 0), MakePage(11, 3, 1), MakePage(12, 3, 2)};
    return job;
  }
};

TEST_F(PrintJobTest, WithoutAPrinterTheJobEndsWithThePrintersMessage) {
  HDC dc = CreateCompatibleDC(nullptr);  // a device context that is no printer
  ASSERT_NE(dc, nullptr);
  Job job = MakeJob(dc);
  PrintJob(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"打印机没有响应。");
  EXPECT_EQ(job.count, 3);
  EXPECT_EQ(job.printerDc, nullptr);
  EXPECT_EQ(GetObjectType(dc), 0u) << "the job deletes the device context";
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);

  Job none = MakeJob(nullptr);
  PrintJob(none);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, L"打印机没有响应。");
}

TEST_F(PrintJobTest, AnIntermediatePdfThatCannotBeWrittenStillDeletesTheDeviceContext) {
  HDC dc = CreateCompatibleDC(nullptr);
  Job job = MakeJob(dc);
  job.pages.at(1).pageIndex = 7;  // the source has no such page
  PrintJob(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"「report」读出来的页数和打开时不一样，没有存储。");
  EXPECT_EQ(GetObjectType(dc), 0u);
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
}

TEST_F(PrintJobTest, TheRunnerRunsThePrintBodySynchronously) {
  Job done = RunJobSync(MakeJob(nullptr));
  EXPECT_FALSE(done.ok);
  EXPECT_EQ(done.error, L"打印机没有响应。");
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
}

}  // namespace
