// Page images: render size and when a photo page is copied instead of rendered.
#include <gtest/gtest.h>

#include "output/JobPages.h"
#include "output/PageImages.h"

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

// Each refusal changes one thing from the accepted first case, so a failure points at the rule
// that broke.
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
  // A mark on page 41 must not stop page 40 from being copied.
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
  // Compares addresses: the result points into the caller's vector, so it is good only while that
  // vector keeps its elements in place.
  EXPECT_EQ(FindJobSource(sources, 6), &sources.at(1));
  EXPECT_EQ(FindJobSource(sources, 7), nullptr);
}

}  // namespace
