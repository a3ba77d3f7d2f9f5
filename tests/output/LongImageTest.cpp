// The long image: its names, where parts are cut, and one part written from rendered pages.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "output/ExportJobSupport.h"
#include "output/LongImage.h"
#include "support/TestPdfs.h"

namespace {

TEST(LongImageNames, StemDoesNotAssumeAJpgEnding) {
  struct Case {
    const wchar_t* output;
    const wchar_t* stem;
  } cases[] = {
      {L"D:\\out\\长图.jpg", L"D:\\out\\长图"},
      {L"D:\\out\\Report.JPG", L"D:\\out\\Report"},
      {L"D:\\out\\Report.jpeg", L"D:\\out\\Report"},
      {L"D:\\out\\Report", L"D:\\out\\Report"},        // no ending: nothing is cut off
      {L"D:\\out\\Report.png", L"D:\\out\\Report.png"},
      {L"D:\\out\\a.jp", L"D:\\out\\a.jp"},
      {L".jpg", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(LongImageStem(c.output), c.stem) << c.output;
  std::wstring pid = std::to_wstring(GetCurrentProcessId());
  EXPECT_EQ(LongImagePartTempName(L"D:\\out\\Report", 1), L"D:\\out\\Report.tessaro-part1." + pid + L".tmp");
  EXPECT_EQ(LongImagePartTempName(L"D:\\out\\Report", 2, 3), L"D:\\out\\Report.tessaro-part2." + pid + L"-3.tmp");
}

TEST(LongImageNames, FirstAttemptWhoseNamesAreAllFree) {
  std::set<std::wstring> taken;
  auto isTaken = [&](const std::wstring& p) { return taken.count(p) > 0; };
  EXPECT_EQ(PickLongImageNames(L"D:\\o\\R", 2, isTaken),
            (std::vector<std::wstring>{L"D:\\o\\R-1.jpg", L"D:\\o\\R-2.jpg"}));
  taken = {L"D:\\o\\R-2.jpg"};
  EXPECT_EQ(PickLongImageNames(L"D:\\o\\R", 2, isTaken),
            (std::vector<std::wstring>{L"D:\\o\\R 2-1.jpg", L"D:\\o\\R 2-2.jpg"}));
  taken = {L"D:\\o\\R-2.jpg", L"D:\\o\\R 2-1.jpg"};
  EXPECT_EQ(PickLongImageNames(L"D:\\o\\R", 3, isTaken),
            (std::vector<std::wstring>{L"D:\\o\\R 3-1.jpg", L"D:\\o\\R 3-2.jpg", L"D:\\o\\R 3-3.jpg"}));
  EXPECT_TRUE(PickLongImageNames(L"D:\\o\\R", 2, [](const std::wstring&) { return true; }).empty());
}

TEST(LongImageNames, PartNumbersHaveTheDigitsOfTheLastOne) {
  auto none = [](const std::wstring&) { return false; };
  std::vector<std::wstring> names = PickLongImageNames(L"D:\\o\\R", 12, none);
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[0], L"D:\\o\\R-01.jpg");
  EXPECT_EQ(names[8], L"D:\\o\\R-09.jpg");
  EXPECT_EQ(names[11], L"D:\\o\\R-12.jpg");
  // Sorted by name, the parts stay in order.
  std::vector<std::wstring> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names);
}

// Pages of the given heights joined into parts by the rule of the long image.
std::vector<std::vector<uint64_t>> CutIntoParts(const std::vector<uint64_t>& heights) {
  std::vector<std::vector<uint64_t>> parts(1);
  uint64_t height = 0;
  for (uint64_t h : heights) {
    if (LongImageNeedsNewPart(height, !parts.back().empty(), h)) {
      parts.emplace_back();
      height = 0;
    }
    height += LongImageGrowth(!parts.back().empty(), h);
    parts.back().push_back(h);
  }
  return parts;
}

TEST(LongImageParts, APartEndsBeforeAPageWouldPassThirtyThousandRows) {
  EXPECT_EQ(CutIntoParts({1000, 1500}).size(), 1u);
  // Exactly 30000 stays in one part; one row more starts a new one.
  EXPECT_EQ(CutIntoParts({14988, 14988}).size(), 1u);
  EXPECT_EQ(CutIntoParts({14988, 14989}).size(), 2u);
  // A single page taller than the limit is a part of its own.
  auto tall = CutIntoParts({500, 40000, 500});
  ASSERT_EQ(tall.size(), 3u);
  EXPECT_EQ(tall.at(1), std::vector<uint64_t>{40000});
  EXPECT_EQ(CutIntoParts({40000}).size(), 1u);
  // Twenty pages of 1700 rows: seventeen fit, the eighteenth starts part two.
  auto twenty = CutIntoParts(std::vector<uint64_t>(20, 1700));
  ASSERT_EQ(twenty.size(), 2u);
  EXPECT_EQ(twenty.at(0).size(), 17u);
  EXPECT_EQ(twenty.at(1).size(), 3u);
}

class LongImagePart : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_PPV_ARGS(&wic_))));
  }
  void TearDown() override {
    if (wic_) wic_->Release();
  }
  // A 1242-wide opaque bitmap of one colour, as the renderer gives pages.
  IWICBitmap* Page(UINT height, BYTE b, BYTE g, BYTE r) {
    std::vector<BYTE> pixels(static_cast<size_t>(kLongImageWidth) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = b;
      pixels[i + 1] = g;
      pixels[i + 2] = r;
      pixels[i + 3] = 255;
    }
    IWICBitmap* bitmap = nullptr;
    wic_->CreateBitmapFromMemory(kLongImageWidth, height, GUID_WICPixelFormat32bppPBGRA, kLongImageWidth * 4,
                                 static_cast<UINT>(pixels.size()), pixels.data(), &bitmap);
    return bitmap;
  }
  // Decodes a JPEG to 32-bit BGRA.
  bool Decode(const std::wstring& path, UINT& w, UINT& h, std::vector<BYTE>& pixels) {
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* bgra = nullptr;
    bool ok = SUCCEEDED(wic_->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                        WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) &&
              SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &bgra)) &&
              SUCCEEDED(bgra->GetSize(&w, &h));
    if (ok) {
      pixels.resize(static_cast<size_t>(w) * h * 4);
      ok = SUCCEEDED(bgra->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()));
    }
    if (bgra) bgra->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    return ok;
  }
  IWICImagingFactory* wic_ = nullptr;
};

