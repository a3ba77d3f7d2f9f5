/*
 * Finds the text fields and combo boxes in a finished PDF whose appearance cannot show their
 * value, and draws a new one for them with an embedded font. WriteFieldAppearances works in two
 * passes. The first collects the widgets together with all their characters, because the single
 * font subset they share has to be made from the complete text. The second lays out each value
 * with LayoutFieldText, turns its lines into a form XObject of glyph numbers and sets that as the
 * widget's /AP. Nothing is added to the document until a font has been found and subset, so a
 * failure there leaves it as it was.
 */
#include "output/FieldAppearances.h"

#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <set>

#include "output/FontSubset.h"
#include "output/SystemFonts.h"
#include "output/TextUtf8.h"

namespace {

using OH = QPDFObjectHandle;

// Space in points between text and widget edge; the clip rectangle sits at half of it, so glyphs
// that overhang slightly are not cut.
constexpr double kPadding = 2;
constexpr double kLargestAutoSize = 12;
constexpr double kSmallestSize = 4;
// Distance between baselines as a multiple of the font's own ascent-to-descent height.
constexpr double kLeading = 1.15;
// Bits of the field's /Ff entry; the PDF standard counts bits from 1, so its bit 13 is 1 << 12
// here.
constexpr int kFlagMultiline = 1 << 12;
constexpr int kFlagPassword = 1 << 13;
constexpr int kFlagCombo = 1 << 17;
// The content stream selects the font by this name, so MakeAppearance must enter the font in
// /Resources under the same one.
constexpr const char* kFontName = "/TsField";

// wchar_t holds UTF-16 units on Windows, so a surrogate pair is joined into one character: D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 1F600. A surrogate without its partner passes
// through unchanged.
std::u32string ToUtf32(const std::wstring& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
      c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<char32_t>(text[++i]) - 0xdc00);
    out.push_back(c);
  }
  return out;
}

bool IsBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

// The value split at its line breaks (\r\n, \r or \n); one line when the field is single-line.
std::vector<std::u32string> Paragraphs(const std::u32string& value, bool multiline) {
  // Starts with one line, so an empty value still gives one empty line and callers never get an
  // empty list.
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (!IsBreak(value[i])) {
      lines.back().push_back(value[i]);
      continue;
    }
    // Skips the \n of a \r\n pair, which would otherwise count as a second break.
    if (value[i] == U'\r' && i + 1 < value.size() && value[i + 1] == U'\n') ++i;
    // In a single-line field "a\r\nb" becomes "a b", so no break character reaches the drawing
    // code.
    if (multiline) lines.emplace_back();
    else lines.back().push_back(U' ');
  }
  return lines;
}

// Advances are in thousandths of the em, hence the division: two characters of 500 at size 12 are
// 12 points wide.
double Width(const std::u32string& text, const std::function<double(char32_t)>& advance, double size) {
  double w = 0;
  for (char32_t c : text) w += advance(c);
  return w * size / 1000;
}

// The paragraphs wrapped to the width at a font size.
std::vector<std::u32string> Wrap(const std::vector<std::u32string>& paragraphs, double width, double size,
                                 const std::function<double(char32_t)>& advance) {
  // Greedy wrapping. With characters 5 points wide and a width of 20, "ab cde" fills the line up
  // to "ab c"; "d" would reach 25, so "ab" is stored, "c" moves down and the next line becomes
  // "cde".
  std::vector<std::u32string> lines;
  for (const std::u32string& paragraph : paragraphs) {
    std::u32string line;
    double used = 0;
    size_t lastSpace = std::u32string::npos;
    for (char32_t c : paragraph) {
      const double w = advance(c) * size / 1000;
      // A line takes at least one character whatever the width, so a box narrower than a glyph
      // still makes progress.
      if (!line.empty() && used + w > width) {
        // Breaks at the last space, which is dropped. Without one, or when the character that
        // overflows is itself a space, the whole line is stored; this is how Chinese text breaks
        // between any two characters.
        if (lastSpace != std::u32string::npos && c != U' ') {
          std::u32string rest = line.substr(lastSpace + 1);
          line.resize(lastSpace);
          lines.push_back(line);
          line = rest;
        } else {
          lines.push_back(line);
          line.clear();
        }
        // The carried-over rest has a width of its own, and it holds no space, since it began
        // after the last one.
        used = Width(line, advance, size);
        lastSpace = std::u32string::npos;
        // A space that falls on the break is swallowed, so the next line does not start indented.
        if (c == U' ') continue;
      }
      if (c == U' ') lastSpace = line.size();
      line.push_back(c);
      used += w;
    }
    lines.push_back(line);
  }
  return lines;
}

