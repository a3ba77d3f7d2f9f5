// The whole program on small files holding one object that declares millions of values: a page's
// /Annots of 8 million numbers in a compressed object stream, a catalog's named destinations of 4
// million keys, an array of 8 million numbers under the catalog written plainly, and an object
// stream of 2.5 million objects. Each opens beside a plain file, its page draws (without the object),
// the document is saved, and the process stays within its memory budget and ends when its window
// closes. Alone, with its page turned, each is saved too.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "engine/guards/Bounds.h"
#include "support/HeavyObjectPdfs.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

// The memory budget of the whole program.
constexpr uint64_t kMemoryBudget = 1536ull << 20;

// One heavy file, made into the folder and opened in the program (beside the plain file unless
// `alone`, then with its page turned), saved as a new file or over itself.
struct HeavyFile {
  const wchar_t* name;
  HeavyObject kind;
  uint64_t values;
  bool packed;
  bool alone = false;
  bool overItself = false;
};

void OpenDrawAndSave(const HeavyFile& f, const std::wstring& folder, const std::wstring& plain) {
  const std::string stem(f.name, f.name + wcslen(f.name));
  SCOPED_TRACE(stem);
  const std::wstring path = folder + L"\\" + f.name + L".pdf";
  const std::wstring out = f.overItself ? path : folder + L"\\" + f.name + L"-saved.pdf";
  const std::wstring pages = folder + L"\\" + f.name + L"-pages.txt", after = folder + L"\\" + f.name + L"-after.txt";
  ASSERT_TRUE(WriteTestFile(path, MakeHeavyObjectPdf(f.kind, f.values, f.packed)));
  const std::wstring script = L"size:1000,760;idle;settled;dump:" + pages + (f.alone ? L";selall;rotr;idle" : L"") +
                              L";save:" + out + L";idle;settled;dump:" + after + L";wait:600000;quit";
  const ScriptRunEnd run =
      RunScriptUntilFile(script, f.alone ? std::vector<std::wstring>{path} : std::vector<std::wstring>{path, plain}, after);
  const uint64_t peak = run.peak;
  const bool ended = run.ended, done = run.came;
  std::printf("%ls: %llu MB at the peak\n", f.name, static_cast<unsigned long long>(peak >> 20));
  EXPECT_LT(peak, kMemoryBudget);
  EXPECT_TRUE(ended) << "the program ran on after its window closed";
  ASSERT_TRUE(done) << "the pages were not drawn, or the save did not end";
  std::string dump;
  ASSERT_TRUE(ReadTestFile(pages, dump));
  EXPECT_NE(dump.find(stem + "#1"), std::string::npos) << dump;
  if (!f.alone) {
    EXPECT_NE(dump.find("plain#2"), std::string::npos) << dump;
  }
  // The saved file is whole and holds the page's text and the plain file's pages.
  const std::string host = HostPathOf(out);
  ASSERT_FALSE(host.empty());
  std::string check, text;
  int code = -1;
  ASSERT_TRUE(RunHostCommand("qpdf --check '" + host + "'", check, code));
  EXPECT_TRUE(code == 0 || code == 3) << check.substr(0, 400);  // 3: warnings only
  ASSERT_TRUE(RunHostCommand("pdftotext '" + host + "' -", text, code));
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text.substr(0, 400);
  ASSERT_TRUE(RunHostCommand("pdfinfo '" + host + "'", check, code));
  const size_t count = check.find("Pages:");
  ASSERT_NE(count, std::string::npos) << check;
  EXPECT_EQ(std::atoi(check.c_str() + count + 6), f.alone ? 1 : 3) << check;
  if (f.alone) {
    ASSERT_TRUE(RunHostCommand("pdfinfo -f 1 -l 1 '" + host + "' 2>/dev/null | awk '/ rot:/ {print $NF}'", check, code));
    EXPECT_EQ(check, "90\n");
  }
}

TEST(HeavyObjectsRun, EachFileOpensDrawsAndSavesWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"heavy-objects");
  const std::wstring plain = folder + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(2)));
  const HeavyFile files[] = {
      {L"annots", HeavyObject::PageAnnots, 8000000, true},
      {L"dests", HeavyObject::CatalogDictionary, 8000000, true},
      {L"ocgs", HeavyObject::CatalogArray, 8000000, false},
      {L"entries", HeavyObject::ObjectStreamEntries, 5000000, true},
      // Two million pen points in one ink mark, and half a million highlighted quads.
      {L"ink", HeavyObject::InkAnnotation, 4000000, true},
      {L"quads", HeavyObject::HighlightAnnotation, 4000000, false},
  };
  for (const HeavyFile& f : files) OpenDrawAndSave(f, folder, plain);
}

// Opened alone, the file's page turned, and saved as a new file and over itself: the save that
// would write the one file in place ends too, without the object.
TEST(HeavyObjectsRun, EachFileAloneSavesWithItsPageTurned) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"heavy-objects-alone");
  const HeavyFile files[] = {
      {L"annots", HeavyObject::PageAnnots, kMaxObjectValues + 64, true, true},
      {L"annots-over", HeavyObject::PageAnnots, kMaxObjectValues + 64, true, true, true},
      {L"dests-over", HeavyObject::CatalogDictionary, kMaxObjectValues + 64, true, true, true},
      {L"entries", HeavyObject::ObjectStreamEntries, kMaxObjectValues + 64, true, true},
  };
  for (const HeavyFile& f : files) OpenDrawAndSave(f, folder, std::wstring());
}

}  // namespace