// Writes the pages as one part, as the job does once it knows their rows.
bool WritePart(LongImageRun& run, const std::vector<IWICBitmap*>& pages) {
  uint64_t height = 0;
  for (IWICBitmap* page : pages) {
    UINT w = 0, h = 0;
    page->GetSize(&w, &h);
    height += LongImageGrowth(height > 0, h);
  }
  bool ok = BeginLongImagePart(run, height);
  for (IWICBitmap* page : pages) {
    ok = ok && AddLongImagePage(run, page);
    page->Release();
  }
  return ok && EndLongImagePart(run);
}

TEST_F(LongImagePart, PagesStackedWithAGreyGap) {
  LongImageRun run;
  run.wic = wic_;
  run.stem = MakeTestFolder(L"longpart") + L"\\长图";
  ASSERT_TRUE(WritePart(run, {Page(1000, 0, 0, 255), Page(1500, 255, 0, 0)}))
      << std::string(run.error.begin(), run.error.end());
  ASSERT_EQ(run.tempFiles, std::vector<std::wstring>{LongImagePartTempName(run.stem, 1)});

  UINT w = 0, h = 0;
  std::vector<BYTE> pixels;
  ASSERT_TRUE(Decode(run.tempFiles.at(0), w, h, pixels));
  EXPECT_EQ(w, 1242u);
  EXPECT_EQ(h, 2524u);
  auto at = [&](UINT x, UINT y) { return &pixels.at((static_cast<size_t>(y) * w + x) * 4); };
  auto within = [](int a, int b) { return std::abs(a - b) <= 12; };
  const BYTE* red = at(600, 500);
  EXPECT_TRUE(within(red[2], 255) && within(red[1], 0) && within(red[0], 0));
  const BYTE* gap = at(600, 1012);
  EXPECT_TRUE(within(gap[0], 238) && within(gap[1], 238) && within(gap[2], 238));
  const BYTE* blue = at(600, 1800);
  EXPECT_TRUE(within(blue[0], 255) && within(blue[1], 0) && within(blue[2], 0));
}