// The colour operator of a default appearance ("0 g", "1 0 0 rg", "0 0 0 1 k"), black when it has none.
std::string ColourOf(const std::string& da) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < da.size()) {
    while (at < da.size() && std::isspace(static_cast<unsigned char>(da[at]))) ++at;
    size_t end = at;
    while (end < da.size() && !std::isspace(static_cast<unsigned char>(da[end]))) ++end;
    if (end > at) tokens.push_back(da.substr(at, end - at));
    at = end;
  }
  // The last complete operator wins, as it would when the string is executed: "/Helv 12 Tf 0 0 1
  // rg" gives "0 0 1 rg".
  std::string colour = "0 g";
  for (size_t i = 0; i < tokens.size(); ++i) {
    const size_t operands = tokens[i] == "g" ? 1 : tokens[i] == "rg" ? 3 : tokens[i] == "k" ? 4 : 0;
    if (operands == 0 || i < operands) continue;
    std::string op;
    bool numbers = true;
    for (size_t k = i - operands; k < i; ++k) {
      // The result is copied into a content stream, so operands with characters that no plain
      // number has disqualify the operator.
      numbers = numbers && tokens[k].find_first_not_of("0123456789.-+") == std::string::npos;
      op += tokens[k] + " ";
    }
    if (numbers) colour = op + tokens[i];
  }
  return colour;
}

// The font size a default appearance asks for (its number before Tf); 0 when it asks for none.
double SizeOf(const std::string& da) {
  // In "/Helv 12 Tf 0 g" the search stops at the space before Tf and walks back to the previous
  // space, leaving "12".
  const size_t tf = da.rfind(" Tf");
  if (tf == std::string::npos) return 0;
  size_t start = tf;
  while (start > 0 && da[start - 1] != ' ') --start;
  try {
    // Negative sizes become 0, and so does text that is not a number; LayoutFieldText then picks
    // the size itself.
    return std::max(0.0, std::stod(da.substr(start, tf - start)));
  } catch (const std::exception&) {
    return 0;
  }
}

// A font counts as embedded when its descriptor carries a font file. A Type0 font has its
// descriptor on the descendant font, so that one is examined instead.
bool FontEmbedded(OH font) {
  if (!font.isDictionary()) return false;
  if (font.getKey("/Subtype").isNameAndEquals("/Type0")) {
    OH descendants = font.getKey("/DescendantFonts");
    font = descendants.isArray() && descendants.getArrayNItems() > 0 ? descendants.getArrayItem(0) : OH::newNull();
    if (!font.isDictionary()) return false;
  }
  OH descriptor = font.getKey("/FontDescriptor");
  return descriptor.isDictionary() &&
         (descriptor.hasKey("/FontFile") || descriptor.hasKey("/FontFile2") || descriptor.hasKey("/FontFile3"));
}

// Whether the widget's normal appearance draws with embedded fonts only (false without one).
bool AppearanceFontsEmbedded(OH widget) {
  OH ap = widget.getKey("/AP");
  OH normal = ap.isDictionary() ? ap.getKey("/N") : OH::newNull();
  if (!normal.isStream()) return false;
  OH resources = normal.getDict().getKey("/Resources");
  OH fonts = resources.isDictionary() ? resources.getKey("/Font") : OH::newNull();
  // An appearance that names no fonts counts as not embedded, which leaves the decision to the
  // characters of the value.
  if (!fonts.isDictionary() || fonts.getKeys().empty()) return false;
  for (const std::string& key : fonts.getKeys())
    if (!FontEmbedded(fonts.getKey(key))) return false;
  return true;
}

// A widget waiting for the second pass. The handle refers to the object in the document, so
// replacing a key through it changes the output.
struct Candidate {
  OH widget;
  std::u32string value;
  FieldTextBox box;
  std::string colour;
};

std::string Hex4(uint32_t v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", v & 0xffff);
  return buffer;
}

// Characters beyond the BMP are written as a surrogate pair, as ToUnicode maps require: 1F600
// gives D83DDE00.
std::string Utf16Hex(char32_t c) {
  if (c < 0x10000) return Hex4(c);
  c -= 0x10000;
  return Hex4(0xd800 + (c >> 10)) + Hex4(0xdc00 + (c & 0x3ff));
}

