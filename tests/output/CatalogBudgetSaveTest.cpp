// Saves of files whose catalog holds very many small name-tree and number-tree leaves: the named
// destinations and page labels a save reads and copies count against the save's memory budget
// like its pages do. Past it the save is refused before anything is written, and the file saved
// before stays as it was; just under it everything is saved. The budget is scaled down here, so
// files of a few thousand names stand for the millions that would reach the machine's memory.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "output/CatalogValues.h"
#include "output/SaveBudget.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // no window: nothing is posted

namespace {

// What the saves below may reach all together.
constexpr uint64_t kValues = 100000;
// Each named destination reaches about eight values (its key, its array and the array's five
// items) and each label range about six, so leaves of 50 of each reach about 700.
constexpr size_t kPerLeaf = 50;

struct Case {
  const char* name;
  size_t leaves;
  bool merged;  // the file's pages with a page of another file after them, else the file alone (in place)
  bool saved;
  bool labels = true;  // the file has its label ranges beside its named destinations
};

const Case kCases[] = {
    {"AloneOver", 200, false, false},
    {"MergedOver", 200, true, false},
    {"MergedJustUnder", 130, true, true},
};

class CatalogBudget : public ::testing::TestWithParam<Case> {};

TEST_P(CatalogBudget, RefusesPastTheBudgetAndKeepsEverythingUnderIt) {
  const Case& c = GetParam();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"catalog-budget");
  const std::wstring target = folder + L"\\saved.pdf";
  const std::string old = MakeSimplePdf(1);
  ASSERT_TRUE(WriteTestFile(target, old));

  std::vector<PageItem> pages = {MakePage(1, 1, 0), MakePage(2, 1, 1)};
  std::vector<Source> sources = {MakePdfSource(1, MakeManyNamesPdf(c.leaves, kPerLeaf, c.labels), L"many names")};
  if (c.merged) {
    pages.push_back(MakePage(3, 2, 0));
    sources.push_back(MakePdfSource(2, MakeSimplePdf(1), L"other"));
  }
  Job job = MakeSaveJob(target, pages, sources);
  SetSaveValuesForTests(kValues);
  WritePdf(job);
  SetSaveValuesForTests(0);

  if (!c.saved) {
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, CatalogTooLargeMessage(L"many names"));
    std::string now;
    ASSERT_TRUE(ReadTestFile(target, now));
    EXPECT_EQ(now, old) << "the file saved before was changed";
    EXPECT_EQ(ListFolder(folder), std::vector<std::wstring>{L"saved.pdf"});
  } else {
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    auto saved = OpenSaved(target);
    const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(all.size(), c.merged ? 3u : 2u);
    QPDFNameTreeObjectHelper dests(saved->getRoot().getKey("/Names").getKey("/Dests"), *saved);
    const size_t count = c.leaves * kPerLeaf;
    EXPECT_EQ(dests.getAsMap().size(), count);
    QPDFObjectHandle last;
    ASSERT_TRUE(dests.findObject("n" + std::string(7 - std::to_string(count - 1).size(), '0') +
                                     std::to_string(count - 1), last));
    EXPECT_EQ(DestPage(last, all), static_cast<int>((count - 1) % 2));
    QPDFPageLabelDocumentHelper labels(*saved);
    ASSERT_EQ(labels.hasPageLabels(), c.labels);
    if (!c.labels) return;
    for (int p = 0; p < 2; ++p) {
      QPDFObjectHandle label = labels.getLabelForPage(p);
      EXPECT_EQ(label.getKey("/P").getStringValue(), "A-");
      EXPECT_EQ(label.getKey("/St").getIntValue(), p + 1);
    }
    saved.reset();
  }
  for (const std::wstring& name : ListFolder(folder)) DeleteFileW((folder + L"\\" + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogBudget, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