// A file of the user's that happens to have the part's name is neither written over nor deleted
// when the run fails: the part goes under the next free name, and only that one is cleaned up.
TEST_F(LongImagePart, AnExistingFileOfThatNameIsNeverTouched) {
  LongImageRun run;
  run.wic = wic_;
  run.stem = MakeTestFolder(L"longtaken") + L"\\长图";
  std::wstring users = LongImagePartTempName(run.stem, 1);
  ASSERT_TRUE(WriteTestFile(users, "the user's own file"));
  ASSERT_TRUE(WritePart(run, {Page(100, 0, 0, 0)}));
  ASSERT_EQ(run.tempFiles, std::vector<std::wstring>{LongImagePartTempName(run.stem, 1, 2)});
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(users, bytes));
  EXPECT_EQ(bytes, "the user's own file");
  DeleteFileW(run.tempFiles.at(0).c_str());
}

TEST_F(LongImagePart, AFolderThatCannotBeWrittenGivesTheMessage) {
  LongImageRun run;
  run.wic = wic_;
  run.stem = L"C:\\no\\such\\folder\\长图";
  EXPECT_FALSE(WritePart(run, {Page(100, 0, 0, 0)}));
  EXPECT_EQ(run.error, L"长图没能存下来。");
}

class LongImageJob : public ExportJobTest {};

Job LongJob(const std::wstring& output, const std::vector<TestPage>& pages) {
  Job job;
  job.kind = JobKind::LongImage;
  job.output = output;
  TestPdfOptions options;
  options.pages = pages;
  job.sources.push_back(MakePdfSource(3, MakeTestPdf(options), L"long", static_cast<int32_t>(pages.size())));
  for (size_t i = 0; i < pages.size(); ++i)
    job.pages.push_back(MakePage(static_cast<int32_t>(10 + i), 3, static_cast<int32_t>(i)));
  return job;
}

bool JpegSizeOf(const std::wstring& path, uint32_t& w, uint32_t& h) {
  std::string bytes;
  return ReadTestFile(path, bytes) && ReadJpegSize(bytes, w, h);
}

// A whole job beside a file that has the first part's temporary name: the file stays as it was
// (before, the part was written over it and then moved away).
TEST_F(LongImageJob, AFileWithThePartsNameSurvivesTheJob) {
  std::wstring dir = MakeTestFolder(L"longkeep");
  std::wstring output = dir + L"\\长图.jpg";
  std::wstring users = LongImagePartTempName(dir + L"\\长图", 1);
  ASSERT_TRUE(WriteTestFile(users, "keep me"));
  Job job = LongJob(output, {{612, 792, "1"}});
  WriteLongImage(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(users, bytes));
  EXPECT_EQ(bytes, "keep me");
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(JpegSizeOf(output, w, h));
  EXPECT_EQ(ListFiles(dir, L"*").size(), 2u);  // the user's file and the long image, nothing else
}

