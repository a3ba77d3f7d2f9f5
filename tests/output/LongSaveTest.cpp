// A save of a very long document: every page is written, and the pages are held once on the way,
// not once as read and again as copied. The test runs in a process of its own, so the peak memory
// it reads is the save's.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "output/SavePipeline.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // no window: nothing is posted

namespace {

TEST(LongSave, WritesEveryPageAndHoldsThePagesOnce) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  constexpr int kPages = 60000;
  // Each page has dictionaries of its own, so the pages are most of what a save holds.
  const std::string pdf = MakeSharedContentPagesPdf(kPages, true);
  const uint64_t start = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(start, 0u);

  // The yardstick: the document read with qpdf and its pages read, held once.
  uint64_t once = 0;
  {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("long", pdf.data(), pdf.size());
    ASSERT_EQ(QPDFPageDocumentHelper(doc).getAllPages().size(), static_cast<size_t>(kPages));
    once = PeakMemoryOf(GetCurrentProcess()) - start;
  }

  const std::wstring folder = MakeTestFolder(L"long-save");
  const std::wstring target = folder + L"\\long.pdf";
  std::vector<PageItem> pages;
  pages.reserve(kPages);
  for (int32_t i = 0; i < kPages; ++i) pages.push_back(MakePage(i + 1, 1, i));
  Job job = MakeSaveJob(target, std::move(pages), {MakePdfSource(1, pdf, L"long")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << std::string(job.error.begin(), job.error.end());
  const uint64_t peak = PeakMemoryOf(GetCurrentProcess()) - start;
  EXPECT_LT(peak, once * 3 / 2) << "the save took " << peak / (1024 * 1024) << " MB; the pages held once take "
                                << once / (1024 * 1024) << " MB";

  if (UnderWine(target)) {
    const std::string path = "'" + HostPathOf(target) + "'";
    EXPECT_NE(HostCommand("qpdf --check " + path).find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_EQ(HostCommand("qpdf --show-npages " + path), std::to_string(kPages) + "\n");
    EXPECT_NE(HostCommand("pdftotext -f " + std::to_string(kPages) + " -l " + std::to_string(kPages) + " " + path +
                          " - 2>/dev/null")
                  .find("Page"),
              std::string::npos);
  }
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
