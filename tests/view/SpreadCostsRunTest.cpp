// The whole program on files whose cost is spread so that each piece stays within its own bound:
// several objects each just under what one object may declare (annotations of a page, arrays
// under the catalog, the /Annots of several pages), and millions of cheap operators in a form
// drawn several times. Each opens beside a plain file, draws, saves or refuses the save with a
// message, stays within the memory budget and ends by itself when its window closes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Each piece declares this many values: just under what one object may.
constexpr uint64_t kPieceValues = kMaxObjectValues - 4096;

// A page drawing `times` times a form that draws a 1 x 1 picture `draws` times: cheap in the
// form's bytes, each draw of the form built anew by PDFium.
std::string CheapFormDrawnOftenPdf(size_t draws, int times) {
  std::string form;
  form.reserve(draws * 6);
  for (size_t i = 0; i < draws; ++i) form += "/a Do\n";
  std::string content = "0 0 1 rg 72 72 200 200 re f\n";
  for (int i = 0; i < times; ++i) content += "/Fm Do\n";
  return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm 5 0 R "
                       ">> >> /Contents 4 0 R >>",
                       StreamObject("", content),
                       StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /a "
                                    "6 0 R >> >> /Filter /FlateDecode",
                                    Deflated(form, 0, ' ')),
                       StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8",
                                    std::string(1, '\x80'))});
}

// Opens the file beside the plain one, saves it, and checks the run: drawn, within the budget,
// ended by itself, and the save written whole or refused with a message.
struct SpreadFile {
  const wchar_t* name;
  std::function<std::string()> make;
};
void OpenAndSave(const std::wstring& folder, const std::wstring& plain, const SpreadFile& f) {
  SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
  const std::wstring stem = f.name;
  const std::wstring path = folder + L"\\" + stem + L".pdf", out = folder + L"\\" + stem + L"-saved.pdf";
  const std::wstring pages = folder + L"\\" + stem + L"-pages.txt", texts = folder + L"\\" + stem + L"-texts.txt";
  const std::wstring after = folder + L"\\" + stem + L"-after.txt";
  const std::string bytes = f.make();
  EXPECT_LT(bytes.size(), 16u << 20) << "a small fixture";
  ASSERT_TRUE(WriteTestFile(path, bytes));
  // A refused save says so in a dialog, whose text the script reads, and leaves the document
  // edited: the script ends the program itself once the test has read its peak.
  const std::wstring stop = folder + L"\\" + stem + L"-stop.txt";
  const std::wstring script = L"size:1000,760;idle;settled;dump:" + pages + L";save:" + out + L";idle;settled;tdump:" +
                              texts + L";dump:" + after + L";waitfile:" + stop + L";quit";
  ProgramRun run;
  ASSERT_TRUE(StartProgramRun(run, ScriptArguments(script, {path, plain})));
  ScriptRunEnd end;
  end.came = WaitForFile(after, 300000);
  end.peak = PeakMemoryOf(run.pi.hProcess);
  WriteTestFile(stop, "stop");
  end.ended = WaitForProgramExit(run, 30000) != -1;
  std::printf("%ls: %llu MB at the peak\n", f.name, static_cast<unsigned long long>(end.peak >> 20));
  ASSERT_TRUE(end.came) << "the pages were not drawn, or the save did not end";
  EXPECT_GT(end.peak, 0u);
  EXPECT_LT(end.peak, kMemoryBudget) << end.peak / 1048576 << " MB at the peak";
  EXPECT_TRUE(end.ended) << "the program did not end by itself";
  std::string dump, said;
  ASSERT_TRUE(ReadTestFile(pages, dump));
  EXPECT_NE(dump.find(std::string(stem.begin(), stem.end()) + "#1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("plain#2"), std::string::npos) << dump;
  ReadTestFile(texts, said);
  const bool written = GetFileAttributesW(out.c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool refused = said.find("没有存储") != std::string::npos || said.find("othing was saved") != std::string::npos;
  EXPECT_TRUE(written != refused) << "written " << written << ", refused " << refused << ": " << said;
  if (written) {
    std::string check;
    int code = -1;
    ASSERT_TRUE(RunHostCommand("qpdf --check '" + HostPathOf(out) + "'", check, code));
    EXPECT_TRUE(code == 0 || code == 3) << check.substr(0, 400);
  }
}

TEST(SpreadCostsRun, CostsSpreadOverPiecesStayWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"spread-costs");
  const std::wstring plain = folder + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(2)));
  const SpreadFile files[] = {
      {L"highlights-8", [] { return MakeSpreadObjectsPdf(SpreadObjects::Highlights, 8, kPieceValues); }},
      {L"inks-8", [] { return MakeSpreadObjectsPdf(SpreadObjects::Inks, 8, kPieceValues); }},
      {L"catalog-arrays-8", [] { return MakeSpreadObjectsPdf(SpreadObjects::CatalogArrays, 8, kPieceValues); }},
      {L"pages-of-annots-8", [] { return MakeSpreadObjectsPdf(SpreadObjects::PagesOfAnnots, 8, kPieceValues); }},
      // Three large highlights within the bound together: opened and saved as they are.
      {L"highlights-3", [] { return MakeSpreadObjectsPdf(SpreadObjects::Highlights, 3, kMaxObjectValues / 3 - 4096); }},
      {L"cheap-form-8", [] { return CheapFormDrawnOftenPdf(2000000, 8); }},
  };
  for (const SpreadFile& f : files) OpenAndSave(folder, plain, f);
}

// Objects each below what counts as large (kLargeObjectValues) add up too: 600 highlights of
// 32,000 values on one page (19 million values in about 220 KB) took the program to 2.2 GB on
// opening, PDFium alone natively 1.9 GB.
TEST(SpreadCostsRun, ManyObjectsBelowTheLargeStayWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"spread-thin");
  const std::wstring plain = folder + L"\\plain.pdf";
  ASSERT_TRUE(WriteTestFile(plain, MakeSimplePdf(2)));
  OpenAndSave(folder, plain,
              {L"highlights-600", [] { return MakeSpreadObjectsPdf(SpreadObjects::Highlights, 600, 32000); }});
}

}  // namespace
