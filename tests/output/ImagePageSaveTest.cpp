// Picture files saved as PDF pages stay within the program's memory: a PNG whose text chunk
// declares or inflates to gigabytes, a 16-bit PNG and a CMYK JPEG just within what the window opens,
// and honest pictures beside them. Each saves, its picture on the page in its colour, with the save
// taking no more than the decoder's hold of the picture and a little beside it. Each case runs in
// a process of its own (one test each), so the peak memory read is its save's.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// A 10 x 10 PNG whose zTXt chunk, after its pixels, declares two gigabytes and holds a few bytes.
std::string DeclaredTextPng() {
  std::string png = MakeSolidPng(10, 10, 2, 8, 0x3070B0FF);
  png.resize(png.size() - 12);  // without IEND
  const std::string text = "Comment\0\0xxxxxxxx";
  png += std::string("\x7F\xFF\xFF\x00zTXt", 8) + text;
  return png;
}

struct Case {
  const char* name;
  std::string (*make)();
  const wchar_t* file;
  uint32_t width, height;  // of the picture on the saved page
  int r, g, b;             // its colour; r -1: the colour of the small CMYK picture saved alike
};

std::string SmallCmyk() { return MakeSolidCmykJpeg(64, 48); }

const Case kCases[] = {
    {"TextDeclared", DeclaredTextPng, L"declared.png", 10, 10, 0x30, 0x70, 0xB0},
    {"TextInflating",
     [] { return MakeSolidPng(10, 10, 2, 8, 0x3070B0FF, PngTextBomb(2ull << 30, false)); }, L"inflating.png", 10,
     10, 0x30, 0x70, 0xB0},
    {"Deep", [] { return MakeSolidPng(10900, 10900, 6, 16, 0x3070B0FF); }, L"deep.png", 10900, 10900, 0x30, 0x70,
     0xB0},
    {"Cmyk", [] { return MakeSolidCmykJpeg(15800, 15800); }, L"cmyk.jpg", 10954, 10954, -1, 0, 0},
    {"HonestDeepPhoto", [] { return MakeSolidPng(2400, 1600, 2, 16, 0x3070B0FF); }, L"photo.png", 2400, 1600, 0x30,
     0x70, 0xB0},
    {"HonestCmykScan", [] { return MakeSolidCmykJpeg(3000, 2000); }, L"scan.jpg", 3000, 2000, -1, 0, 0},
};

// Saves the picture as a one-page PDF in the folder; the peak memory the save took beside what the
// process held before it.
Job SaveImage(const std::wstring& folder, const std::string& bytes, const wchar_t* file, uint64_t* peak) {
  const std::wstring path = folder + L"\\" + file;
  EXPECT_TRUE(WriteTestFile(path, bytes));
  Job job = MakeSaveJob(folder + L"\\saved.pdf", {MakePage(1, 1, 0)}, {MakeImageSource(1, bytes, path)});
  const uint64_t before = PeakMemoryOf(GetCurrentProcess());
  WritePdf(job);
  if (peak) *peak = PeakMemoryOf(GetCurrentProcess()) - before;
  DeleteFileW(path.c_str());
  return job;
}

// The colour at the middle of the saved page, drawn by poppler on the host.
Rgb MiddleColour(const std::wstring& pdf, const std::wstring& folder) {
  const std::vector<Render> pages = RenderPages(pdf, folder, "middle", 0, "-scale-to 60");
  if (pages.size() != 1) return Rgb{-1, -1, -1};
  return pages[0].At(pages[0].width / 2, pages[0].height / 2);
}

class ImagePageSave : public ::testing::TestWithParam<Case> {};

TEST_P(ImagePageSave, SavesThePictureWithinTheBudget) {
  const Case& c = GetParam();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"image-page-save");
  Rgb expected{c.r, c.g, c.b};
  if (c.r < 0) {
    // A CMYK picture's colour as the same save gives it for a small one.
    const std::string small = SmallCmyk();
    ASSERT_FALSE(small.empty()) << "the encoder wrote no CMYK JPEG";
    Job job = SaveImage(folder, small, L"small.jpg", nullptr);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    if (UnderWine(job.output)) expected = MiddleColour(job.output, folder);
    DeleteFileW(job.output.c_str());
  }
  const std::string bytes = c.make();
  ASSERT_FALSE(bytes.empty());
  EXPECT_LT(bytes.size(), 40000000u) << "a small fixture";
  uint64_t peak = 0;
  Job job = SaveImage(folder, bytes, c.file, &peak);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  std::printf("the save took %llu MB\n", static_cast<unsigned long long>(peak >> 20));
  EXPECT_LT(peak, kSaveBudget) << "the save took " << peak / (1024 * 1024) << " MB";
  {
    auto saved = OpenSaved(job.output);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*saved).getAllPages();
    ASSERT_EQ(pages.size(), 1u);
    QPDFObjectHandle image = pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), c.width);
    EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), c.height);
  }
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  if (UnderWine(job.output)) {
    const Rgb got = MiddleColour(job.output, folder);
    EXPECT_NEAR(got.r, expected.r, 6);
    EXPECT_NEAR(got.g, expected.g, 6);
    EXPECT_NEAR(got.b, expected.b, 6);
  }
  DeleteFileW(job.output.c_str());
  for (const std::wstring& name : ListFolder(folder)) DeleteFileW((folder + L"\\" + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

// The program opens each picture, draws it, saves it as a PDF and ends, within its 1.5 GB (the saves
// took it to 2.4 to 4 GB); the saved page holds the picture.
TEST(ImagePageSaveProgram, OpensAndSavesEachPictureWithinTheBudget) {
  constexpr uint64_t kProgramBudget = 1536ull << 20;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // the JPEG is made with WIC
  const std::wstring folder = MakeTestFolder(L"image-page-save-program");
  for (const Case& c : kCases) {
    if (std::string(c.name).rfind("Honest", 0) == 0) continue;
    SCOPED_TRACE(c.name);
    const std::wstring path = folder + L"\\" + c.file, saved = path + L"-saved.pdf";
    const std::string bytes = c.make();
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(WriteTestFile(path, bytes));
    const std::wstring dump = path + L"-pages.txt";
    const std::wstring script =
        L"size:1000,760;idle;settled;save:" + saved + L";idle;settled;dump:" + dump + L";wait:600000;quit";
    // The dump comes once the file is saved and the saved file opened again.
    const ScriptRunEnd run = RunScriptUntilFile(script, {path}, dump);
    const uint64_t peak = run.peak;
    ASSERT_TRUE(run.came) << "the saved file was not written";
    EXPECT_TRUE(run.ended) << "the program did not end";
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, kProgramBudget) << "the program took " << peak / (1024 * 1024) << " MB";
    std::printf("%s: %llu MB at the peak\n", c.name, static_cast<unsigned long long>(peak >> 20));
    EXPECT_EQ(RunQpdfCheck(saved), 0);
    auto doc = OpenSaved(saved);
    ASSERT_EQ(QPDFPageDocumentHelper(*doc).getAllPages().size(), 1u);
    QPDFObjectHandle image = QPDFPageDocumentHelper(*doc).getAllPages()[0].getObjectHandle().getKey("/Resources")
                                 .getKey("/XObject").getKey("/Im0");
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), c.width);
    doc.reset();
    DeleteFileW(saved.c_str());
    DeleteFileW(dump.c_str());
    DeleteFileW(path.c_str());
  }
  for (const std::wstring& name : ListFolder(folder)) DeleteFileW((folder + L"\\" + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, ImagePageSave, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
