// The OCR text layer: recognised words as invisible text over their places on the page, in a
// glyph-less font, so that scanned pages can be searched and copied in any reader.
#include "output/OcrTextLayer.h"

#include <cstdio>

namespace {

// Takes exactly six values, the number in a text matrix; the one caller's format must keep to
// that.
std::string Format(const char* format, double a, double b, double c, double d, double e, double f) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d, e, f);
  return buffer;
}

}  // namespace

// Writes 256 ranges, one per high byte, because within a bfrange only the last byte of the code
// may vary. Code 4E2D falls in the range 4E00 to 4EFF, which starts at 4E00, and so maps to
// itself.
std::string OcrToUnicodeCMap() {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // No block may hold more than 100 entries.
  for (int first : {0, 100, 200}) {
    // The blocks hold 100, 100 and 56 ranges; the count written before each must equal the lines
    // that follow.
    int last = first == 200 ? 255 : first + 99;
    cmap += std::to_string(last - first + 1) + " beginbfrange\n";
    for (int i = first; i <= last; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", i, i, i);
      cmap += line;
    }
    cmap += "endbfrange\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

// Each word sets its own absolute matrix, so its place does not depend on the words before it. The
// box corners are mapped one by one, so the text follows the page when it is turned.
std::string OcrLayerContent(const PageFrame& frame, const std::vector<OcrLineOut>& lines) {
  std::string text = "q BT 3 Tr\n";
  for (const OcrLineOut& line : lines) {
    for (const OcrWord& word : line.words) {
      if (word.text.empty()) continue;
      const double n = static_cast<double>(word.text.size());  // UTF-16 code units
      double blx, bly, brx, bry, tlx, tly;
      MapPagePoint(frame, word.box.x0, word.box.y1, blx, bly);
      MapPagePoint(frame, word.box.x1, word.box.y1, brx, bry);
      MapPagePoint(frame, word.box.x0, word.box.y0, tlx, tly);
      // At font size 1 each glyph advances one unit, so the bottom edge divided by n spreads the
      // codes evenly over the box: 3 units over 60 pt get 20 pt each. The left edge gives the
      // height and its direction.
      text += Format("/TsOcr 1 Tf %.4f %.4f %.4f %.4f %.3f %.3f Tm <", (brx - blx) / n, (bry - bly) / n,
                     tlx - blx, tly - bly, blx, bly);
      for (wchar_t unit : word.text) {
        char hex[8];
        // Four hex digits make the 2-byte code that Identity-H expects; a surrogate pair is
        // written as two codes.
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(static_cast<uint16_t>(unit)));
        text += hex;
      }
      text += "> Tj\n";
    }
  }
  text += "ET Q\n";
  return text;
}

// The /DW of 1000 is what OcrLayerContent's matrix counts on; another width would make words miss
// their boxes.
QPDFObjectHandle MakeGlyphLessFont(QPDF& pdf) {
  QPDFObjectHandle descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 0 1000 1000] "
      "/ItalicAngle 0 /Ascent 1000 /Descent 0 /CapHeight 1000 /StemV 80 >>"));
  QPDFObjectHandle cid = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /CIDToGIDMap /Identity >>");
  cid.replaceKey("/FontDescriptor", descriptor);
  cid = pdf.makeIndirectObject(cid);
  QPDFObjectHandle font = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H >>");
  QPDFObjectHandle descendants = QPDFObjectHandle::newArray();
  descendants.appendItem(cid);
  font.replaceKey("/DescendantFonts", descendants);
  font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, OcrToUnicodeCMap()));
  return pdf.makeIndirectObject(font);
}

void AddOcrTextLayer(QPDF& out, QPDFPageObjectHelper page, const std::vector<OcrLineOut>& lines,
                     QPDFObjectHandle& font) {
  std::string text = OcrLayerContent(GetPageFrame(page), lines);
  // The font belongs to `out`, so the caller's handle can be reused for further pages of that
  // document but not for another one.
  if (!font.isInitialized() || font.isNull()) font = MakeGlyphLessFont(out);

  // The page's own resources (an inherited or shared dictionary is copied onto the page first).
  QPDFObjectHandle resources = page.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", resources);
  }
  // The fonts dictionary is copied too, so that other pages sharing it stay unchanged.
  QPDFObjectHandle fonts = resources.getKey("/Font");
  fonts = fonts.isDictionary() ? fonts.shallowCopy() : QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  // The key has to be the font name that OcrLayerContent writes before Tf.
  fonts.replaceKey("/TsOcr", font);

  // The q in front and the Q behind enclose the existing content, so a transformation it leaves in
  // force cannot shift the text layer.
  page.addPageContents(QPDFObjectHandle::newStream(&out, std::string("q\n")), true);
  page.addPageContents(QPDFObjectHandle::newStream(&out, "Q\n" + text), false);
}
