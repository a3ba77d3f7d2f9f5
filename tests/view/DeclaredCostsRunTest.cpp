// The whole program on small files whose pictures and shadings declare far more work than their
// bytes: a JPEG 2000 header of 16,384 components, a soft mask of 40000 x 40000 for a picture of
// 10 x 10, meshes of a million patches and two million triangles. Each opens beside a plain file,
// its page is drawn without the part (the plain file's pages after it draw too), the document is
// compressed, and the process stays within its memory budget; closing the window then ends the
// program at once, as it does while a long page is being drawn.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/DeclaredCostPdfs.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

// The memory budget of the whole program.
constexpr uint64_t kMemoryBudget = 1536ull << 20;

TEST(DeclaredCostsRun, HostilePartsAreLeftOutWithinTheBudgetAndTheDocumentCompresses) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"declared-costs");
  const std::wstring plain = folder + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(3)));
  const struct {
    const wchar_t* name;
    std::function<std::string()> make;
  } files[] = {
      {L"jpx-components", [] { return MakeJpxPagePdf(MakeJpxCodestream(16384, 10, 10, 1, 1, false), 10, 10); }},
      {L"mask-40000", [] { return MakeSoftMaskedPicturePdf(10, 10, 40000, 40000); }},
      {L"patches-1000000", [] { return MakeMeshShadingPdf(6, 1000000, false); }},
      {L"triangles-2000000", [] { return MakeMeshShadingPdf(4, 2000000, true); }},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    const std::wstring path = folder + L"\\" + f.name + L".pdf", out = folder + L"\\" + f.name + L"-small.pdf";
    const std::wstring pages = folder + L"\\" + f.name + L"-pages.txt", after = folder + L"\\" + f.name + L"-after.txt";
    ASSERT_TRUE(WriteTestFile(path, f.make()));
    // The pages are drawn (settled) before and after the compress; the plain file's pages come
    // after the hostile one's.
    const std::wstring script = L"size:1000,760;idle;settled;dump:" + pages + L";compress:" + out +
                                L";idle;settled;dump:" + after + L";wait:600000;quit";
    const ScriptRunEnd end = RunScriptUntilFile(script, {path, plain}, after);
    const bool done = end.came;
    const uint64_t peak = end.peak;
    std::printf("%ls: %llu MB at the peak\n", f.name, static_cast<unsigned long long>(peak >> 20));
    ASSERT_TRUE(done) << "the pages were not drawn, or the compress did not end";
    std::string dump;
    ASSERT_TRUE(ReadTestFile(pages, dump));
    const std::string stem(f.name, f.name + wcslen(f.name));
    EXPECT_NE(dump.find(stem + "#1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("plain#3"), std::string::npos) << dump;
    EXPECT_LT(peak, kMemoryBudget);
    EXPECT_TRUE(end.ended) << "the program ran on after its window closed";
    EXPECT_EQ(end.code, 0u);
    // The compressed file is whole.
    const std::string host = HostPathOf(out);
    ASSERT_FALSE(host.empty());
    std::string check;
    int code = -1;
    ASSERT_TRUE(RunHostCommand("qpdf --check '" + host + "'", check, code));
    EXPECT_TRUE(code == 0 || code == 3) << check.substr(0, 400);  // 3: warnings only
  }
}

// A page that paints a mesh within the bound a few times takes PDFium seconds that cannot be cut
// short; closing the window meanwhile ends the program at once, with the ordinary exit code.
TEST(DeclaredCostsRun, ClosingWhilePdfiumDrawsALongPageEndsAtOnce) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"declared-closing");
  const std::wstring path = folder + L"\\long-mesh.pdf", pages = folder + L"\\pages.txt";
  ASSERT_TRUE(WriteTestFile(path, MakeMeshShadingPdf(6, 2000, true, 40)));
  const std::wstring script = L"size:1000,760;idle;working;dump:" + pages + L";wait:600000;quit";
  const ScriptRunEnd end = RunScriptUntilFile(script, {path}, pages, 120000);
  ASSERT_TRUE(end.came) << "the file did not open";
  EXPECT_TRUE(end.ended) << "the program ran on after its window closed";
  // Forty paints take PDFium far longer than the wait at closing: a program that waited for the
  // page would be ended by the net, with exit code 3.
  EXPECT_EQ(end.code, 0u) << "ended " << end.endMs << " ms after the close";
}

}  // namespace
