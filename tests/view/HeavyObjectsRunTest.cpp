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

// Opens the file (`bytes`, or else made from its kind), saves it and checks the saved file; with
// `refused`, the save is expected to be refused with a message, leaving the file as it was and
// writing nothing beside it.
void OpenDrawAndSave(const HeavyFile& f, const std::wstring& folder, const std::wstring& plain,
                     const std::string& bytes = std::string(), bool refused = false) {
  const std::string stem(f.name, f.name + wcslen(f.name));
  SCOPED_TRACE(stem);
  const std::wstring path = folder + L"\\" + f.name + L".pdf";
  const std::wstring out = f.overItself ? path : folder + L"\\" + f.name + L"-saved.pdf";
  const std::wstring pages = folder + L"\\" + f.name + L"-pages.txt", after = folder + L"\\" + f.name + L"-after.txt";
  // A refusal's message stands in a dialog; the document stays edited, so the program is ended by
  // its script (once the test has read its peak) rather than asked to close.
  const std::wstring texts = folder + L"\\" + f.name + L"-texts.txt", stop = folder + L"\\" + f.name + L"-stop.txt";
  const std::string written = bytes.empty() ? MakeHeavyObjectPdf(f.kind, f.values, f.packed) : bytes;
  ASSERT_TRUE(WriteTestFile(path, written));
  const std::wstring script = L"size:1000,760;idle;settled;dump:" + pages + (f.alone ? L";selall;rotr;idle" : L"") +
                              L";save:" + out + L";idle;settled;tdump:" + texts + L";dump:" + after +
                              (refused ? L";waitfile:" + stop + L";quit" : L";wait:600000;quit");
  PROCESS_INFORMATION pi{};
  const std::wstring others = f.alone ? L"" : L" \"" + plain + L"\"";
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + path + L"\"" + others, &pi));
  HWND window = FindMainWindow(pi.dwProcessId, 30000);
  const bool done = window && WaitForFile(after, 240000);
  const uint64_t peak = PeakMemoryOf(pi.hProcess);
  if (refused)
    WriteTestFile(stop, "stop");
  else if (window)
    PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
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
  if (refused) {
    std::string said, now;
    ASSERT_TRUE(ReadTestFile(texts, said));
    EXPECT_TRUE(said.find("没有存储") != std::string::npos || said.find("othing was saved") != std::string::npos)
        << said;
    if (f.overItself) {
      ASSERT_TRUE(ReadTestFile(path, now));
      EXPECT_TRUE(now == written) << "the refused save changed the file";
    } else {
      EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES) << "the refused save wrote a file";
    }
    WIN32_FIND_DATAW found{};
    HANDLE left = FindFirstFileW((out + L".*.tmp").c_str(), &found);
    EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "the refused save left a temporary file";
    if (left != INVALID_HANDLE_VALUE) FindClose(left);
    return;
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

// Millions of small objects, tens of bytes each in the file: a chain of three million reached from
// an entry of the catalog that no reader knows, or from the page's annotation, packed 100,000 to an
// object stream, and one object stream of two and a half million. Opened alone, the page turned,
// and saved as a new file and over itself: each save stays within the budget, and either writes
// the file whole or is refused with a message before anything is written.
TEST(HeavyObjectsRun, ManySmallObjectsSaveOrAreRefusedWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"many-objects");
  constexpr uint64_t kChain = 3000000, kPerStream = 100000;
  struct ManyObjects {
    HeavyFile file;
    std::string bytes;  // empty: made from the file's kind
    bool refused;
  };
  const ManyObjects files[] = {
      {{L"catalog-chain", HeavyObject::PageAnnots, 0, true, true}, MakeObjectChainPdf(ChainStart::Catalog, kChain, kPerStream), false},
      {{L"catalog-chain-over", HeavyObject::PageAnnots, 0, true, true, true}, MakeObjectChainPdf(ChainStart::Catalog, kChain, kPerStream), false},
      {{L"page-chain", HeavyObject::PageAnnots, 0, true, true}, MakeObjectChainPdf(ChainStart::Page, kChain, kPerStream), true},
      {{L"page-chain-over", HeavyObject::PageAnnots, 0, true, true, true}, MakeObjectChainPdf(ChainStart::Page, kChain, kPerStream), true},
      {{L"one-stream", HeavyObject::ObjectStreamEntries, 5000000, true, true}, std::string(), false},
      {{L"one-stream-over", HeavyObject::ObjectStreamEntries, 5000000, true, true, true}, std::string(), false},
  };
  for (const ManyObjects& f : files) OpenDrawAndSave(f.file, folder, std::wstring(), f.bytes, f.refused);
}
