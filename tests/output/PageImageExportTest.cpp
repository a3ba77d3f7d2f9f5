// Page images: render size, when a photo page is copied instead of rendered, and when a page is
// drawn straight from its open file.
#include <gtest/gtest.h>

#include <functional>

#include "output/ExportPages.h"
#include "output/JobPages.h"
#include "output/PageImageExport.h"
#include "output/ExportJobSupport.h"
#include "engine/OnWorker.h"
#include "support/FormPdf.h"
#include "support/HostTools.h"
#include "support/ImagePdfs.h"
#include "support/TestImages.h"
#include "support/TestPdfAnnots.h"
#include "support/TestPdfs.h"

namespace {

TEST(PageImageSize, TwoHundredDpiCappedAtSixThousand) {
  struct Case {
    double w, h;
    uint32_t side;
  } cases[] = {
      {612, 792, 2200}, {595, 842, 2338}, {842, 595, 2338}, {2160, 100, 6000},
      {5000, 5000, 6000}, {2159, 10, 5997}, {0, 792, 0}, {612, -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PageImageLongSide(c.w, c.h), c.side) << c.w << "x" << c.h;
}

TEST(PageImageCopy, OnlyUntouchedPhotoPagesAreCopied) {
  Source photo;
  photo.id = 5;
  photo.isImage = true;
  Source pdf;
  pdf.id = 6;
  PageItem page;
  page.id = 40;
  page.sourceId = 5;
  SaveSettings plain;
  MarkupObject elsewhere;
  elsewhere.pageId = 41;
  MarkupObject redaction;
  redaction.pageId = 40;
  redaction.kind = MarkupKind::Redaction;
  MarkupObject highlight;
  highlight.pageId = 40;

  EXPECT_TRUE(MayCopyPhotoPage(page, &photo, plain, {elsewhere}));
  EXPECT_FALSE(MayCopyPhotoPage(page, nullptr, plain, {}));
  EXPECT_FALSE(MayCopyPhotoPage(page, &pdf, plain, {}));
  EXPECT_FALSE(MayCopyPhotoPage(page, &photo, plain, {redaction}));
  EXPECT_FALSE(MayCopyPhotoPage(page, &photo, plain, {highlight}));
  PageItem turned = page;
  turned.rotation = 2;
  EXPECT_FALSE(MayCopyPhotoPage(turned, &photo, plain, {}));
  turned.rotation = 4;  // only the low two bits count
  EXPECT_TRUE(MayCopyPhotoPage(turned, &photo, plain, {}));
  SaveSettings watermark;
  watermark.watermarkText = L"样本";
  EXPECT_FALSE(MayCopyPhotoPage(page, &photo, watermark, {}));
  SaveSettings numbers;
  numbers.pageNumbers = true;
  EXPECT_FALSE(MayCopyPhotoPage(page, &photo, numbers, {}));

  EXPECT_TRUE(PageHasRedaction({highlight, redaction}, 40));
  EXPECT_FALSE(PageHasRedaction({highlight, elsewhere}, 40));
  std::vector<Source> sources = {photo, pdf};
  EXPECT_EQ(FindSourceIn(sources, 6), &sources.at(1));
  EXPECT_EQ(FindSourceIn(sources, 7), nullptr);
  sources.push_back(pdf);  // should a list ever hold an id twice, the last one counts
  EXPECT_EQ(FindSourceIn(sources, 6), &sources.at(2));
}

// What the job does to a page decides whether it may be drawn straight from its file; a form value
// counts for the pages of its own file only.
TEST(ExportPagesDrawn, APageIsDrawnStraightOnlyWhereTheJobLeavesItAsIs) {
  Source pdf;
  pdf.id = 3;
  Source photo = pdf;
  photo.isImage = true;
  Source blank = pdf;
  blank.blank = true;
  PageItem page;
  page.id = 40;
  page.sourceId = 3;
  PageItem turned = page;
  turned.rotation = 1;
  PageItem turnedRound = page;
  turnedRound.rotation = 4;  // only the low two bits count
  MarkupObject here, elsewhere;
  here.pageId = 40;
  elsewhere.pageId = 41;
  auto job = [](const std::function<void(Job&)>& edit) {
    Job j;
    edit(j);
    return j;
  };
  const auto none = [](Job&) {};
  struct Case {
    const char* what;
    const PageItem* page;
    const Source* source;
    Job job;
    bool asIs;
  } cases[] = {
      {"a plain page", &page, &pdf, job(none), true},
      {"no source", &page, nullptr, job(none), false},
      {"a picture", &page, &photo, job(none), false},
      {"a blank page", &page, &blank, job(none), false},
      {"turned", &turned, &pdf, job(none), false},
      {"turned all the way round", &turnedRound, &pdf, job(none), true},
      {"a watermark", &page, &pdf, job([](Job& j) { j.settings.watermarkText = L"样本"; }), false},
      {"page numbers", &page, &pdf, job([](Job& j) { j.settings.pageNumbers = true; }), false},
      {"a text layer", &page, &pdf, job([](Job& j) { j.settings.ocrLayer = true; }), false},
      {"a mark on it", &page, &pdf, job([&](Job& j) { j.marks = {elsewhere, here}; }), false},
      {"a mark elsewhere", &page, &pdf, job([&](Job& j) { j.marks = {elsewhere}; }), true},
      {"a value of its form", &page, &pdf, job([](Job& j) { j.settings.formValues[L"3|name"] = L"x"; }), false},
      {"values of other forms", &page, &pdf,
       job([](Job& j) { j.settings.formValues = {{L"13|name", L"x"}, {L"30|name", L"y"}, {L"4|name", L"z"}}; }), true},
  };
  for (const Case& c : cases) EXPECT_EQ(JobLeavesPageAsIs(*c.page, c.source, c.job), c.asIs) << c.what;

  const std::vector<bool> straight = {true, false, true, true};
  EXPECT_EQ(PagesForCopy(straight, 4), (std::vector<size_t>{1}));
  EXPECT_EQ(PagesForCopy(straight, 2), (std::vector<size_t>{1, 2, 3}));
  EXPECT_EQ(PagesForCopy(straight, 0), (std::vector<size_t>{0, 1, 2, 3}));
}

class PageImageExportJob : public ExportJobTest {};

Job ImagesJob(const std::wstring& folder, const std::vector<TestPage>& pages) {
  Job job;
  job.kind = JobKind::ExportImages;
  job.output = folder;
  job.baseName = L"Scan";
  TestPdfOptions options;
  options.pages = pages;
  job.sources.push_back(MakePdfSource(3, MakeTestPdf(options), L"scan", static_cast<int32_t>(pages.size())));
  for (size_t i = 0; i < pages.size(); ++i) job.pages.push_back(MakePage(static_cast<int32_t>(10 + i), 3, static_cast<int32_t>(i)));
  return job;
}

TEST_F(PageImageExportJob, SeveralPagesGoIntoANewFolderNamedByPosition) {
  std::wstring dir = MakeTestFolder(L"pageimages");
  Job job = ImagesJob(dir, {{612, 792, "One"}, {595, 842, "Two"}, {612, 792, "Three"}});
  std::swap(job.pages.at(0), job.pages.at(2));  // numbers follow the position, not the page
  ExportPagesAsImages(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  EXPECT_EQ(job.count, 3);
  EXPECT_EQ(job.outputPath, dir + L"\\Scan（图片）");
  EXPECT_EQ(ListFiles(job.outputPath, L"*"), (std::vector<std::wstring>{L"Scan-01.jpg", L"Scan-02.jpg", L"Scan-03.jpg"}));
  const uint32_t longSides[] = {2200, 2338, 2200};
  for (int i = 0; i < 3; ++i) {
    std::string bytes;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\Scan-0" + std::to_wstring(i + 1) + L".jpg", bytes));
    ASSERT_TRUE(ReadJpegSize(bytes, w, h)) << i;
    EXPECT_EQ(std::max(w, h), longSides[i]) << i;
    EXPECT_LT(std::min(w, h), longSides[i]) << i;
  }
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
  // ImageMagick on the host decodes every file whole, at the size read from its header.
  for (int i = 0; i < 3; ++i) {
    std::string format;
    uint32_t w = 0, h = 0;
    if (!HostImageInfo(job.outputPath + L"\\Scan-0" + std::to_wstring(i + 1) + L".jpg", format, w, h)) break;
    EXPECT_EQ(format, "JPEG") << i;
    EXPECT_EQ(std::max(w, h), longSides[i]) << i;
  }

  Job again = ImagesJob(dir, {{612, 792, "One"}, {612, 792, "Two"}});
  ExportPagesAsImages(again);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.outputPath, dir + L"\\Scan（图片） 2");
}

TEST_F(PageImageExportJob, OnePageIsOneFileBesideTheOthers) {
  std::wstring dir = MakeTestFolder(L"pageimage1");
  for (const wchar_t* expected : {L"\\Scan.jpg", L"\\Scan 2.jpg", L"\\Scan 3.jpg"}) {
    Job job = ImagesJob(dir, {{612, 792, "One"}});
    ExportPagesAsImages(job);
    ASSERT_TRUE(job.ok) << Narrow(job.error);
    EXPECT_EQ(job.count, 1);
    EXPECT_EQ(job.outputPath, dir + expected);
  }
}

TEST_F(PageImageExportJob, WhenAll999NamesAreTakenNothingIsOverwritten) {
  std::wstring dir = MakeTestFolder(L"pageimagefull");
  ASSERT_TRUE(WriteTestFile(dir + L"\\Scan.jpg", "mine"));
  for (int n = 2; n <= 999; ++n) ASSERT_TRUE(WriteTestFile(dir + L"\\Scan " + std::to_wstring(n) + L".jpg", "mine"));
  Job job = ImagesJob(dir, {{612, 792, "One"}});
  ExportPagesAsImages(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"这个名字的文件已经太多了，换一个名字或位置试试。");
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(dir + L"\\Scan.jpg", bytes));
  EXPECT_EQ(bytes, "mine");
  EXPECT_EQ(ListFiles(dir, L"*").size(), 999u);
}

TEST_F(PageImageExportJob, AnUntouchedJpegPhotoIsCopiedByteForByte) {
  std::wstring dir = MakeTestFolder(L"pageimagephoto");
  std::string photo = MakeTestJpeg(640, 480, 3, 7);
  Job job = ImagesJob(dir, {{612, 792, "Text"}});
  job.sources.push_back(MakePhotoSource(4, photo, L"C:\\photos\\beach.jpg"));
  job.pages.push_back(MakePage(20, 4, 0));
  PageItem turned = MakePage(21, 4, 0);
  turned.rotation = 2;  // the second showing of the photo is turned, so it is rendered
  job.pages.push_back(turned);
  ExportPagesAsImages(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  std::string copied, rendered;
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\Scan-02.jpg", copied));
  EXPECT_EQ(copied, photo);
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\Scan-03.jpg", rendered));
  EXPECT_NE(rendered, photo);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(ReadJpegSize(rendered, w, h));
  EXPECT_EQ(w, 2338u);  // an image page is A4 wide in the photo's orientation
}

// A page is drawn for its image as it was loaded when it has nothing to flatten, and loaded again
// once its annotations became page content: either way the image holds everything the page shows,
// its text and the marks drawn on it, and no page shows another's marks.
TEST_F(PageImageExportJob, EveryImageShowsItsPageAndItsMarks) {
  std::wstring dir = MakeTestFolder(L"pageimagemarks");
  Job job = ImagesJob(dir, {{612, 792, "Plain", 0, 30}, {612, 792, "Marked", 0, 30}, {612, 792, "Boxed", 0, 30}});
  auto mark = [](MarkupKind kind, int32_t pageId, FloatRect box, float r, float g, float b) {
    MarkupObject m;
    m.kind = kind;
    m.pageId = pageId;
    m.rects = {box};
    m.color[0] = r;
    m.color[1] = g;
    m.color[2] = b;
    m.strokeWidth = 0.01f;
    m.filled = true;
    return m;
  };
  job.marks.push_back(mark(MarkupKind::Highlight, 11, {0.10f, 0.55f, 0.90f, 0.75f}, 0.15f, 0.80f, 0.15f));
  job.marks.push_back(mark(MarkupKind::Rectangle, 12, {0.10f, 0.55f, 0.90f, 0.75f}, 0.85f, 0.10f, 0.10f));
  ExportPagesAsImages(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);

  struct Case {
    const wchar_t* file;
    bool green, red;  // the highlight's colour, the rectangle's
  } cases[] = {{L"Scan-01.jpg", false, false}, {L"Scan-02.jpg", true, false}, {L"Scan-03.jpg", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.file));
    TestPicture picture;
    ASSERT_TRUE(ReadTestPicture(job.outputPath + L"\\" + c.file, &picture));
    auto pixelsNear = [&](int r, int g, int b, int tolerance) {
      size_t n = 0;
      for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4)
        n += std::abs(picture.bgra[i + 2] - r) <= tolerance && std::abs(picture.bgra[i + 1] - g) <= tolerance &&
             std::abs(picture.bgra[i] - b) <= tolerance;
      return n;
    };
    const size_t pixels = size_t(picture.width) * picture.height;
    EXPECT_GT(pixelsNear(0, 0, 0, 90), pixels / 1000) << "the page's text";
    EXPECT_EQ(pixelsNear(38, 204, 38, 40) > pixels / 20, c.green) << "the highlight";
    EXPECT_EQ(pixelsNear(217, 26, 26, 40) > pixels / 1000, c.red) << "the rectangle";
  }
}