TEST_F(LongImageJob, OnePartAtTheChosenNameReplacingWhatIsThere) {
  std::wstring dir = MakeTestFolder(L"longone");
  std::wstring output = dir + L"\\长图.jpg";
  ASSERT_TRUE(WriteTestFile(output, "old"));
  Job job = LongJob(output, {{612, 792, "1"}, {612, 792, "2"}, {612, 792, "3"}});
  WriteLongImage(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  EXPECT_EQ(job.count, 1);
  EXPECT_EQ(job.outputPath, output);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(JpegSizeOf(output, w, h));
  EXPECT_EQ(w, 1242u);
  // Three pages of 1242 x (1242 * 792 / 612) with two gaps of 24 rows.
  uint32_t page = (h - 48) / 3;
  EXPECT_EQ(h, 3 * page + 48);
  EXPECT_NEAR(page, 1242.0 * 792 / 612, 1.0);
  EXPECT_EQ(ListFiles(dir, L"*"), std::vector<std::wstring>{L"长图.jpg"});
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
}

// With its source open, the long image draws the pages with nothing to flatten straight and the
// others from the flattened copy (one of them found to need it only as it is drawn ahead of its
// turn), and is the very image drawn from the copy alone.
TEST_F(LongImageJob, PagesDrawnStraightGiveTheImageOfTheirCopy) {
  std::wstring dir = MakeTestFolder(L"longstraight");
  const std::string saved = SavedMarksAndLinksPdf(dir);
  ASSERT_FALSE(saved.empty());
  auto longImage = [&](bool open) {
    Job job;
    job.kind = JobKind::LongImage;
    job.output = dir + (open ? L"\\open.jpg" : L"\\closed.jpg");
    job.sources = {MakePdfSource(3, saved, L"marked", 4)};
    // Plain, the deleted mark's page, links, the kept mark's page.
    for (int32_t i : {3, 0, 1, 2}) job.pages.push_back(MakePage(10 + i, 3, i));
    job.marks = {RedBox(12)};
    if (open) {
      EXPECT_TRUE(OpenInWorker(job.sources.front()));
    }
    WriteLongImage(job);
    CloseInWorker(3);
    EXPECT_TRUE(job.ok) << Narrow(job.error);
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(job.outputPath, bytes));
    return bytes;
  };
  const std::string straight = longImage(true), copied = longImage(false);
  EXPECT_FALSE(straight.empty());
  EXPECT_TRUE(straight == copied);
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
}

TEST_F(LongImageJob, ATallResultIsCutIntoNumberedParts) {
  std::wstring dir = MakeTestFolder(L"longparts");
  // Pages of 612 x 6000 points are 12176 rows at 1242 across: two fit under 30000 rows, the
  // third starts a second part. The chosen name has no ".jpg" ending and one name is taken.
  ASSERT_TRUE(WriteTestFile(dir + L"\\长图-2.jpg", "taken"));
  Job job = LongJob(dir + L"\\长图", {{612, 6000, "1"}, {612, 6000, "2"}, {612, 6000, "3"}});
  WriteLongImage(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  EXPECT_EQ(job.count, 2);
  EXPECT_EQ(job.outputPath, dir + L"\\长图 2-1.jpg");
  EXPECT_EQ(ListFiles(dir, L"*"), (std::vector<std::wstring>{L"长图 2-1.jpg", L"长图 2-2.jpg", L"长图-2.jpg"}));
  uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  ASSERT_TRUE(JpegSizeOf(dir + L"\\长图 2-1.jpg", w1, h1));
  ASSERT_TRUE(JpegSizeOf(dir + L"\\长图 2-2.jpg", w2, h2));
  EXPECT_EQ(w1, 1242u);
  EXPECT_EQ(w2, 1242u);
  EXPECT_EQ(h1, 2 * h2 + 24);
  EXPECT_NEAR(h2, 1242.0 * 6000 / 612, 1.0);
  // The host's file(1) reads the same frame sizes (the parts are taller than ImageMagick's
  // default policy lets it decode).
  const std::pair<const wchar_t*, uint32_t> parts[] = {{L"\\长图 2-1.jpg", h1}, {L"\\长图 2-2.jpg", h2}};
  for (const auto& [name, height] : parts) {
    std::string out;
    int code = -1;
    std::string host = HostPathOf(dir + name);
    if (host.empty() || !RunHostCommand("file -b '" + host + "'", out, code) || code != 0) break;
    EXPECT_NE(out.find("JPEG image data"), std::string::npos) << out;
    EXPECT_NE(out.find(", 1242x" + std::to_string(height) + ","), std::string::npos) << out;
  }
}

TEST_F(LongImageJob, AFailedPageLeavesNoPartBehind) {
  std::wstring dir = MakeTestFolder(L"longfail");
  // Page 4, a thread 1 point wide, would be millions of pixels tall at the long image's width: it
  // cannot be drawn after part one was written under its temporary name.
  Job job = LongJob(dir + L"\\长图.jpg", {{612, 6000, "1"}, {612, 6000, "2"}, {612, 6000, "3"}, {1, 14400, ""}});
  WriteLongImage(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"第 4 页没能画出来。");
  EXPECT_TRUE(ListFiles(dir, L"*").empty());
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
}

// The memory the process commits, sampled while a job runs: what the run holds at its peak beyond
// what was committed when it began.
class HeldMemory {
 public:
  HeldMemory() : before_(Committed()), peak_(before_) {
    sampler_ = std::thread([this] {
      while (!done_) {
        peak_ = std::max(peak_.load(), Committed());
        Sleep(5);
      }
    });
  }
  uint64_t StopMb() {
    done_ = true;
    sampler_.join();
    return (peak_ - std::min(peak_.load(), before_)) >> 20;
  }

 private:
  static uint64_t Committed() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PagefileUsage : 0;
  }
  uint64_t before_;
  std::atomic<uint64_t> peak_;
  std::atomic<bool> done_{false};
  std::thread sampler_;
};

