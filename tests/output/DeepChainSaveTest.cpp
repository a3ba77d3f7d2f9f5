// Saves of pages that draw long chains of objects each reached only through the one before:
// nested forms, nested transparency groups, pictures each the soft mask of the one before, a loop
// of forms, and the document's attachment tree. Every save ends (one that never ends fails by the
// test's time limit) and keeps the whole chain, which qpdf finds sound.
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <set>
#include <thread>

#include "SaveTestSupport.h"
#include "output/Job.h"
#include "output/TextUtf8.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted by these tests

namespace {

struct SaveResult {
  bool ok = false;
  std::wstring error;
};

// The save job run as the program runs it: through the job's body on a thread of its own, with the
// stack a job thread has.
SaveResult SaveOnJobThread(Job job) {
  SaveResult result;
  std::thread([&] {
    Job done = RunJobSync(std::move(job));
    result = {done.ok, done.error};
  }).join();
  return result;
}

// The links of the saved chain, from the one the page draws through each one's next (a form's /X,
// a picture's /SMask), until the end or back at one already counted; and whether the last one
// reached paints the blue square (or, for a loop, leads back to the first).
struct SavedChain {
  int links = 0;
  bool endsWell = false;
};

SavedChain ReadSavedChain(QPDF& pdf, DeepChain kind) {
  if (kind == DeepChain::AttachmentTree) {
    SavedChain chain;
    QPDFObjectHandle node = pdf.getRoot().getKey("/Names").getKey("/EmbeddedFiles");
    std::set<QPDFObjGen> seen;
    while (node.isDictionary() && seen.insert(node.getObjGen()).second) {
      ++chain.links;
      QPDFObjectHandle names = node.getKey("/Names");
      if (names.isArray()) {
        chain.endsWell = names.getArrayItem(0).isString() && names.getArrayItem(0).getStringValue() == "chain.txt";
        break;
      }
      node = node.getKey("/Kids").getArrayItem(0);
    }
    return chain;
  }
  QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
  const bool masks = kind == DeepChain::SoftMasks;
  QPDFObjectHandle link = page.getKey("/Resources").getKey("/XObject").getKey(masks ? "/Im0" : "/X0");
  const QPDFObjGen first = link.getObjGen();
  SavedChain chain;
  std::set<QPDFObjGen> seen;
  while (link.isStream() && seen.insert(link.getObjGen()).second) {
    ++chain.links;
    QPDFObjectHandle dict = link.getDict();
    QPDFObjectHandle next = masks ? dict.getKey("/SMask") : dict.getKey("/Resources").getKey("/XObject").getKey("/X");
    if (!next.isStream()) {
      auto data = link.getStreamData(qpdf_dl_all);
      const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      chain.endsWell = masks || content.find("0 0 1 rg") != std::string::npos;
      break;
    }
    if (kind == DeepChain::FormLoop && next.getObjGen() == first) chain.endsWell = true;
    link = next;
  }
  return chain;
}

TEST(DeepChainSave, LongChainsSaveWhole) {
  const std::wstring folder = MakeTestFolder(L"deep-chain");
  const struct Case {
    const char* name;
    DeepChain kind;
    int length;
    bool compress;
  } cases[] = {
      {"forms", DeepChain::Forms, 4000, false},
      {"forms-compressed", DeepChain::Forms, 4000, true},
      {"groups", DeepChain::TransparencyGroups, 10000, false},
      {"masks", DeepChain::SoftMasks, 10000, true},
      {"loop", DeepChain::FormLoop, 10000, false},
      {"attachments", DeepChain::AttachmentTree, 10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring target = folder + L"\\" + FromUtf8(c.name) + L".pdf";
    Job job = MakeSaveJob(target, {MakePage(1, 1, 0)},
                          {MakePdfSource(1, MakeDeepChainPdf(c.kind, c.length), L"chain")});
    job.compress = c.compress;
    const SaveResult saved = SaveOnJobThread(std::move(job));
    ASSERT_TRUE(saved.ok) << ToUtf8(saved.error);
    auto pdf = OpenSaved(target);
    const SavedChain chain = ReadSavedChain(*pdf, c.kind);
    EXPECT_EQ(chain.links, c.length);
    EXPECT_TRUE(chain.endsWell);
    EXPECT_NE(PageContent(QPDFPageDocumentHelper(*pdf).getAllPages().at(0)).find("(Page 1)"), std::string::npos);
    if (!UnderWine(target)) continue;
    EXPECT_NE(HostCommand("qpdf --check '" + HostPathOf(target) + "'").find("No syntax or stream encoding errors"),
              std::string::npos);
  }
}

// A chain of plain dictionaries, each naming the next, under an entry of page 2 that no reader
// draws: well within the bound on what a save reaches, and saved whole.
TEST(DeepChainSave, AChainOfPlainObjectsSaves) {
  const std::wstring folder = MakeTestFolder(L"deep-plain-chain");
  const std::wstring target = folder + L"\\plain-chain.pdf";
  Job job = MakeSaveJob(target, {MakePage(1, 1, 0), MakePage(2, 1, 1)},
                        {MakePdfSource(1, MakeManyObjectsPdf(ManyObjects::Chain, 20000), L"chain")});
  const SaveResult saved = SaveOnJobThread(std::move(job));
  ASSERT_TRUE(saved.ok) << ToUtf8(saved.error);
  auto pdf = OpenSaved(target);
  EXPECT_EQ(QPDFPageDocumentHelper(*pdf).getAllPages().size(), 2u);
}

}  // namespace
