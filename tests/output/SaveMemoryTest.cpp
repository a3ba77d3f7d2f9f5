// Saves of pages that reach very many objects or very long arrays stay within the program's
// memory: what a page is drawn from is saved up to a bound and refused past it with a message,
// data no reader draws from is left out with a remark, and a picture's /Decode array is cut to
// what readers read. Each case runs in a process of its own (one test each), so the peak memory
// read is its save's.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // no window: nothing is posted

namespace {

// What a save may take beside the rest of the program (under 480 MB) within its 1.5 GB.
constexpr uint64_t kSaveBudget = 1020ull << 20;
constexpr uint64_t kProgramBudget = 1536ull << 20;

// Just under the bound: 445,000 small objects a page is drawn from, each taking three of the values
// counted (the reference, the object and its entry).
constexpr size_t kObjectsUnderBound = 445000;
static_assert(kObjectsUnderBound * 3 < kMaxSavedPageValues && kObjectsUnderBound * 3 + 30000 > kMaxSavedPageValues);

enum class Outcome {
  LeftOut,  // saved without page 2's /PieceInfo, with a remark naming page 2
  Refused,  // nothing written, the message names page 2
  Whole,    // saved with every object page 2 reaches
  Cut,      // saved with the picture's /Decode array of `kept` items
};

struct Case {
  const char* name;
  ManyObjects where;
  size_t count;
  bool compress;
  Outcome outcome;
  int kept = 0;
};

// A page that reaches a million small objects (11 MB, packed in object streams; a save took
// 2.5 GB) through data no reader draws from is saved without it; one drawn from that many is
// refused. Just under the bound everything is saved; just over it the save is refused. A 100 x 100
// picture whose /Decode array holds two million numbers (a save took 1.7 GB) keeps the 64 readers
// read; its own two stay as they are.
const Case kCases[] = {
    {"MillionNotDrawn", ManyObjects::PageEntry, 1000000, false, Outcome::LeftOut},
    {"MillionNotDrawnCompressed", ManyObjects::PageEntry, 1000000, true, Outcome::LeftOut},
    {"MillionChainNotDrawn", ManyObjects::Chain, 1000000, false, Outcome::LeftOut},
    {"MillionDrawn", ManyObjects::Resources, 1000000, false, Outcome::Refused},
    {"JustUnderTheBound", ManyObjects::Resources, kObjectsUnderBound, false, Outcome::Whole},
    {"JustOverTheBound", ManyObjects::Resources, kObjectsUnderBound + 10000, false, Outcome::Refused},
    {"DecodeTwoMillion", ManyObjects::DecodeArray, 2000000, false, Outcome::Cut, 64},
    {"DecodeTwoMillionCompressed", ManyObjects::DecodeArray, 2000000, true, Outcome::Cut, 64},
    {"DecodeOwnTwo", ManyObjects::DecodeArray, 2, true, Outcome::Cut, 2},
};

class SaveMemory : public ::testing::TestWithParam<Case> {};

TEST_P(SaveMemory, StaysWithinTheBudgetAndKeepsWhatIsDrawn) {
  const Case& c = GetParam();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"save-memory");
  const std::string pdf = MakeManyObjectsPdf(c.where, c.count);
  const uint64_t before = PeakMemoryOf(GetCurrentProcess());
  ASSERT_GT(before, 0u);
  Job job = MakeSaveJob(folder + L"\\saved.pdf", {MakePage(1, 1, 0), MakePage(2, 1, 1)},
                        {MakePdfSource(1, pdf, L"many")});
  job.compress = c.compress;
  WritePdf(job);
  const uint64_t peak = PeakMemoryOf(GetCurrentProcess()) - before;
  EXPECT_LT(peak, kSaveBudget) << "the save took " << peak / (1024 * 1024) << " MB";