// Links show nowhere in an image, whether over the text or beside it, so a page whose only
// annotations are links is drawn without being flattened: its image is the one of the same page
// without them, pixel for pixel.
TEST_F(PageImageExportJob, LinksLeaveNoTraceInTheImage) {
  std::wstring dir = MakeTestFolder(L"pageimagelinks");
  TestPdfOptions options;
  options.pages = {{612, 792, "Linked", 0, 30}, {612, 792, "Target"}};
  const std::string plain = MakeTestPdf(options);
  const std::string linked = AddTestAnnotations(
      plain, 0, {{60, 700, 300, 760, "https://example.com/"}, {60, 300, 550, 600, "", 1}, {0, 0, 612, 792, "", 1}}, {});
  Job job;
  job.kind = JobKind::ExportImages;
  job.output = dir;
  job.baseName = L"Scan";
  job.sources = {MakePdfSource(3, plain, L"plain", 2), MakePdfSource(4, linked, L"linked", 2)};
  job.pages = {MakePage(10, 3, 0), MakePage(11, 4, 0)};
  ExportPagesAsImages(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  std::string without, with;
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\Scan-01.jpg", without));
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\Scan-02.jpg", with));
  EXPECT_EQ(with, without);
}

// The export draws a page straight from its open document only where nothing would be drawn
// differently from the flattened copy: a page whose annotations are all links without an
// appearance, or that has none; never a page with a stored mark on it, kept or deleted by the user.
TEST_F(PageImageExportJob, OnlyPagesWithNothingToFlattenAreDrawnStraight) {
  const std::string saved = SavedMarksAndLinksPdf(MakeTestFolder(L"pageimagestraight"));
  ASSERT_FALSE(saved.empty());
  const Source source = MakePdfSource(3, saved, L"marked", 4);
  ASSERT_TRUE(OpenInWorker(source));
  EXPECT_TRUE(SourceDrawsStraightSync(3));
  struct Case {
    int32_t page;
    bool straight;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
  for (const Case& c : cases) {
    IWICBitmap* bitmap = RenderStraightSync(3, c.page, 400, 0);
    EXPECT_EQ(bitmap != nullptr, c.straight) << "page " << c.page;
    if (bitmap) bitmap->Release();
  }
  ReleaseStraightDoc();
  CloseInWorker(3);
  EXPECT_FALSE(SourceDrawsStraightSync(3));  // a source that is not open comes from the copy

  const std::string form = MakeFormPdf();
  const Source withForm = MakePdfSource(5, form, L"form", 1);
  ASSERT_TRUE(OpenInWorker(withForm));
  EXPECT_FALSE(SourceDrawsStraightSync(5));  // its fields are filled and drawn anew by the copy
  CloseInWorker(5);
}

// Pages drawn straight give the very images the flattened copy gives: the same file for every
// page, whether the source is open (pages with nothing to flatten drawn straight) or not (every page
// from the copy). A mark the user deleted shows in neither; the one kept shows in both.
TEST_F(PageImageExportJob, PagesDrawnStraightGiveTheImagesOfTheirCopy) {
  const std::wstring dir = MakeTestFolder(L"pageimagesame");
  const std::string saved = SavedMarksAndLinksPdf(dir);
  ASSERT_FALSE(saved.empty());
  auto exportPages = [&](bool open) {
    Job job;
    job.kind = JobKind::ExportImages;
    job.output = dir;
    job.baseName = open ? L"Open" : L"Closed";
    job.sources = {MakePdfSource(3, saved, L"marked", 4)};
    for (int32_t i = 0; i < 4; ++i) job.pages.push_back(MakePage(10 + i, 3, i));
    job.marks = {RedBox(12)};
    if (open) {
      EXPECT_TRUE(OpenInWorker(job.sources.front()));
    }
    ExportPagesAsImages(job);
    CloseInWorker(3);
    EXPECT_TRUE(job.ok) << Narrow(job.error);
    return job.outputPath;
  };
  const std::wstring open = exportPages(true), closed = exportPages(false);
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    std::string straight, copied;
    ASSERT_TRUE(ReadTestFile(open + L"\\Open-0" + std::to_wstring(i) + L".jpg", straight));
    ASSERT_TRUE(ReadTestFile(closed + L"\\Closed-0" + std::to_wstring(i) + L".jpg", copied));
    EXPECT_TRUE(straight == copied);
    TestPicture picture;
    ASSERT_TRUE(ReadTestPicture(open + L"\\Open-0" + std::to_wstring(i) + L".jpg", &picture));
    size_t red = 0;
    for (size_t p = 0; p + 3 < picture.bgra.size(); p += 4)
      red += std::abs(picture.bgra[p + 2] - 217) <= 40 && std::abs(picture.bgra[p + 1] - 26) <= 40 &&
             std::abs(picture.bgra[p] - 26) <= 40;
    EXPECT_EQ(red > picture.bgra.size() / 4 / 1000, i == 3) << "the red box";
  }
}

TEST_F(PageImageExportJob, APageWhoseSourceIsGoneEndsTheJobBeforeAnyImage) {
  std::wstring dir = MakeTestFolder(L"pageimagefail");
  Job job = ImagesJob(dir, {{612, 792, "1"}, {612, 792, "2"}, {612, 792, "3"}});
  // The flattened copy of the pages cannot be made without that page, so nothing is exported.
  job.pages.push_back(MakePage(99, 42, 0));
  ExportPagesAsImages(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"有一页找不到它原来的文件，没有存储。");
  EXPECT_TRUE(ListFiles(dir + L"\\Scan（图片）", L"*").empty());
  EXPECT_EQ(CountTempPdfsOfThisProcess(), 0);

  Job nowhere = ImagesJob(dir + L"\\missing\\deeper", {{612, 792, "1"}, {612, 792, "2"}});
  ExportPagesAsImages(nowhere);
  EXPECT_EQ(nowhere.error, L"在这个文件夹里建不了新文件夹，换一个位置试试。");
}

}  // namespace
