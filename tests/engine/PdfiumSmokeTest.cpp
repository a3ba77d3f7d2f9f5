// PDFium as loaded by the program: open from memory, sizes, rendering, passwords.
#include <gtest/gtest.h>

#include "engine/PdfiumApi.h"
#include "support/TestPdfs.h"

namespace {

// PDFium is loaded once for the whole suite into the global gPdf, through which the tests make
// their calls.
class Pdfium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::wstring error;
    ASSERT_TRUE(LoadPdfium(error)) << std::string(error.begin(), error.end());
  }
};

TEST(PdfiumLoad, MissingDllIsAnErrorNotACrash) {
  // gPdf is shared by the whole process, so it is copied, emptied for the failing load and put
  // back at the end. The checks between are EXPECTs, which carry on after a failure, so the
  // restore is still reached.
  PdfiumApi saved = gPdf;
  gPdf = PdfiumApi();
  std::wstring error;
  EXPECT_FALSE(LoadPdfium(error, L"C:\\nowhere\\pdfium.dll"));
  EXPECT_NE(error.find(L"pdfium.dll"), std::wstring::npos);
  EXPECT_EQ(gPdf.FPDF_LoadPage, nullptr);
  gPdf = saved;
}

TEST_F(Pdfium, OpensFromMemoryAndRendersPageZero) {
  TestPdfOptions options;
  options.pages = {{612, 792, "Hello"}, {300, 200, "Small"}};
  std::string bytes = MakeTestPdf(options);
  // PDFium reads from this buffer without copying it, so bytes must outlive doc.
  FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(gPdf.FPDF_GetPageCount(doc), 2);
  FS_SIZEF size{};
  ASSERT_TRUE(gPdf.FPDF_GetPageSizeByIndexF(doc, 1, &size));
  EXPECT_FLOAT_EQ(size.width, 300);
  EXPECT_FLOAT_EQ(size.height, 200);

  FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  // A quarter of the page's 612 x 792 points, which keeps its proportions.
  const int w = 153, h = 198;
  FPDF_BITMAP bitmap = gPdf.FPDFBitmap_CreateEx(w, h, kPdfBitmapBGRA, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  // Rendering paints no page background; without the white fill, untouched pixels could count as
  // dark.
  gPdf.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
  gPdf.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, kPdfRenderAnnot);
  const auto* pixels = static_cast<const unsigned char*>(gPdf.FPDFBitmap_GetBuffer(bitmap));
  int stride = gPdf.FPDFBitmap_GetStride(bitmap);
  int dark = 0;
  // Pixels are four bytes in BGRA order, so + 1 reads green. Rows are stepped by stride: with a
  // stride of 612, pixel (2, 1) has its green at 612 + 8 + 1 = 621.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixels[y * stride + x * 4 + 1] < 200) ++dark;
  EXPECT_GT(dark, 10) << "the rendered page shows no text";
  gPdf.FPDFBitmap_Destroy(bitmap);
  gPdf.FPDF_ClosePage(page);
  gPdf.FPDF_CloseDocument(doc);
}

TEST_F(Pdfium, PasswordProtectedDocument) {
  TestPdfOptions options;
  options.pages = {{612, 792, "Secret"}};
  options.userPassword = "s3cret";
  std::string bytes = MakeTestPdf(options);

  struct Case {
    const char* password;
    bool opens;
  } cases[] = {{nullptr, false}, {"wrong", false}, {"s3cret", true}};
  for (const Case& c : cases) {
    FPDF_DOCUMENT doc = gPdf.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), c.password);
    if (c.opens) {
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(gPdf.FPDF_GetPageCount(doc), 1);
      gPdf.FPDF_CloseDocument(doc);
    } else {
      EXPECT_EQ(doc, nullptr) << (c.password ? c.password : "(none)");
      // Read straight after the failed load, before another PDFium call can replace the error.
      EXPECT_EQ(gPdf.FPDF_GetLastError(), kPdfErrPassword);
    }
  }
}

}  // namespace
