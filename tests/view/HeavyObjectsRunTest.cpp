// The whole program on small files holding one object that declares millions of values: a page's
// /Annots of 8 million numbers in a compressed object stream, a catalog's named destinations of 4
// million keys, an array of 8 million numbers under the catalog written plainly, and an object
// stream of 2.5 million objects. Each opens beside a plain file, its page draws (without the object),
// the document is saved, and the process stays within its memory budget and ends when its window
// closes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "support/HeavyObjectPdfs.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

// The memory budget of the whole program.
constexpr uint64_t kMemoryBudget = 1536ull << 20;

TEST(HeavyObjectsRun, EachFileOpensDrawsAndSavesWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"heavy-objects");
  const std::wstring plain = folder + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(2)));
  const struct {
    const wchar_t* name;
    HeavyObject kind;
    uint64_t values;
    bool packed;
  } files[] = {
      {L"annots", HeavyObject::PageAnnots, 8000000, true},
      {L"dests", HeavyObject::CatalogDictionary, 8000000, true},
      {L"ocgs", HeavyObject::CatalogArray, 8000000, false},
      {L"entries", HeavyObject::ObjectStreamEntries, 5000000, true},
      // Two million pen points in one ink mark, and half a million highlighted quads.
      {L"ink", HeavyObject::InkAnnotation, 4000000, true},
      {L"quads", HeavyObject::HighlightAnnotation, 4000000, false},
  };
  for (const auto& f : files) {
    const std::string stem(f.name, f.name + wcslen(f.name));
    SCOPED_TRACE(stem);
    const std::wstring path = folder + L"\\" + f.name + L".pdf", out = folder + L"\\" + f.name + L"-saved.pdf";
    const std::wstring pages = folder + L"\\" + f.name + L"-pages.txt", after = folder + L"\\" + f.name + L"-after.txt";
    ASSERT_TRUE(WriteTestFile(path, MakeHeavyObjectPdf(f.kind, f.values, f.packed)));
    const std::wstring script = L"size:1000,760;idle;settled;dump:" + pages + L";save:" + out +
                                L";idle;settled;dump:" + after + L";wait:600000;quit";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + path + L"\" \"" + plain + L"\"", &pi));
    HWND window = FindMainWindow(pi.dwProcessId, 30000);
    const bool done = window && WaitForFile(after, 240000);
    const uint64_t peak = PeakMemoryOf(pi.hProcess);
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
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
    EXPECT_NE(dump.find("plain#2"), std::string::npos) << dump;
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
    EXPECT_EQ(std::atoi(check.c_str() + count + 6), 3) << check;
  }
}

}  // namespace
