// qpdf as linked into the program: build an encrypted PDF in memory and read it back.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "support/TestPdfs.h"

namespace {

TEST(Qpdf, Aes256DocumentRoundTrips) {
  TestPdfOptions options;
  options.pages = {{612, 792, "One"}, {595, 842, "Two"}};
  options.userPassword = "user-pw";
  options.ownerPassword = "owner-pw";
  std::string bytes = MakeTestPdf(options);

  QPDF pdf;
  pdf.setSuppressWarnings(true);
  // qpdf reads from this buffer without copying it, so the bytes must outlive the document; they
  // are declared first and therefore destroyed last.
  pdf.processMemoryFile("test", bytes.data(), bytes.size(), "user-pw");
  EXPECT_TRUE(pdf.isEncrypted());
  int R = 0, P = 0, V = 0;
  QPDF::encryption_method_e stream, string, file;
  ASSERT_TRUE(pdf.isEncrypted(R, P, V, stream, string, file));
  // Revision 6 together with the AESv3 stream method is what marks AES-256 encryption, so both are
  // checked rather than only that some encryption exists.
  EXPECT_EQ(R, 6);
  EXPECT_EQ(stream, QPDF::e_aesv3);
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  auto box = pages.at(1).getMediaBox().getArrayAsRectangle();
  EXPECT_DOUBLE_EQ(box.urx, 595);
  EXPECT_DOUBLE_EQ(box.ury, 842);
}

// The load itself must throw on a wrong password, so a caller gets no half-opened document to go
// on with.
TEST(Qpdf, WrongPasswordIsRejected) {
  TestPdfOptions options;
  options.pages = {{612, 792, "One"}};
  options.userPassword = "right";
  std::string bytes = MakeTestPdf(options);
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  EXPECT_ANY_THROW(pdf.processMemoryFile("test", bytes.data(), bytes.size(), "wrong"));
}

}  // namespace