// A long image holds a few pages at a time, however many pages and parts it writes (writing a
// 100,000-page document took 1.7 GB for hours), and a page too tall for the JPEG encoder (65,500
// rows) is refused from its size before it is drawn, while one just under it is written. Letter
// pages are 1607 rows, 8 MB drawn; a part of 18 of them was held drawn and then whole again to be
// encoded.
TEST_F(LongImageJob, WholeDocumentsHoldAFewPagesAtATime) {
  struct Case {
    const char* name;
    std::vector<TestPage> pages;
    int parts;           // 0: refused
    uint64_t rows;       // of all parts together
    uint64_t tallestRows;  // of one page: what one page drawn holds
    const wchar_t* error;
  };
  std::vector<TestPage> many;
  for (int i = 1; i <= 60; ++i) many.push_back({612, 792, std::to_string(i)});
  const Case cases[] = {
      {"60 Letter pages in 4 parts", many, 4, 60 * 1607 + 56 * 24, 1607, L""},
      // 32,275 points tall at 1242 across: 65,499 rows; a point more: 65,501.
      {"a page just under the rows of a JPEG", {{612, 792, "1"}, {612, 32275, "tall"}}, 2, 1607 + 65499, 65499, L""},
      {"a page just over them", {{612, 792, "1"}, {612, 32276, "tall"}, {612, 792, "3"}}, 0, 0, 0,
       L"第 2 页没能画出来。"},
      {"a page of 89,424 rows", {{612, 792, "1"}, {200, 14400, "tall"}}, 0, 0, 0, L"第 2 页没能画出来。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring dir = MakeTestFolder(L"longheld");
    Job job = LongJob(dir + L"\\长图.jpg", c.pages);
    HeldMemory held;
    WriteLongImage(job);
    const uint64_t heldMb = held.StopMb();
    EXPECT_LT(heldMb, 96u + (c.tallestRows * 4968 >> 20));
    if (c.parts == 0) {
      EXPECT_FALSE(job.ok);
      EXPECT_EQ(job.error, c.error);
      EXPECT_TRUE(ListFiles(dir, L"*").empty());
      continue;
    }
    ASSERT_TRUE(job.ok) << Narrow(job.error);
    EXPECT_EQ(job.count, c.parts);
    // Every page is in the parts, with 24 rows between two pages of a part.
    uint64_t rows = 0;
    for (const std::wstring& name : ListFiles(dir, L"*")) {
      uint32_t w = 0, h = 0;
      ASSERT_TRUE(JpegSizeOf(dir + L"\\" + name, w, h)) << Narrow(name);
      EXPECT_EQ(w, 1242u);
      rows += h;
    }
    EXPECT_EQ(rows, c.rows);
  }
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
}

}  // namespace
