// Saves of files whose catalog holds very many small name-tree and number-tree leaves: the named
// destinations and page labels a save reads and copies count against the save's memory budget
// like its pages do, and one file's may reach no more than one page may. Past either the save is
// refused before anything is written, and the file saved before stays as it was; just under the
// budget everything is saved, written in place (the file alone) or copied (merged with another).
// The machine's budget is scaled down for most rows, so files of a few thousand names stand for
// the millions that would reach the machine's memory; the hostile rows hold millions as such
// files do, with the machine's budget set large, and the walk stops at one file's bound.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "engine/guards/Bounds.h"
#include "output/CatalogValues.h"
#include "output/PagesInPlace.h"
#include "output/SaveBudget.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/HeavyObjectPdfs.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // no window: nothing is posted

namespace {

// What the scaled saves below may reach all together (in values of kSavedValueBytes).
constexpr uint64_t kValues = 100000;
// What the saves past one file's bound may reach: what a machine with 32 GB free holds.
constexpr uint64_t kPlenty = (32ull << 30) / kSavedValueBytes;
// A leaf of 50 named destinations reaches about 404 values (each name, its array and the array's
// five items) and one of 50 label ranges about 304: 100,000 values of the budget hold 162,500 of
// the catalog's, about 229 leaves of each beside the two pages.
constexpr size_t kPerLeaf = 50;

enum class Outcome { Saved, MachineShort, PastBound };

struct Case {
  const char* name;
  size_t nameLeaves;
  size_t labelLeaves;
  bool merged;  // the file's pages with a page of another file after them, else the file alone (in place)
  uint64_t values;
  Outcome outcome;
};

const Case kCases[] = {
    {"AloneOver", 232, 232, false, kValues, Outcome::MachineShort},
    {"MergedOver", 232, 232, true, kValues, Outcome::MachineShort},
    {"LabelsAloneOver", 0, 540, false, kValues, Outcome::MachineShort},
    {"AloneJustUnder", 224, 224, false, kValues, Outcome::Saved},
    {"MergedJustUnder", 224, 224, true, kValues, Outcome::Saved},
    {"NamesOnlyAloneJustUnder", 390, 0, false, kValues, Outcome::Saved},
    // One file's bound (about 270,000 named destinations), whatever the machine holds.
    {"NamesJustUnderOneFile", 5200, 0, false, kPlenty, Outcome::Saved},
    {"NamesJustPastOneFile", 6000, 0, false, kPlenty, Outcome::PastBound},
    // 1.5 million named destinations, 2 million page labels.
    {"HostileNamesAlone", 30000, 0, false, kPlenty, Outcome::PastBound},
    {"HostileNamesMerged", 30000, 0, true, kPlenty, Outcome::PastBound},
    {"HostileLabelsAlone", 0, 40000, false, kPlenty, Outcome::PastBound},
    {"HostileLabelsMerged", 0, 40000, true, kPlenty, Outcome::PastBound},
};

std::string Key(size_t n) {
  const std::string digits = std::to_string(n);
  return "n" + std::string(7 - digits.size(), '0') + digits;
}

// The named destinations poppler finds in a file on the host: name -> page (from 1).
std::map<std::string, int> HostDestinations(const std::wstring& path) {
  std::map<std::string, int> dests;
  std::string error;
  if (!HostNamedDestinations(path, dests, error)) ADD_FAILURE() << error;
  return dests;
}

// The pages' labels as qpdf's JSON gives them on the host ("prefix:number" each, "-" for none).
std::string HostLabels(const std::wstring& path, const std::wstring& folder) {
  const std::wstring script = folder + L"\\labels.py";
  EXPECT_TRUE(WriteTestFile(script,
                            "import json, sys\n"
                            "def text(v):\n"
                            "    return v[2:] if isinstance(v, str) and v[:2] in ('u:', 'b:') else v\n"
                            "def label(l):\n"
                            "    return text(l.get('/P', '')) + ':' + str(l.get('/St', 1)) if l else '-'\n"
                            "print(' '.join(label(p['label']) for p in json.load(sys.stdin)['pages']))\n"));
  std::string output;
  int code = -1;
  if (!RunHostCommand("qpdf --json --json-key=pages '" + HostPathOf(path) + "' | python3 '" + HostPathOf(script) + "'",
                      output, code) ||
      code != 0) {
    ADD_FAILURE() << output;
    return {};
  }
  DeleteFileW(script.c_str());
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

class CatalogBudget : public ::testing::TestWithParam<Case> {};

TEST_P(CatalogBudget, RefusesPastTheBudgetAndKeepsEverythingUnderIt) {
  const Case& c = GetParam();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"catalog-budget");
  const std::wstring target = folder + L"\\saved.pdf";
  const std::string old = MakeSimplePdf(1);
  ASSERT_TRUE(WriteTestFile(target, old));

  std::vector<PageItem> pages = {MakePage(1, 1, 0), MakePage(2, 1, 1)};
  std::vector<Source> sources = {
      MakePdfSource(1, MakeManyNamesPdf(c.nameLeaves, c.labelLeaves, kPerLeaf), L"many names")};
  if (c.merged) {
    pages.push_back(MakePage(3, 2, 0));
    sources.push_back(MakePdfSource(2, MakeSimplePdf(1), L"other"));
  }
  EXPECT_EQ(InPlaceSourceId(pages, sources) != 0, !c.merged) << "the row does not take the way it names";
  Job job = MakeSaveJob(target, pages, sources);
  sources.clear();
  SetSaveValuesForTests(c.values);
  WritePdf(job);
  SetSaveValuesForTests(0);
  job.sources.clear();

  if (c.outcome != Outcome::Saved) {
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, c.outcome == Outcome::PastBound ? CatalogTooLargeMessage(L"many names")
                                                         : CatalogMachineShortMessage(L"many names"));
    std::string now;
    ASSERT_TRUE(ReadTestFile(target, now));
    EXPECT_TRUE(now == old) << "the file saved before was changed";
    EXPECT_EQ(ListFolder(folder), std::vector<std::wstring>{L"saved.pdf"});
    // The walk that weighed them stopped at the bound: the save stayed within the program's memory.
    EXPECT_LT(PeakMemoryOf(GetCurrentProcess()), 1500ull << 20);
  } else {
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    const std::map<std::string, int> dests = HostDestinations(target);
    const size_t count = c.nameLeaves * kPerLeaf;
    EXPECT_EQ(dests.size(), count);
    for (size_t n : {size_t{0}, size_t{1}, count / 2 + 1, count - 1}) {
      auto found = dests.find(Key(n));
      ASSERT_NE(found, dests.end()) << Key(n);
      EXPECT_EQ(found->second, static_cast<int>(n % 2) + 1) << Key(n);
    }
    const std::string labels = c.labelLeaves == 0 ? "- -" : "A-:1 A-:2";
    EXPECT_EQ(HostLabels(target, folder), labels + (c.merged ? (c.labelLeaves == 0 ? " -" : " :1") : ""));
  }
  for (const std::wstring& name : ListFolder(folder)) DeleteFileW((folder + L"\\" + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

// A catalog entry that no save writes (one no reader knows) may lead to millions of small objects;
// the save leaves it out, so it weighs nothing against the budget: the file saves whole, alone
// (in place) and merged, within a budget its chain is far past, and nothing of the chain is written.
TEST(CatalogBudgetUnwritten, EntriesTheSaveDoesNotWriteAreNotWeighed) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"catalog-budget-unwritten");
  const std::wstring target = folder + L"\\saved.pdf";
  // 200,000 objects of three values each, past the 162,500 the budget holds for catalog parts.
  const std::string chain = MakeObjectChainPdf(ChainStart::Catalog, 200000, 10000);
  for (const bool merged : {false, true}) {
    SCOPED_TRACE(merged ? "merged" : "alone");
    std::vector<PageItem> pages = {MakePage(1, 1, 0)};
    std::vector<Source> sources = {MakePdfSource(1, chain, L"chain")};
    if (merged) {
      pages.push_back(MakePage(2, 2, 0));
      sources.push_back(MakePdfSource(2, MakeSimplePdf(1), L"other"));
    }
    EXPECT_EQ(InPlaceSourceId(pages, sources) != 0, !merged) << "the row does not take the way it names";
    Job job = MakeSaveJob(target, pages, sources);
    sources.clear();
    SetSaveValuesForTests(kValues);
    WritePdf(job);
    SetSaveValuesForTests(0);
    job.sources.clear();
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    std::string output;
    int code = -1;
    ASSERT_TRUE(RunHostCommand("qpdf --qdf --object-streams=disable '" + HostPathOf(target) + "' - | grep -c /Chain",
                               output, code));
    EXPECT_EQ(output, "0\n") << "the entry no save writes was written";
    ASSERT_TRUE(RunHostCommand("pdftotext '" + HostPathOf(target) + "' -", output, code));
    EXPECT_NE(output.find("Page 1"), std::string::npos) << output;
    DeleteFileW(target.c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

// Catalog parts the save writes other than named destinations and page labels (here the optional
// content's list, one array of 200,000 numbers) are weighed too: past the budget the save is
// refused with the message of a save past its memory, naming the page it reached, not named
// destinations or page labels the file does not have.
TEST(CatalogBudgetOtherParts, ARefusalPastOtherPartsNamesNoDestinations) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"catalog-budget-other");
  const std::wstring target = folder + L"\\saved.pdf";
  const std::string old = MakeSimplePdf(1);
  ASSERT_TRUE(WriteTestFile(target, old));
  std::vector<Source> sources = {
      MakePdfSource(1, MakeSpreadObjectsPdf(SpreadObjects::CatalogArrays, 1, 200000), L"arrays")};
  Job job = MakeSaveJob(target, {MakePage(1, 1, 0)}, sources);
  sources.clear();
  SetSaveValuesForTests(kValues);
  WritePdf(job);
  SetSaveValuesForTests(0);
  job.sources.clear();
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, MachineMemoryShortMessage(1)) << ToUtf8(job.error);
  std::string now;
  ASSERT_TRUE(ReadTestFile(target, now));
  EXPECT_TRUE(now == old) << "the file saved before was changed";
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

// A series of saves from one kept document, as a split writes its pages: each save takes the
// catalog's weight from its own budget, also when an earlier save of the series weighed it, and a
// save whose budget no longer holds it is refused while the saves around it are written whole.
TEST(CatalogBudgetSeries, EverySaveOfASeriesTakesTheCatalogsWeight) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"catalog-budget-series");
  const std::vector<Source> sources = {
      MakePdfSource(1, MakeManyNamesPdf(224, 224, kPerLeaf), L"many names")};  // just under kValues
  struct Step {
    uint64_t values;
    bool saved;
  };
  // After the refusal the document is read anew (a failed save keeps nothing) and weighed again.
  const Step steps[] = {{kValues, true}, {kValues, true}, {kValues / 4, false}, {kValues, true}};
  std::vector<PageItem> all;
  for (int32_t i = 0; i < 4; ++i) all.push_back(MakePage(i + 1, 1, i % 2));
  std::shared_ptr<KeptSources> kept = KeepSourcesFor(all, true);
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("save " + std::to_string(i + 1));
    const std::wstring target = folder + L"\\page-" + std::to_wstring(i + 1) + L".pdf";
    Job job = MakeSaveJob(target, {all[i]}, sources);
    SetSaveValuesForTests(steps[i].values);
    WritePdf(job, kept.get());
    SetSaveValuesForTests(0);
    if (!steps[i].saved) {
      EXPECT_FALSE(job.ok);
      EXPECT_EQ(job.error, CatalogMachineShortMessage(L"many names"));
      EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "a refused save wrote a file";
      continue;
    }
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    // Half of the names lead to the page written.
    EXPECT_EQ(HostDestinations(target).size(), 224 * kPerLeaf / 2);
  }
  kept.reset();
  for (const std::wstring& name : ListFolder(folder)) DeleteFileW((folder + L"\\" + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

// The whole program opening such a file and saving it as a new one: the save is refused, nothing is
// written, and the program stays within its 1.5 GB (qpdf alone copies these files at 2.6-3.0 GB).
TEST(CatalogBudgetProgram, RefusesTheSaveWithinTheProgramsMemory) {
  const std::wstring folder = MakeTestFolder(L"catalog-budget-program");
  const std::pair<const wchar_t*, std::string> files[] = {
      {L"names", MakeManyNamesPdf(30000, 0, kPerLeaf)},  // 1.5 million named destinations
      {L"labels", MakeManyNamesPdf(0, 40000, kPerLeaf)},  // 2 million page labels
  };
  for (const auto& [name, pdf] : files) {
    SCOPED_TRACE(ToUtf8(name));
    const std::wstring path = folder + L"\\" + name + L".pdf", saved = folder + L"\\" + name + L"-saved.pdf",
                       shot = folder + L"\\" + name + L"-after.png";
    ASSERT_TRUE(WriteTestFile(path, pdf));
    // The shot is taken once the save has ended, with its message on screen.
    const std::wstring script =
        L"size:1000,760;idle;settled;save:" + saved + L";idle;settled;shot:" + shot + L";wait:600000;quit";
    const ScriptRunEnd run = RunScriptUntilFile(script, {path}, shot);
    ASSERT_TRUE(run.came) << "the save did not end";
    EXPECT_LT(run.peak, 1536ull << 20) << "the program took " << run.peak / (1024 * 1024) << " MB";
    EXPECT_EQ(GetFileAttributesW(saved.c_str()), INVALID_FILE_ATTRIBUTES) << "a refused save wrote a file";
  }
  for (const std::wstring& name : ListFolder(folder)) DeleteFileW((folder + L"\\" + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogBudget, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
