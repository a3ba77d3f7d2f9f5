// Extraction of pictures into a new folder: PDF pages through the worker, photo pages as their
// files, each picture once, and nothing from under a redaction box.
#include <gtest/gtest.h>

#include "output/ExportJobSupport.h"
#include "output/ExtractImagesJob.h"
#include "support/ImagePdfs.h"
#include "engine/FileHelpers.h"
#include "support/TestPdfs.h"

namespace {

TEST(PhotoExtension, FromTheFileNameOnly) {
  EXPECT_EQ(PhotoExtension(L"C:\\photos\\beach.JPG"), L".JPG");
  EXPECT_EQ(PhotoExtension(L"C:\\photos\\beach.tar.png"), L".png");
  EXPECT_EQ(PhotoExtension(L"C:\\photos\\beach"), L".jpg");
  EXPECT_EQ(PhotoExtension(L"C:\\my.photos\\beach"), L".jpg");  // a dot in a folder is no extension
  EXPECT_EQ(PhotoExtension(L""), L".jpg");
}

class ExtractImagesJob : public ExportJobTest {
 protected:
  // Pages: the three pages of the image fixture (source 3), and the photo (source 4) twice.
  Job MakeJob(const std::wstring& folder) {
    Job job;
    job.kind = JobKind::ExtractImages;
    job.output = folder;
    job.baseName = L"scan";
    job.sources.push_back(MakePdfSource(3, MakeImageExtractionPdf(jpegA_), L"images", 3));
    photo_ = MakeTestJpeg(200, 100, 3, 9);
    job.sources.push_back(MakePhotoSource(4, photo_, L"C:\\photos\\beach.jpeg"));
    Source blank;
    blank.id = 5;
    blank.blank = true;
    job.sources.push_back(blank);
    job.pages = {MakePage(10, 3, 0), MakePage(11, 4, 0), MakePage(12, 3, 1), MakePage(13, 4, 0),
                 MakePage(14, 3, 2), MakePage(15, 5, 0)};
    return job;
  }
  MarkupObject Redaction(int32_t pageId) {
    MarkupObject mark;
    mark.kind = MarkupKind::Redaction;
    mark.pageId = pageId;
    mark.rects = {{0.1f, 0.1f, 0.5f, 0.5f}};
    return mark;
  }
  std::string jpegA_, photo_;
};

TEST_F(ExtractImagesJob, EveryPictureOnceNumberedAcrossPagesAndSources) {
  std::wstring dir = MakeTestFolder(L"extractjob");
  Job job = MakeJob(dir);
  ExtractImagesToFolder(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  EXPECT_EQ(job.count, 5);
  EXPECT_EQ(job.outputPath, dir + L"\\scan（取出的图片）");
  // Page 1: A and B; the photo; page 2: D, E (A again is skipped); the photo again is skipped.
  EXPECT_EQ(ListFiles(job.outputPath, L"*"), (std::vector<std::wstring>{L"scan-001.jpg", L"scan-002.png", L"scan-003.jpeg",
                                                                         L"scan-004.png", L"scan-005.png"}));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\scan-001.jpg", bytes));
  EXPECT_EQ(bytes, jpegA_);
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\scan-003.jpeg", bytes));
  EXPECT_EQ(bytes, photo_);

  Job again = MakeJob(dir);
  ExtractImagesToFolder(again);
  EXPECT_EQ(again.outputPath, dir + L"\\scan（取出的图片） 2");
}

TEST_F(ExtractImagesJob, PagesWithARedactionBoxGiveNothingAway) {
  std::wstring dir = MakeTestFolder(L"extractredact");
  Job job = MakeJob(dir);
  job.marks = {Redaction(10), Redaction(13)};  // page 1 of the PDF, and the second showing of the photo
  ExtractImagesToFolder(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  // B lies only on the redacted page 1; A also lies on page 2, which is not redacted; the photo's
  // first showing is not redacted.
  EXPECT_EQ(ListFiles(job.outputPath, L"*"),
            (std::vector<std::wstring>{L"scan-001.jpeg", L"scan-002.png", L"scan-003.jpg", L"scan-004.png"}));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\scan-003.jpg", bytes));
  EXPECT_EQ(bytes, jpegA_);
}

TEST_F(ExtractImagesJob, NothingToExtractRemovesTheFolder) {
  std::wstring dir = MakeTestFolder(L"extractnone");
  Job textOnly = MakeJob(dir);
  textOnly.pages = {MakePage(14, 3, 2), MakePage(15, 5, 0)};
  ExtractImagesToFolder(textOnly);
  EXPECT_FALSE(textOnly.ok);
  EXPECT_EQ(textOnly.error, L"这几页上没有可以取出的图片（文字、线条不算图片）。");
  EXPECT_TRUE(ListFiles(dir, L"*").empty());

  // Every picture lies under a redaction box: the same message, nothing written.
  Job redacted = MakeJob(dir);
  redacted.marks = {Redaction(10), Redaction(11), Redaction(12), Redaction(13)};
  ExtractImagesToFolder(redacted);
  EXPECT_FALSE(redacted.ok);
  EXPECT_EQ(redacted.error, L"这几页上没有可以取出的图片（文字、线条不算图片）。");
  EXPECT_TRUE(ListFiles(dir, L"*").empty());

  Job nowhere = MakeJob(dir + L"\\missing\\deeper");
  ExtractImagesToFolder(nowhere);
  EXPECT_EQ(nowhere.error, L"在这个文件夹里建不了新文件夹，换一个位置试试。");
}

// On a nearly full disk the extraction stops at the first picture the folder does not take and
// says how many were written; the picture written short is not left behind. Pictures stored in
// PDF pages and photos opened as pages alike.
TEST_F(ExtractImagesJob, AFullDiskIsReportedWithTheCountAndLeavesNoShortFile) {
  uint64_t free = 0;
  const std::wstring dir = NearlyFullFolder(free);
  if (dir.empty()) GTEST_SKIP() << "no small file system was prepared for this run";
  const std::string small = MakeTestJpeg(64, 64, 3, 1);
  struct Case {
    const char* name;
    bool photos;
    double share;  // each picture's size as a share of the free space
    int written;
  } cases[] = {{"pictures in pages, one fits", false, 0.6, 1},
               {"photos, one fits", true, 0.6, 1},
               {"pictures in pages, none fits", false, 1.3, 0},
               {"photos, none fits", true, 1.3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.kind = JobKind::ExtractImages;
    job.output = dir;
    job.baseName = L"scan";
    std::vector<std::string> pictures;
    for (int i = 0; i < 3; ++i) {
      pictures.push_back(PaddedJpeg(small, static_cast<size_t>(static_cast<double>(free) * c.share), i + 1));
      job.sources.push_back(c.photos ? MakePhotoSource(i + 1, pictures.back(), L"C:\\photos\\p.jpg")
                                     : MakePdfSource(i + 1, MakeJpegPagePdf(pictures.back(), 64, 64, 3), L"p", 1));
      job.pages.push_back(MakePage(10 + i, i + 1, 0));
    }
    ExtractImagesToFolder(job);
    const std::wstring folder = dir + L"\\scan（取出的图片）";
    EXPECT_FALSE(job.ok);
    if (c.written == 0) {
      EXPECT_EQ(job.error, L"什么也没能存下，可能是磁盘满了。");
      EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    } else {
      EXPECT_EQ(job.error, L"只取出了 1 张图片，其余的没能存下，可能是磁盘满了。");
      EXPECT_EQ(ListFiles(folder, L"*"), (std::vector<std::wstring>{L"scan-001.jpg"}));
      std::string bytes;
      EXPECT_TRUE(ReadTestFile(folder + L"\\scan-001.jpg", bytes) && bytes == pictures[0]);
    }
    DeleteFolderTree(folder);
  }
}

TEST_F(ExtractImagesJob, APasswordProtectedSourceOpensWithItsPassword) {
  std::string jpegA;
  std::string locked = EncryptTestPdf(MakeImageExtractionPdf(jpegA), "秘密");
  std::wstring dir = MakeTestFolder(L"extractpw");
  Job job;
  job.kind = JobKind::ExtractImages;
  job.output = dir;
  job.baseName = L"locked";
  job.sources.push_back(MakePdfSource(8, locked, L"locked", 3, "秘密"));
  job.pages = {MakePage(30, 8, 0)};
  ExtractImagesToFolder(job);
  ASSERT_TRUE(job.ok) << Narrow(job.error);
  EXPECT_EQ(job.count, 2);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(job.outputPath + L"\\locked-001.jpg", bytes));
  EXPECT_EQ(bytes, jpegA);  // the stored JPEG, decrypted
}

}  // namespace