// Maps glyph numbers back to characters so that text can be copied and searched. Glyph 0 is
// .notdef, and glyphs with character 0 are mere parts of composites, so both are left out.
std::string ToUnicodeCMap(const FontSubset& subset) {
  std::vector<std::pair<uint16_t, char32_t>> entries;
  for (size_t g = 1; g < subset.charOf.size(); ++g)
    if (subset.charOf[g]) entries.emplace_back(static_cast<uint16_t>(g), subset.charOf[g]);
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A bfchar block may hold at most 100 entries, so 250 of them are written as 100, 100 and 50.
  for (size_t i = 0; i < entries.size(); i += 100) {
    const size_t n = std::min<size_t>(100, entries.size() - i);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k)
      cmap += "<" + Hex4(entries[k].first) + "> <" + Utf16Hex(entries[k].second) + ">\n";
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

// A PDF name of the face: its letters and digits, behind a subset tag made from the characters.
std::string SubsetFontName(const std::wstring& face, const std::u32string& text) {
  std::string name;
  for (wchar_t c : face)
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))
      name.push_back(static_cast<char>(c));
  // A face named only in Chinese characters leaves nothing usable.
  if (name.empty()) name = "ChineseFont";
  // The tag is six capital letters derived from a hash, so the same characters give the same tag
  // on each run.
  uint32_t hash = 2166136261u;
  for (char32_t c : text) hash = (hash ^ c) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, hash /= 26) tag.push_back(static_cast<char>('A' + hash % 26));
  return "/" + tag + "+" + name;
}

// Builds a Type0 font in which a two-byte code, the CID and the glyph number in the subset file
// are all the same number (Identity-H and an identity CIDToGIDMap). MakeAppearance can therefore
// write the values of glyphOf directly as codes.
OH MakeSubsetFont(QPDF& out, const FontSubset& subset, const std::string& baseFont) {
  OH file = OH::newStream(&out, subset.file);
  file.getDict().replaceKey("/Length1", OH::newInteger(static_cast<long long>(subset.file.size())));
  OH descriptor = out.makeIndirectObject(OH::newDictionary());
  descriptor.replaceKey("/Type", OH::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", OH::newName(baseFont));
  descriptor.replaceKey("/Flags", OH::newInteger(4));
  OH box = OH::newArray();
  for (int v : subset.bbox) box.appendItem(OH::newInteger(v));
  descriptor.replaceKey("/FontBBox", box);
  descriptor.replaceKey("/ItalicAngle", OH::newInteger(0));
  descriptor.replaceKey("/Ascent", OH::newInteger(subset.ascent));
  descriptor.replaceKey("/Descent", OH::newInteger(subset.descent));
  descriptor.replaceKey("/CapHeight", OH::newInteger(subset.ascent));
  descriptor.replaceKey("/StemV", OH::newInteger(80));
  descriptor.replaceKey("/FontFile2", file);

  // /W takes the form [0 [w0 w1 ...]]: consecutive widths from CID 0, which works because
  // subset.widths is indexed by the new glyph number.
  OH widths = OH::newArray();
  for (uint16_t w : subset.widths) widths.appendItem(OH::newInteger(w));
  OH w = OH::newArray();
  w.appendItem(OH::newInteger(0));
  w.appendItem(widths);
  OH cid = out.makeIndirectObject(OH::parse(
      "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /CIDToGIDMap /Identity /DW 1000 >>"));
  cid.replaceKey("/BaseFont", OH::newName(baseFont));
  cid.replaceKey("/FontDescriptor", descriptor);
  cid.replaceKey("/W", w);
  OH font = out.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>"));
  font.replaceKey("/BaseFont", OH::newName(baseFont));
  OH descendants = OH::newArray();
  descendants.appendItem(cid);
  font.replaceKey("/DescendantFonts", descendants);
  font.replaceKey("/ToUnicode", OH::newStream(&out, ToUnicodeCMap(subset)));
  return font;
}

// Fixed notation, because PDF numbers may not have an exponent.
std::string Number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// Measures with the subset's own widths, the same ones that go into /W, so wrapping and alignment
// match what a reader draws. A character without a glyph falls back to glyph 0 in both measuring
// and drawing.
OH MakeAppearance(QPDF& out, const Candidate& field, const FontSubset& subset, OH font) {
  auto advance = [&](char32_t c) -> double {
    auto g = subset.glyphOf.find(c);
    return subset.widths[g == subset.glyphOf.end() ? 0 : g->second];
  };
  double size = 0;
  const auto lines = LayoutFieldText(field.value, field.box, advance, subset.ascent, subset.descent, size);
  // /Tx BMC ... EMC marks the part of the appearance that holds the field's text. The clip lies
  // between q and Q and cuts off text that is still too large for the box.
  std::string content = "/Tx BMC\nq\n" + Number(kPadding / 2) + " " + Number(kPadding / 2) + " " +
                        Number(std::max(0.0, field.box.width - kPadding)) + " " +
                        Number(std::max(0.0, field.box.height - kPadding)) + " re W n\nBT\n" + kFontName + " " +
                        Number(size) + " Tf\n" + field.colour + "\n";
  for (const FieldTextLine& line : lines) {
    // Each line sets an absolute text matrix, so its x and y from the layout are used as they are.
    // Glyphs 1 and 2 come out as <00010002>.
    content += "1 0 0 1 " + Number(line.x) + " " + Number(line.y) + " Tm\n<";
    for (char32_t c : line.text) {
      auto g = subset.glyphOf.find(c);
      content += Hex4(g == subset.glyphOf.end() ? 0 : g->second);
    }
    content += "> Tj\n";
  }
  content += "ET\nQ\nEMC\n";
  OH stream = OH::newStream(&out, content);
  OH dict = OH::parse("<< /Type /XObject /Subtype /Form /Resources << /Font << >> >> >>");
  dict.getKey("/Resources").getKey("/Font").replaceKey(kFontName, font);
  OH bbox = OH::newArray();
  // The box starts at 0 0 and has the size of the widget's rectangle, so the layout's coordinates
  // are not scaled when shown.
  for (double v : {0.0, 0.0, field.box.width, field.box.height}) bbox.appendItem(OH::newReal(v, 2));
  dict.replaceKey("/BBox", bbox);
  stream.replaceDict(dict);
  return stream;
}

}  // namespace

