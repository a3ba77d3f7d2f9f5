// The OCR text layer byte for byte: the font's ToUnicode map, each word's text matrix on pages of
// every kind of rotation, and what the layer adds to a page (its own copy of shared fonts, one
// font per save, the content wrapped so that it cannot disturb the page's own).
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>

#include "output/OcrTextLayer.h"
#include "output/PageFrame.h"

namespace {

// Pins the exact bytes the OCR text layer writes into a PDF. It checks the ToUnicode map as a
// string, then the content stream for words on upright and turned pages, then two real pages after
// the layer was added. The page test compares against OcrToUnicodeCMap and OcrLayerContent, so it
// relies on the first two tests to prove those strings right. Changes to spacing, number format or
// operator order in the layer will fail here.
OcrLineOut Line(std::initializer_list<OcrWord> words) { return OcrLineOut{words}; }

// Decodes the stream's filters first, so the comparison does not depend on how it is compressed.
// The explicit length keeps zero bytes.
std::string StreamText(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(OcrTextLayer, TheToUnicodeMapIsAnIdentityInBlocksOfAtMostAHundred) {
  const std::string header =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  const std::string trailer = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  std::string cmap = OcrToUnicodeCMap();
  ASSERT_EQ(cmap.compare(0, header.size(), header), 0);
  // 80 bytes are the 17 of the block head plus three range lines of 21.
  EXPECT_EQ(cmap.substr(header.size(), 80),
            "100 beginbfrange\n<0000> <00FF> <0000>\n<0100> <01FF> <0100>\n<0200> <02FF> <0200>\n");
  // Each range covers the 256 codes of one high byte. High bytes 0x00 to 0x63 are the first 100
  // ranges, so the block must close there and the next start at 0x64.
  EXPECT_NE(cmap.find("<6300> <63FF> <6300>\nendbfrange\n100 beginbfrange\n<6400> <64FF> <6400>\n"),
            std::string::npos);
  // The second block ends at 0xC7, range number 200, which leaves 256 - 200 = 56 for the last.
  EXPECT_NE(cmap.find("<C700> <C7FF> <C700>\nendbfrange\n56 beginbfrange\n<C800> <C8FF> <C800>\n"),
            std::string::npos);
  // The last range line (21 bytes) and the block end (11) make up the 32.
  EXPECT_EQ(cmap.substr(cmap.size() - trailer.size() - 32), "<FF00> <FFFF> <FF00>\nendbfrange\n" + trailer);
  // 256 range lines of 21 bytes, three block heads and three block ends, nothing else.
  EXPECT_EQ(cmap.size(), header.size() + 256 * 21 + 17 + 17 + 16 + 3 * 11 + trailer.size());
}

TEST(OcrTextLayer, EachWordIsStretchedOverItsBoxWithItsOwnMatrix) {
  // The box is left, top, right, bottom as fractions of the displayed page, measured from its top.
  // On the upright 600 x 800 page it is 120 wide, so each of the two characters gets 60; it is 80
  // high, and its bottom lies at 800 - 0.2 * 800 = 640.
  const OcrWord ab{L"ab", {0.1f, 0.1f, 0.3f, 0.2f}};
  // With /Rotate 90 the page shows as 800 x 600: each character gets 160 / 2 = 80 along user-space
  // y, the height is 60, and the box's lower left corner maps to (120, 80). With 180 and the
  // offset box the corner is (610 - 60, 20 + 160) = (550, 180).
  struct Case {
    const char* name;
    PageFrame frame;
    std::vector<OcrLineOut> lines;
    std::string words;  // between "q BT 3 Tr\n" and "ET Q\n"
  } cases[] = {
      {"upright page", MakePageFrame(0, 0, 600, 800, 0), {Line({ab})},
       "/TsOcr 1 Tf 60.0000 0.0000 0.0000 80.0000 60.000 640.000 Tm <00610062> Tj\n"},
      {"page turned by /Rotate 90: the text runs down the user space, as displayed",
       MakePageFrame(0, 0, 600, 800, 90), {Line({ab})},
       "/TsOcr 1 Tf 0.0000 80.0000 -60.0000 0.0000 120.000 80.000 Tm <00610062> Tj\n"},
      {"page turned by /Rotate 180 with an offset box", MakePageFrame(10, 20, 610, 820, 180), {Line({ab})},
       "/TsOcr 1 Tf -60.0000 0.0000 0.0000 -80.0000 550.000 180.000 Tm <00610062> Tj\n"},
      {"a character outside the basic plane counts two code units",
       MakePageFrame(0, 0, 600, 800, 0), {Line({OcrWord{L"\U0001F600", {0.0f, 0.5f, 0.1f, 0.6f}}})},
       "/TsOcr 1 Tf 30.0000 0.0000 0.0000 80.0000 0.000 320.000 Tm <D83DDE00> Tj\n"},
      {"empty words are skipped, lines keep their order", MakePageFrame(0, 0, 100, 100, 0),
       {Line({OcrWord{L"", {0, 0, 1, 1}}, OcrWord{L"\u4E2D", {0.5f, 0.5f, 1.0f, 1.0f}}}),
        Line({OcrWord{L"x", {0, 0, 0.1f, 0.1f}}})},
       "/TsOcr 1 Tf 50.0000 0.0000 0.0000 50.0000 50.000 0.000 Tm <4E2D> Tj\n"
       "/TsOcr 1 Tf 10.0000 0.0000 0.0000 10.0000 0.000 90.000 Tm <0078> Tj\n"},
      {"no words", MakePageFrame(0, 0, 100, 100, 0), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OcrLayerContent(c.frame, c.lines), "q BT 3 Tr\n" + c.words + "ET Q\n");
  }
}

TEST(OcrTextLayer, PagesGetTheSharedFontInACopyOfTheirFontsAndWrappedContent) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle helvetica = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  QPDFObjectHandle fonts = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  fonts.replaceKey("/F1", helvetica);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  resources = pdf.makeIndirectObject(resources);  // shared by both pages
  QPDFPageDocumentHelper pages(pdf);
  for (int i = 0; i < 2; ++i) {
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 600 800] >>");
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string("BT /F1 12 Tf (own) Tj ET")));
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
  std::vector<OcrLineOut> lines = {Line({OcrWord{L"ab", {0.1f, 0.1f, 0.3f, 0.2f}}})};
  // Starts uninitialized: the first call fills it in, and the second must reuse that same object.
  QPDFObjectHandle font;
  AddOcrTextLayer(pdf, all[0], lines, font);
  ASSERT_TRUE(font.isIndirect());
  QPDFObjectHandle first = font;
  AddOcrTextLayer(pdf, all[1], lines, font);
  EXPECT_EQ(font.getObjGen(), first.getObjGen()) << "one font for the whole save";

  for (QPDFPageObjectHelper& page : all) {
    QPDFObjectHandle pageFonts = page.getObjectHandle().getKey("/Resources").getKey("/Font");
    EXPECT_EQ(pageFonts.getKey("/TsOcr").getObjGen(), font.getObjGen());
    EXPECT_TRUE(pageFonts.hasKey("/F1"));
    std::vector<QPDFObjectHandle> contents = page.getPageContents();
    ASSERT_EQ(contents.size(), 3u);
    // The page's own content sits between q and Q, so graphics state it changes is restored before
    // the layer draws.
    EXPECT_EQ(StreamText(contents[0]), "q\n");
    EXPECT_EQ(StreamText(contents[1]), "BT /F1 12 Tf (own) Tj ET");
    EXPECT_EQ(StreamText(contents[2]), "Q\n" + OcrLayerContent(MakePageFrame(0, 0, 600, 800, 0), lines));
  }
  EXPECT_FALSE(fonts.hasKey("/TsOcr")) << "the shared fonts dictionary itself is unchanged";

  EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type0");
  EXPECT_EQ(font.getKey("/BaseFont").getName(), "/GlyphLessFont");
  EXPECT_EQ(font.getKey("/Encoding").getName(), "/Identity-H");
  EXPECT_EQ(StreamText(font.getKey("/ToUnicode")), OcrToUnicodeCMap());
  QPDFObjectHandle cid = font.getKey("/DescendantFonts").getArrayItem(0);
  ASSERT_TRUE(cid.isIndirect());
  EXPECT_EQ(cid.getKey("/Subtype").getName(), "/CIDFontType2");
  // A default width of 1000 advances one unit at font size 1, which is why the text matrix can
  // hold box width divided by code units directly.
  EXPECT_EQ(cid.getKey("/DW").getIntValue(), 1000);
  EXPECT_EQ(cid.getKey("/CIDToGIDMap").getName(), "/Identity");
  QPDFObjectHandle descriptor = cid.getKey("/FontDescriptor");
  ASSERT_TRUE(descriptor.isIndirect());
  EXPECT_EQ(descriptor.getKey("/FontName").getName(), "/GlyphLessFont");
  EXPECT_FALSE(descriptor.hasKey("/FontFile2")) << "no glyph program";
}

}  // namespace