  if (c.outcome == Outcome::Refused) {
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, TooManyValuesMessage(2));
    EXPECT_TRUE(ListFolder(folder).empty());
    RemoveDirectoryW(folder.c_str());
    return;
  }
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(job.notice, c.outcome == Outcome::LeftOut ? UnshownDataLeftOutNotice(2) : L"");
  {
    auto saved = OpenSaved(job.output);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    QPDFObjectHandle page = pages[1].getObjectHandle();
    QPDFObjectHandle resources = page.getKey("/Resources");
    EXPECT_TRUE(resources.getKey("/XObject").getKey("/Im1").isStream());
    EXPECT_EQ(page.hasKey("/PieceInfo"), false);
    if (c.outcome == Outcome::Whole) {
      QPDFObjectHandle many = resources.getKey("/Properties").getKey("/Many");
      ASSERT_TRUE(many.isArray());
      ASSERT_EQ(many.getArrayNItems(), static_cast<int>(c.count));
      EXPECT_EQ(many.getArrayItem(static_cast<int>(c.count) - 1).getKey("/N").getIntValue(),
                static_cast<long long>(c.count) - 1);
    }
    if (c.outcome == Outcome::Cut) {
      QPDFObjectHandle decode = resources.getKey("/XObject").getKey("/Im1").getDict().getKey("/Decode");
      ASSERT_TRUE(decode.isArray());
      ASSERT_EQ(decode.getArrayNItems(), c.kept);
      EXPECT_EQ(decode.getArrayItem(0).getIntValue(), 0);
      EXPECT_EQ(decode.getArrayItem(1).getIntValue(), 1);
    }
  }
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  if (UnderWine(job.output)) {
    const std::string host = "'" + HostPathOf(job.output) + "'";
    EXPECT_NE(HostCommand("qpdf --check " + host).find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_EQ(HostCommand("pdfinfo " + host + " | awk '/^Pages:/ {print $2}'"), "2\n");
    EXPECT_NE(HostCommand("pdftotext -f 2 -l 2 " + host + " -").find("Page 2"), std::string::npos);
  }
  DeleteFileW(job.output.c_str());
  RemoveDirectoryW(folder.c_str());
}

// The program opens each file, draws its pages, saves it and compresses it, all within its 1.5 GB:
// page 2's million objects that no reader draws from are left out, the two million numbers of the
// picture's /Decode array cut to 64 (the saves took 2.5 GB and 1.7 GB; now the whole program peaks at
// about 1.1 GB and 1.0 GB).
TEST(SaveMemoryProgram, OpensSavesAndCompressesWithinTheBudget) {
  const std::wstring folder = MakeTestFolder(L"save-memory-program");
  const std::pair<const wchar_t*, std::string> files[] = {
      {L"million", MakeManyObjectsPdf(ManyObjects::PageEntry, 1000000)},
      {L"decode", MakeManyObjectsPdf(ManyObjects::DecodeArray, 2000000)},
  };
  for (const auto& [name, pdf] : files) {
    SCOPED_TRACE(ToUtf8(name));
    const std::wstring path = folder + L"\\" + name + L".pdf", saved = folder + L"\\" + name + L"-saved.pdf",
                       small = folder + L"\\" + name + L"-small.pdf";
    ASSERT_TRUE(WriteTestFile(path, pdf));
    const std::wstring script =
        L"size:1000,760;idle;settled;save:" + saved + L";idle;compress:" + small + L";idle;wait:600000;quit";
    const ScriptRunEnd run = RunScriptUntilFile(script, {path}, small);
    ASSERT_TRUE(run.came) << "the compressed file was not written";
    EXPECT_LT(run.peak, kProgramBudget) << "the program took " << run.peak / (1024 * 1024) << " MB";
    for (const std::wstring& out : {saved, small}) {
      EXPECT_EQ(RunQpdfCheck(out), 0);
      auto doc = OpenSaved(out);
      EXPECT_EQ(QPDFPageDocumentHelper(*doc).getAllPages().size(), 2u);
      doc.reset();
      DeleteFileW(out.c_str());
    }
    DeleteFileW(path.c_str());
  }
  for (const std::wstring& name : ListFolder(folder)) DeleteFileW((folder + L"\\" + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveMemory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
