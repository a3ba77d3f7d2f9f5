// Fixtures of the page-operation tests, made with qpdf.
#include "support/PageOperationPdfs.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <random>

#include "support/TestPdfs.h"

namespace {

using OH = QPDFObjectHandle;

}  // namespace

// White Letter pages with the given content streams (font /F1 is Helvetica).
std::string MakeWhitePdf(const std::vector<std::string>& contents) {
  QPDF pdf;
  pdf.emptyPDF();
  OH font = pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  for (const std::string& content : contents) {
    OH fonts = OH::newDictionary();
    fonts.replaceKey("/F1", font);
    OH resources = OH::newDictionary();
    resources.replaceKey("/Font", fonts);
    OH dict = OH::newDictionary();
    dict.replaceKey("/Type", OH::newName("/Page"));
    dict.replaceKey("/MediaBox", OH::newArray(OH::Rectangle(0, 0, 612, 792)));
    dict.replaceKey("/Contents", OH::newStream(&pdf, content));
    dict.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
  }
  return WritePdfBytes(pdf);
}

std::string Heading(const std::string& text) { return "BT /F1 24 Tf 72 696 Td (" + text + ") Tj ET\n"; }

// A form of one page: text field "who" (empty, for the user) and "kept" (a value in the file),
// neither with an appearance, in a form that asks viewers to draw the values themselves.
std::string MakeNeedAppearancesForm() {
  std::string base = MakeWhitePdf({Heading("Form page")});
  QPDF pdf;
  pdf.processMemoryFile("form", base.data(), base.size());
  OH page = pdf.getAllPages().at(0);
  OH helv = pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  OH dr = OH::parse("<< /Font << >> >>");
  dr.getKey("/Font").replaceKey("/Helv", helv);
  OH who = pdf.makeIndirectObject(OH::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Rect [72 500 372 530] /DA (/Helv 14 Tf 0 g) /F 4 >>"));
  OH kept = pdf.makeIndirectObject(OH::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (kept) /V (Kept Value) "
                                             "/Rect [72 400 372 430] /DA (/Helv 14 Tf 0 g) /F 4 >>"));
  who.replaceKey("/P", page);
  kept.replaceKey("/P", page);
  page.replaceKey("/Annots", OH::newArray({who, kept}));
  OH form = OH::parse("<< /NeedAppearances true /DA (/Helv 12 Tf 0 g) >>");
  form.replaceKey("/Fields", OH::newArray({who, kept}));
  form.replaceKey("/DR", dr);
  pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
  return WritePdfBytes(pdf);
}

// Five Letter pages that look scanned: every page is a grey picture of paper with faint noise
// (never dark enough to be ink). Pages 1, 3 and 5 carry text; page 4 has a speck of dust in its
// top-left corner; pages 2 and 4 are blank.
namespace {

// The pages of the contents, each laid over a grey picture of paper with faint noise; page
// `speck` (or none for -1) gets a speck of dust in its top-left corner.
std::string OnScannedPaper(const std::vector<std::string>& contents, int speck) {
  std::string base = MakeWhitePdf(contents);
  QPDF pdf;
  pdf.processMemoryFile("scan", base.data(), base.size());
  std::mt19937 random(7);
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string pixels(300 * 400, '\0');
    for (char& p : pixels) p = static_cast<char>(240 + random() % 16);
    OH image = OH::newStream(&pdf, pixels);
    image.replaceDict(OH::parse("<< /Type /XObject /Subtype /Image /Width 300 /Height 400 "
                                "/ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
    OH resources = pages[i].getObjectHandle().getKey("/Resources");
    if (!resources.hasKey("/XObject")) resources.replaceKey("/XObject", OH::newDictionary());
    resources.getKey("/XObject").replaceKey("/Scan", image);
    pages[i].addPageContents(OH::newStream(&pdf, "q 612 0 0 792 0 0 cm /Scan Do Q\n"), true);
    if (static_cast<int>(i) == speck) pages[i].addPageContents(OH::newStream(&pdf, "0 g 0.5 790.5 1 1 re f\n"), false);
  }
  return WritePdfBytes(pdf);
}

}  // namespace

std::string MakeScanLikePdf() {
  std::vector<std::string> contents;
  for (int i = 1; i <= 5; ++i) contents.push_back((i % 2) ? Heading("Page " + std::to_string(i)) : std::string());
  return OnScannedPaper(contents, 3);
}

std::string MakeScannedPagesPdf(int count) {
  std::vector<std::string> contents;
  for (int i = 1; i <= count; ++i) {
    std::string page = Heading("Page " + std::to_string(i)) + "BT /F1 11 Tf 72 660 Td 14 TL\n";
    for (int line = 1; line <= 30; ++line)
      page += "(Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog) '\n";
    contents.push_back(page + "ET\n");
  }
  return OnScannedPaper(contents, -1);
}
