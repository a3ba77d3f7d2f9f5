// The whole program making a long image of a file it opened: the pages with nothing to flatten are
// drawn straight from its open document, the others from the flattened copy, and the image is the
// one the copy alone gives (made here with the file not open).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "output/ExportJobSupport.h"
#include "output/LongImage.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"

HWND gMainWnd = nullptr;

namespace {

class LongImageProgram : public ExportJobTest {};

TEST_F(LongImageProgram, PagesDrawnStraightGiveTheImageOfTheirCopy) {
  const std::wstring folder = MakeTestFolder(L"longprogram");
  const std::string saved = SavedMarksAndLinksPdf(folder);
  ASSERT_FALSE(saved.empty());
  const std::wstring pdf = folder + L"\\marked.pdf", made = folder + L"\\made.jpg", copied = folder + L"\\copied.jpg";
  DeleteFileW(made.c_str());
  // The program reads both stored boxes back as its marks; its long image holds the first three pages.
  const std::wstring script = L"size:1000,760;settled;longimg:" + made + L";wait:600000;quit";
  const ScriptRunEnd run = RunScriptUntilFile(script, {pdf}, made);
  ASSERT_TRUE(run.came) << "the long image was not written";
  EXPECT_TRUE(run.ended) << "the program did not end";

  Job job;
  job.kind = JobKind::LongImage;
  job.output = copied;
  job.sources = {MakePdfSource(3, saved, L"marked", 4)};
  for (int32_t i = 0; i < 3; ++i) job.pages.push_back(MakePage(10 + i, 3, i));
  job.marks = {RedBox(10), RedBox(12)};
  WriteLongImage(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);

  TestPicture program, copy;
  ASSERT_TRUE(ReadTestPicture(made, &program));
  ASSERT_TRUE(ReadTestPicture(copied, &copy));
  ASSERT_EQ(program.width, copy.width);
  ASSERT_EQ(program.height, copy.height);
  // The marks read back are drawn from their records again: the same boxes, to a rounding.
  uint64_t difference = 0;
  for (size_t i = 0; i < program.bgra.size(); ++i) difference += std::abs(program.bgra[i] - copy.bgra[i]);
  EXPECT_LT(static_cast<double>(difference) / program.bgra.size(), 1.0);
  // Red in the first and the third page's third of the image, none in the linked page's.
  const uint32_t third = program.height / 3;
  for (uint32_t page = 0; page < 3; ++page) {
    size_t red = 0;
    for (uint32_t y = page * third; y < (page + 1) * third; ++y)
      for (uint32_t x = 0; x < program.width; ++x) {
        const uint8_t* p = &program.bgra[(size_t(y) * program.width + x) * 4];
        red += std::abs(p[2] - 217) <= 40 && std::abs(p[1] - 26) <= 40 && std::abs(p[0] - 26) <= 40;
      }
    EXPECT_EQ(red > size_t(third) * program.width / 1000, page != 1) << "page " << page + 1;
  }
  DeleteFileW(made.c_str());
  DeleteFileW(copied.c_str());
  DeleteFileW(pdf.c_str());
}

}  // namespace