std::vector<FieldTextLine> LayoutFieldText(const std::u32string& value, const FieldTextBox& box,
                                           const std::function<double(char32_t)>& advance, int ascent, int descent,
                                           double& fontSize) {
  const double width = std::max(0.0, box.width - 2 * kPadding), height = std::max(0.0, box.height - 2 * kPadding);
  // descent is negative below the baseline: 880 and -120 give 1.0. The lower bound of 1 keeps the
  // division by em below valid.
  const double em = std::max(1, ascent - descent) / 1000.0;  // a line's height at size 1
  const std::vector<std::u32string> paragraphs = Paragraphs(value, box.multiline);
  double size = box.fontSize;
  std::vector<std::u32string> lines;
  if (size <= 0) {
    // Begins with the size that fills the height, within 4 to 12, then shrinks in half-point
    // steps. Each step wraps again, since a smaller size can put more on a line.
    size = std::min(kLargestAutoSize, std::max(kSmallestSize, height / em));
    for (;; size = std::max(kSmallestSize, size - 0.5)) {
      lines = box.multiline ? Wrap(paragraphs, width, size, advance) : paragraphs;
      double longest = 0;
      for (const auto& line : lines) longest = std::max(longest, Width(line, advance, size));
      // The last line needs no leading after it. With a height of 40, em 1 and size 12, three
      // lines take 41.4 against 40 + 1.8, so they fit.
      const bool fits = box.multiline ? lines.size() * size * em * kLeading <= height + size * em * (kLeading - 1)
                                      : longest <= width;
      // The smallest size is accepted even when the text does not fit, which also ends the loop.
      if (fits || size <= kSmallestSize) break;
    }
  } else {
    // A size set by the form is kept even if the text overflows.
    lines = box.multiline ? Wrap(paragraphs, width, size, advance) : paragraphs;
  }
  fontSize = size;
  std::vector<FieldTextLine> out;
  const double lineHeight = size * em * kLeading;
  for (size_t i = 0; i < lines.size(); ++i) {
    FieldTextLine line;
    line.text = lines[i];
    const double w = Width(line.text, advance, size);
    line.x = box.quadding == 1 ? (box.width - w) / 2 : box.quadding == 2 ? box.width - kPadding - w : kPadding;
    // Multi-line text hangs from the top padding; a single line is centred by its
    // ascent-to-descent height. In a box 20 high, size 12 with ascent 880 and descent -120 puts
    // the baseline at 4 + 1.44 = 5.44.
    if (box.multiline)
      line.y = box.height - kPadding - size * ascent / 1000.0 - static_cast<double>(i) * lineHeight;
    else
      line.y = (box.height - size * em) / 2 - size * descent / 1000.0;
    out.push_back(line);
  }
  return out;
}

