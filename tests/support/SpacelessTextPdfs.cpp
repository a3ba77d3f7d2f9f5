// Fixtures with text drawn without space characters, made with qpdf.
#include "support/SpacelessTextPdfs.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>
#include <sstream>
#include <vector>

#include "support/TestPdfs.h"

// The header's extern declaration gives this const array external linkage, so the include above
// must stay. TableContent draws the rows from top to bottom in this order.
const SpacelessRow kSpacelessRows[3] = {
    {"21.7%", "重点推广"}, {"90.2%", "合格"}, {"8.5%", "待改进"}};

namespace {

using OH = QPDFObjectHandle;

// Rows 0 and 1 are drawn as TJ arrays, row 2 word by word. The words go unescaped into PDF literal
// strings, so they must not hold parentheses or backslashes, and the loops below count on three
// rows of seven.
const char* const kLines[3][7] = {
    {"The", "glossaries-extra", "package", "is", "an", "extension", "to"},
    {"the", "glossaries", "package,", "providing", "new", "features", "or"},
    {"of", "the", "original", "package", "with", "a", "fix"},
};

// Helvetica widths (thousandths of the type size) of the characters the paragraph uses.
double HelveticaWidth(char c) {
  if (c >= 'A' && c <= 'Z') return c == 'T' ? 611 : 667;
  switch (c) {
    case 'f': case 't': case 'j': return 278;
    case 'i': case 'l': return 222;
    case 'r': return 333;
    case 'm': return 833;
    case 'w': return 722;
    case 's': case 'c': case 'k': case 'v': case 'x': case 'y': case 'z': return 500;
    case ',': case '.': return 278;
    case '-': return 333;
    default: return 556;
  }
}

// A word as a TJ string with a small kern after its second letter, as fonts kern pairs.
std::string KernedWord(const std::string& word) {
  // A positive TJ number moves the next glyph left: "package," becomes (pa)15(ckage,), which
  // tightens the pair by 0.15 pt at 10 pt. Shorter words stay whole.
  if (word.size() < 3) return "(" + word + ")";
  return "(" + word.substr(0, 2) + ")15(" + word.substr(2) + ")";
}

constexpr double kSize = 10, kGap = 1.7;  // points

std::string ParagraphContent() {
  std::ostringstream s;
  s << "BT /F1 10 Tf 72 700 Td ";
  // Lines 1 and 2: one TJ array each, the words set apart by kerning.
  const double kern = kGap / kSize * 1000;
  for (int line = 0; line < 2; ++line) {
    // Td counts from the start of the current line, not from the end of the drawn text, so this
    // returns to x = 72, at y = 686.
    if (line > 0) s << "0 -14 Td ";
    s << "[";
    for (int w = 0; w < 7; ++w) {
      // A negative TJ number moves right. The kern is 1.7 / 10 * 1000 = 170 thousandths, which
      // gives the 1.7 pt gap.
      if (w > 0) s << " -" << kern << " ";
      s << KernedWord(kLines[line][w]);
    }
    s << "] TJ ";
  }
  // Line 3: every word placed by a move of its own.
  s << "ET\n";
  // x is tracked by hand because BT resets the text position. The fixed y of 672 is 700 less two
  // line steps of 14.
  double x = 72;
  for (int w = 0; w < 7; ++w) {
    const std::string word = kLines[2][w];
    s << "BT /F1 10 Tf " << x << " 672 Td (" << word << ") Tj ET\n";
    double width = 0;
    // The width of "of" is (556 + 278) * 10 / 1000 = 8.34 pt, so the next word starts at 72 + 8.34
    // + 1.7 = 82.04.
    for (char c : word) width += HelveticaWidth(c) * kSize / 1000;
    x += width + kGap;
  }
  return s.str();
}

// UTF-8 to the UCS-2 hex string of a UniGB-UCS2-H show.
std::string Ucs2Hex(const std::string& utf8) {
  std::string hex;
  // Decodes sequences of one to three bytes, so the input must be well-formed UTF-8 of characters
  // up to U+FFFF. The bytes E9 87 8D give 9, then 0x247, then 0x91CD, written as "91CD".
  for (size_t i = 0; i < utf8.size();) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = c;
    int extra = 0;
    if (c >= 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    }
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04X", cp);
    hex += unit;
  }
  return "<" + hex + ">";
}

std::string TableContent() {
  std::ostringstream s;
  double y = 700;
  const double size = 10.5, numbersEnd = 170, textStart = numbersEnd + 13;
  for (const SpacelessRow& row : kSpacelessRows) {
    double width = 0;
    // Summing the widths sets the text flush right: "8.5%" is 2279 thousandths, about 23.93 pt, so
    // it starts near x = 146.07 and ends at 170.
    for (const char* c = row.percent; *c; ++c) width += (*c == '%' ? 889 : *c == '.' ? 278 : 556) * size / 1000;
    // Character spacing outlives ET, so without "0 Tc" the second and third percentages would
    // inherit the 2 pt spacing of the Chinese text and run past x = 170.
    s << "BT /F1 10.5 Tf 0 Tc " << numbersEnd - width << " " << y << " Td (" << row.percent << ") Tj ET\n";
    s << "BT /F2 10.5 Tf 2 Tc " << textStart << " " << y << " Td " << Ucs2Hex(row.text) << " Tj ET\n";
    y -= 24;
  }
  return s.str();
}

}  // namespace

// Built from the same kLines that ParagraphContent draws, so the expected text follows any change
// to the words.
std::string SpacelessParagraphText() {
  std::string text;
  for (int line = 0; line < 3; ++line) {
    if (line > 0) text += "\n";
    for (int w = 0; w < 7; ++w) text += std::string(w > 0 ? " " : "") + kLines[line][w];
  }
  return text;
}

std::string MakeSpacelessTextPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  OH helvetica = pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  OH song = pdf.makeIndirectObject(OH::parse(
      "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
      "/DescendantFonts [ << /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> /DW 1000 "
      "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
      "/FontBBox [ -25 -254 1000 880 ] /ItalicAngle 0 /Ascent 880 /Descent -120 "
      "/CapHeight 880 /StemV 93 >> >> ] >>"));
  // The order of this list is the page order. Both pages get both fonts, though each draws only
  // with what it needs.
  for (const std::string& content : {ParagraphContent(), TableContent()}) {
    OH fonts = OH::newDictionary();
    fonts.replaceKey("/F1", helvetica);
    fonts.replaceKey("/F2", song);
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