// The absence of an appearance is tested first, as then even plain Latin text would stay
// invisible. Otherwise "é" (E9) keeps the existing appearance, while a character such as 4E2D
// needs a new one unless the fonts are embedded.
bool NeedsOwnAppearance(const std::u32string& value, bool appearanceFontsEmbedded, bool hasAppearance) {
  if (!hasAppearance) return !value.empty();
  if (appearanceFontsEmbedded) return false;
  return std::any_of(value.begin(), value.end(), [](char32_t c) { return c > 0xff; });
}

void WriteFieldAppearances(QPDF& out) {
  std::vector<Candidate> candidates;
  std::u32string all;
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(out).getAllPages()) {
    OH annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    for (OH annot : annots.aitems()) {
      if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
      // The helper also finds type, flags, value and default appearance on parent fields, from
      // which a widget may inherit them.
      QPDFFormFieldObjectHelper field(annot);
      const std::string type = field.getFieldType();
      const int flags = field.getFlags();
      // Password fields stay out because their value would be drawn legibly. Of the choice fields
      // only combo boxes show a single value as text.
      if (!(type == "/Tx" && !(flags & kFlagPassword)) && !(type == "/Ch" && (flags & kFlagCombo))) continue;
      Candidate c{annot, ToUtf32(FromUtf8(field.getValueAsString())), {}, {}};
      OH ap = annot.getKey("/AP");
      const bool hasAppearance = ap.isDictionary() && (ap.getKey("/N").isStream() || ap.getKey("/N").isDictionary());
      if (!NeedsOwnAppearance(c.value, AppearanceFontsEmbedded(annot), hasAppearance)) continue;
      OH rect = annot.getKey("/Rect");
      if (!rect.isRectangle()) continue;
      const QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
      c.box.width = std::abs(r.urx - r.llx);
      c.box.height = std::abs(r.ury - r.lly);
      const std::string da = field.getDefaultAppearance();
      c.box.fontSize = SizeOf(da);
      c.box.multiline = type == "/Tx" && (flags & kFlagMultiline);
      c.box.quadding = std::clamp(field.getQuadding(), 0, 2);
      c.colour = ColourOf(da);
      // Repeated characters do no harm; the subset holds each glyph once.
      all += c.value;
      candidates.push_back(std::move(c));
    }
  }
  if (candidates.empty()) return;
  FontTables tables;
  std::wstring face;
  FontSubset subset;
  std::string err;
  if (!ReadSystemFontFor(all, tables, face) || !MakeFontSubset(tables, all, subset, err)) return;
  OH font = MakeSubsetFont(out, subset, SubsetFontName(face, all));
  for (Candidate& c : candidates) {
    // Line breaks have no glyph but are consumed by the layout, so they do not count as missing.
    const bool shown = std::all_of(c.value.begin(), c.value.end(),
                                   [&](char32_t ch) { return IsBreak(ch) || subset.glyphOf.count(ch); });
    if (!shown) continue;  // the reader's own fonts may still have what no installed font has
    // Replaces the whole /AP, so any other appearance states the widget had go with the old one.
    OH ap = OH::newDictionary();
    ap.replaceKey("/N", out.makeIndirectObject(MakeAppearance(out, c, subset, font)));
    c.widget.replaceKey("/AP", ap);
  }
}

// An /N that is a dictionary also counts, since check boxes and radio buttons keep one appearance
// per state there. A document without widgets gives true.
bool EveryWidgetHasAppearance(QPDF& out) {
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(out).getAllPages()) {
    OH annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    for (OH annot : annots.aitems()) {
      if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
      OH ap = annot.getKey("/AP");
      OH normal = ap.isDictionary() ? ap.getKey("/N") : OH::newNull();
      if (!normal.isStream() && !normal.isDictionary()) return false;
    }
  }
  return true;
}
