// The Word and Excel packages without a worker: the stored ZIP writer's bytes, XML text, the
// paragraph rules of the Word layout, the cells, columns and numbers of the Excel layout, and
// the character filters of the export's front half.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "output/ExcelExport.h"
#include "output/OfficeExport.h"
#include "output/WordExport.h"
#include "output/XmlText.h"
#include "output/ZipWriter.h"

namespace {

// Two hex digits make one byte, so "504b" gives 0x50 0x4B. An odd last digit is ignored, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Counts matches that do not overlap, as the search resumes behind the last match. `part` must not
// be empty, or `at` would stay where it is and the loop would not end.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The name and data of each entry, read back through the central directory.
std::vector<std::pair<std::string, std::string>> ReadEntries(const std::string& zip) {
  // ZIP fields are little-endian. The cast to uint8_t comes first because a plain char of 0x80 or
  // more may be negative and would fill the upper bits when widened.
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(zip[at])) | uint32_t(uint8_t(zip[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<std::pair<std::string, std::string>> entries;
  // The end record is 22 bytes long when the archive has no comment, so it is found by size and
  // not by a search for its signature. An archive shorter than that would make this wrap around.
  const size_t end = zip.size() - 22;
  // Offset 16 of the end record holds where the central directory starts; offset 10, read by the
  // loop below, holds the number of entries.
  size_t at = u32(end + 16);
  for (uint32_t i = 0; i < u16(end + 10); ++i) {
    const uint32_t size = u32(at + 24), nameLength = u16(at + 28), offset = u32(at + 42);
    std::string name = zip.substr(at + 46, nameLength);
    // The local header has 30 fixed bytes and then the name. Taking `size`, the uncompressed size,
    // as the length of the data works because the entries are stored; an extra field would shift
    // the data and is not allowed for.
    entries.push_back({name, zip.substr(offset + 30 + nameLength, size)});
    // A directory record is 46 fixed bytes plus the name, again without an extra field or a
    // comment.
    at += 46 + nameLength;
  }
  return entries;
}

// An absent entry gives a marker and not an empty string, so a test can tell it from an entry that
// is there but has no data.
std::string Entry(const std::string& zip, const std::string& name) {
  for (const auto& [n, data] : ReadEntries(zip))
    if (n == name) return data;
  return "<missing>";
}

// In points. Together with the width of 612 in PageOf it makes a Letter page, and it is the scale
// that Line uses to turn point sizes into page fractions.
constexpr float kPageHeight = 792;

// A line of `sizePt` points whose box starts at (x0, y0).
TextSeg Line(const std::wstring& text, float x0, float y0, float x1, float sizePt, bool continuesRow = false) {
  TextSeg seg;
  seg.text = text;
  // Heights are fractions of the page height, with a box 1.15 times the type size: 11 pt gives
  // 12.65 / 792, about 0.016. WordBodySize has to undo this factor to get back to points, so the
  // two must agree.
  seg.charHeight = sizePt * 1.15f / kPageHeight;
  seg.box = FloatRect{x0, y0, x1, y0 + seg.charHeight};
  seg.continuesRow = continuesRow;
  return seg;
}

// No picture is set, so the page counts as a text page, or as an empty one when `segments` is
// empty. Tests that need a picture page fill in jpeg and the image size afterwards.
OfficePage PageOf(std::vector<TextSeg> segments) {
  OfficePage page;
  page.widthPt = 612;
  page.heightPt = kPageHeight;
  page.segments = std::move(segments);
  return page;
}

}  // namespace

// 0xCBF43926 is the usual check value of CRC-32 for the digits 1 to 9. The byte comparison pins
// each header field, so a change to any of them in the writer shows up here.
TEST(ZipWriter, GoldenBytesAndChecksum) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);

  // An archive without entries is the end record alone: a signature of 4 bytes and 18 zero bytes.
  ZipWriter empty;
  EXPECT_EQ(empty.Finish(), FromHex("504b0506") + std::string(18, '\0'));

  // The second entry has no data but still gets a local header and a directory record. The local
  // parts take 30 + 1 + 2 = 33 and 30 + 3 + 0 = 33 bytes, so the second entry is listed at offset
  // 33 (0x21) and the directory at 66 (0x42).
  ZipWriter two;
  two.AddEntry("a", "hi");
  two.AddEntry("b/c", "");
  EXPECT_EQ(two.Finish(),
            FromHex("504b030414000008000000002100ac2a93d8020000000200000001000000616869504b0304140000080000000021000000"
                    "0000000000000000000003000000622f63504b0102140014000008000000002100ac2a93d80200000002000000010000"
                    "00000000000000000000000000000061504b0102140014000008000000002100000000000000000000000000030000000"
                    "000000000000000000021000000622f63504b0506000000000200020060000000420000000000"));
}

// Double quotes are escaped but apostrophes are not, so the result fits an attribute in double
// quotes and not one in single quotes. Line ends vanish without leaving a blank, while a tab
// survives; WordParagraphXml turns tabs into elements of its own.
TEST(XmlText, EscapesAndDropsWhatXmlCannotCarry) {
  struct Case {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"a<b & \"c\" 'd'>", "a&lt;b &amp; &quot;c&quot; 'd'&gt;"},
      {L"one\r\ntwo", "onetwo"},
      {L"a\tb\x01", "a\tb"},
      {L"中文", "\xE4\xB8\xAD\xE6\x96\x87"},
      {L"x\xFFFE\xFFFFy\xFFFD", "xy\xEF\xBF\xBD"},
      // A well-formed pair (U+1F600, U+20000) is kept as one four-byte character.
      {L"\xD83D\xDE00!", "\xF0\x9F\x98\x80!"},
      {L"\xD840\xDC00", "\xF0\xA0\x80\x80"},
      // Lone halves are dropped.
      {L"a\xD83D" L"b", "ab"},
      {L"a\xDE00" L"b", "ab"},
      {L"a\xD83D", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeXmlUtf8(c.in), c.out);
}

TEST(XmlText, WideEastAsianCharacters) {
  // The set goes beyond ideographs: the full stop U+3002, the fullwidth comma U+FF0C and hiragana
  // count too, with U+2E80 and U+F900 as samples from the radicals and the compatibility
  // ideographs.
  for (wchar_t c : {L'中', wchar_t(0x3002), wchar_t(0xFF0C), wchar_t(0x3042), wchar_t(0x2E80), wchar_t(0xF900)})
    EXPECT_TRUE(IsCjkChar(c)) << int(c);
  // Hangul (U+AC00) is left out although it is East Asian. A lone surrogate half is not wide
  // either, so characters beyond U+FFFF are not recognised from a single UTF-16 unit.
  for (wchar_t c : {L'A', L'1', wchar_t(0xAC00), wchar_t(0xD83D), wchar_t(0xFFF0)}) EXPECT_FALSE(IsCjkChar(c)) << int(c);
}

TEST(WordLayout, ParagraphXmlAndSizes) {
  // Word counts type size in half points, so 11 pt is written as 22. The tab ends one text element
  // and starts another inside the same run, and the text on both sides is escaped.
  EXPECT_EQ(WordParagraphXml(L"A<\tB", 11, true, true),
            "<w:p><w:pPr><w:spacing w:after=\"120\"/><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>"
            "<w:rFonts w:eastAsia=\"Microsoft YaHei\"/><w:b/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr>"
            "<w:t xml:space=\"preserve\">A&lt;</w:t><w:tab/><w:t xml:space=\"preserve\">B</w:t></w:r></w:p>");
  // Sizes are rounded to the nearest half point and held to 6 to 72 pt: 11.3 gives 22.6 and so 23,
  // 11.25 gives 22.5 and also 23, 3 pt is raised to 12 half points and 100 pt is cut to 144.
  struct {
    float size;
    const char* half;
  } sizes[] = {{11.3f, "\"23\""}, {11.25f, "\"23\""}, {3, "\"12\""}, {100, "\"144\""}};
  for (auto s : sizes) EXPECT_NE(WordParagraphXml(L"x", s.size, false, false).find(std::string("w:sz w:val=") + s.half), std::string::npos);
  EXPECT_EQ(WordParagraphXml(L"x", 11, false, false).find("<w:b/>"), std::string::npos);
  EXPECT_EQ(WordParagraphXml(L"x", 11, false, false).find("w:jc"), std::string::npos);

  // Without any text the body size falls back to 11 pt.
  EXPECT_FLOAT_EQ(WordBodySize({}), 11);
  // The middle size wins, not the average: 10, 12 and 40 give 12, where the mean would be about
  // 20.7. One large heading therefore does not pull the body size up.
  EXPECT_NEAR(WordBodySize({PageOf({Line(L"a", 0.1f, 0.1f, 0.5f, 10), Line(L"b", 0.1f, 0.2f, 0.5f, 12),
                                    Line(L"c", 0.1f, 0.3f, 0.5f, 40)})}),
              12, 0.01);
  // The result is held to 6 to 30 pt, so 2 pt becomes 6 and, below, 50 pt becomes 30.
  EXPECT_FLOAT_EQ(WordBodySize({PageOf({Line(L"a", 0.1f, 0.1f, 0.5f, 2)})}), 6);
  EXPECT_FLOAT_EQ(WordBodySize({PageOf({Line(L"a", 0.1f, 0.1f, 0.5f, 50)})}), 30);
}

TEST(WordLayout, ParagraphGrouping) {
  // The height of an 11 pt line, used as the unit for line distances. Tops 1.5h apart leave a gap
  // of half a line and the lines join; 2h leaves a whole line and splits them. In the size case
  // the 18 pt title is about 0.0261 high and the body starts 0.0272 below its top, so the gap is
  // tiny and the change of size alone makes the break.
  const float h = 11 * 1.15f / kPageHeight;
  struct Case {
    const char* name;
    std::vector<TextSeg> segs;
    std::vector<std::string> texts;  // the paragraphs' text runs, in order
  } cases[] = {
      {"close lines join with a blank",
       {Line(L"first line", 0.1f, 0.1f, 0.8f, 11), Line(L"second", 0.1f, 0.1f + h * 1.5f, 0.5f, 11)},
       {"first line second"}},
      {"hyphen at a line end joins the word",
       {Line(L"inter-", 0.1f, 0.1f, 0.3f, 11), Line(L"national", 0.1f, 0.1f + h * 1.2f, 0.4f, 11)},
       {"international"}},
      {"CJK lines join directly",
       {Line(L"中文第一行", 0.1f, 0.1f, 0.8f, 11), Line(L"第二行", 0.1f, 0.1f + h * 1.2f, 0.5f, 11)},
       {"中文第一行第二行"}},
      {"a gap of a line and more starts a new paragraph",
       {Line(L"one", 0.1f, 0.1f, 0.8f, 11), Line(L"two", 0.1f, 0.1f + h * 2, 0.5f, 11)},
       {"one", "two"}},
      {"another size starts a new paragraph",
       {Line(L"Title", 0.1f, 0.1f, 0.8f, 18), Line(L"body", 0.1f, 0.1f + h * 1.7f, 0.5f, 11)},
       {"Title", "body"}},
      {"another left edge starts a new paragraph",
       {Line(L"one", 0.1f, 0.1f, 0.8f, 11), Line(L"two", 0.3f, 0.1f + h * 1.2f, 0.5f, 11)},
       {"one", "two"}},
      {"cells of a row are tabs",
       {Line(L"Name", 0.1f, 0.1f, 0.2f, 11), Line(L"Qty", 0.4f, 0.1f, 0.5f, 11, true), Line(L"12", 0.7f, 0.1f, 0.8f, 11, true)},
       {"Name</w:t><w:tab/><w:t xml:space=\"preserve\">Qty</w:t><w:tab/><w:t xml:space=\"preserve\">12"}},
      {"each row of a table is its own paragraph, apart from the lines around it",
       {Line(L"Prices", 0.1f, 0.1f, 0.3f, 11), Line(L"Item", 0.1f, 0.1f + h * 1.2f, 0.2f, 11),
        Line(L"Qty", 0.4f, 0.1f + h * 1.2f, 0.5f, 11, true), Line(L"Apple", 0.1f, 0.1f + h * 2.4f, 0.2f, 11),
        Line(L"3", 0.4f, 0.1f + h * 2.4f, 0.5f, 11, true), Line(L"Pear", 0.1f, 0.1f + h * 3.6f, 0.2f, 11),
        Line(L"5", 0.4f, 0.1f + h * 3.6f, 0.5f, 11, true), Line(L"after", 0.1f, 0.1f + h * 4.8f, 0.5f, 11)},
       {"Prices", "Item</w:t><w:tab/><w:t xml:space=\"preserve\">Qty",
        "Apple</w:t><w:tab/><w:t xml:space=\"preserve\">3", "Pear</w:t><w:tab/><w:t xml:space=\"preserve\">5",
        "after"}},
  };
  for (const Case& c : cases) {
    std::string xml = WordPageParagraphs(PageOf(c.segs), 11);
    // The closing bracket in the pattern keeps <w:pPr> from being counted. This check also catches
    // extra paragraphs, which the search below would pass over.
    EXPECT_EQ(Count(xml, "<w:p>"), c.texts.size()) << c.name;
    size_t at = 0;
    for (const std::string& text : c.texts) {
      // Each search starts at the previous match, which checks the order as well. The closing tags
      // in the pattern make sure that the paragraph ends with this text; once a text is missing,
      // `at` is npos and the later ones fail too.
      at = xml.find("<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>", at);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << text;
    }
  }
}

TEST(WordLayout, BoldTitlesAndCentredLines) {
  // With a body size of 11 the title is 1.5 times as large and turns bold. The narrow line has its
  // centre at (0.41 + 0.6) / 2 = 0.505, so a small offset from the middle is accepted. The wide
  // line is centred exactly, but it fills the text width and so stays left-aligned.
  std::string xml = WordPageParagraphs(PageOf({Line(L"Big title", 0.3f, 0.05f, 0.7f, 16.5f),
                                               Line(L"left body text", 0.1f, 0.2f, 0.9f, 11),
                                               Line(L"narrow centred", 0.41f, 0.4f, 0.6f, 11),
                                               Line(L"wide centred", 0.1f, 0.6f, 0.9f, 11)}),
                                       11);
  ASSERT_EQ(Count(xml, "<w:p>"), 4u);
  EXPECT_EQ(Count(xml, "<w:b/>"), 1u);
  // The bold mark stands in the run properties ahead of the text, so the single mark must come
  // before the title's words.
  EXPECT_LT(xml.find("<w:b/>"), xml.find("Big title"));
  // Centred: the title (centre 0.5, starts at 0.3) and the narrow line; not the wide one (x0 0.1).
  EXPECT_EQ(Count(xml, "<w:jc w:val=\"center\"/>"), 2u);
  // The alignment of a paragraph comes before its text. Searching from behind the narrow line's
  // own mark therefore looks at the wide line's paragraph, which must have none.
  EXPECT_EQ(xml.find("<w:jc", xml.find("narrow centred")), std::string::npos);
}

// The column is 504 pt, and at 12700 EMU to the point that is 6400800. A picture fills the width
// and its height follows: 6400800 x 500 / 1000 = 3200400. The tall one would exceed 1.35 x 6400800
// = 8641080, so its height is set to that and the width becomes 86410.8, cut to 86410. A picture
// of 0 x 0 must not lead to a division by zero.
TEST(WordLayout, PictureExtentIn64Bits) {
  struct {
    int32_t w, h;
    int64_t cx, cy;
  } cases[] = {
      {1000, 500, 6400800, 3200400},
      {1600, 1200, 6400800, 4800600},    // 1200 x 6400800 does not fit in 32 bits
      {100, 10000, 86410, 8641080},      // a tall picture is held to 1.35 column widths
      {0, 0, 6400800, 0},
  };
  for (auto c : cases) {
    int64_t cx = 0, cy = 0;
    WordPictureExtent(504, c.w, c.h, cx, cy);
    EXPECT_EQ(cx, c.cx) << c.w << "x" << c.h;
    EXPECT_EQ(cy, c.cy) << c.w << "x" << c.h;
  }
}

TEST(WordLayout, PackageEntriesPicturesAndBreaks) {
  // The four pages cover the three kinds: text, picture and empty. The picture is used twice, so
  // numbering by picture can be told from numbering by page.
  OfficePage picture = PageOf({});
  picture.jpeg = "JPEGBYTES";
  picture.imageWidth = 1000;
  picture.imageHeight = 500;
  OfficePage first = PageOf({Line(L"Hello", 0.1f, 0.1f, 0.3f, 11)});
  first.widthPt = 842;  // a landscape first page sets the section
  first.heightPt = 595;
  std::vector<OfficePage> pages = {first, picture, PageOf({}), picture};
  std::string zip = BuildDocx(pages);
  std::vector<std::string> names;
  for (const auto& entry : ReadEntries(zip)) names.push_back(entry.first);
  // Pictures are numbered among themselves: those of pages 2 and 4 become page1.jpg and page2.jpg.
  // The list also fixes the order in the archive, with the media ahead of the parts that refer to
  // them.
  EXPECT_EQ(names, (std::vector<std::string>{"word/media/page1.jpg", "word/media/page2.jpg", "[Content_Types].xml",
                                             "_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml"}));
  EXPECT_EQ(Entry(zip, "word/media/page2.jpg"), "JPEGBYTES");
  std::string document = Entry(zip, "word/document.xml");
  // rfind with position 0 can match at the very start and nowhere else, which makes this a test
  // for a prefix.
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ", 0), 0u);
  // Breaks stand between pages, so four pages have three.
  EXPECT_EQ(Count(document, "<w:br w:type=\"page\"/>"), 3u);
  // The empty page leaves one empty paragraph and keeps its place in the page count.
  EXPECT_EQ(Count(document, "<w:p/>"), 1u);
  // Relationship ids of pictures start at 101, so the second picture is rId102. The same ids must
  // appear in document.xml.rels, checked below, or Word cannot find the image.
  EXPECT_NE(document.find("<a:blip r:embed=\"rId102\"/>"), std::string::npos);
  // Column width 842 - 108 = 734 pt.
  EXPECT_NE(document.find("<wp:extent cx=\"9321800\" cy=\"4660900\"/>"), std::string::npos);
  // Page sizes are in twentieths of a point: 842 x 20 = 16840 and 595 x 20 = 11900. The margins of
  // 1080 are 54 pt on each side, which is where the 108 taken off the column width comes from.
  EXPECT_NE(document.find("<w:pgSz w:w=\"16840\" w:h=\"11900\"/><w:pgMar w:top=\"1080\" w:right=\"1080\" "
                          "w:bottom=\"1080\" w:left=\"1080\"/></w:sectPr></w:body></w:document>"),
            std::string::npos);
  std::string rels = Entry(zip, "word/_rels/document.xml.rels");
  EXPECT_NE(rels.find("Id=\"rId101\""), std::string::npos);
  EXPECT_NE(rels.find("Target=\"media/page2.jpg\""), std::string::npos);

  // A longer run of text pages follows the same rule, with no break after the last page.
  std::vector<OfficePage> ten(10, PageOf({Line(L"x", 0.1f, 0.1f, 0.3f, 11)}));
  EXPECT_EQ(Count(Entry(BuildDocx(ten), "word/document.xml"), "<w:br w:type=\"page\"/>"), 9u);
  // Without pictures the relationships part is still written, as an element with nothing in it.
  EXPECT_EQ(Entry(BuildDocx({PageOf({})}), "word/_rels/document.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
}

// A leading zero, an exponent or a second point keeps the cell as text, so a code such as 007 is
// not changed. Blanks may group digits by threes, but "12 34" is not a group. Whole numbers are
// read up to 11 digits, while 123456789012.5 with its fraction is still a number. Percent divides
// by 100 and a currency sign is skipped.
TEST(ExcelCells, NumbersAreRecognisedWithoutTheLocale) {
  struct Case {
    std::wstring text;
    bool number;
    double value;
  } cases[] = {
      {L"1,234.50", true, 1234.5},
      {L"12%", true, 0.12},
      {L"$ 5", true, 5},
      {L"\x00A5" L"1,000", true, 1000},
      {L"\xFFE5" L"2", true, 2},
      {L"-3", true, -3},
      {L"+7", true, 7},
      {L"0.5", true, 0.5},
      {L"0", true, 0},
      {L"1 234 567", true, 1234567},
      {L"12 %", true, 0.12},
      {L"007", false, 0},
      {L"1e5", false, 0},
      {L"12.3.4", false, 0},
      {L"12345678901", true, 12345678901},
      {L"123456789012", false, 0},
      {L"123456789012.5", true, 123456789012.5},
      {L"1234567890123456", false, 0},
      {L"1234567890.12345678", false, 0},  // 19 characters
      {L"12 34", false, 0},                // two pieces of text in one cell, not 1234
      {L"1 2", false, 0},
      {L"", false, 0},
      {L"%", false, 0},
      {L"-", false, 0},
      {L"+-3", false, 0},
      {L"abc", false, 0},
      {L"5.", true, 5},
      {L".5", true, 0.5},
  };
  for (const Case& c : cases) {
    // A value that no case expects, so a parser that returns true without storing a number is
    // noticed.
    double value = -99;
    // The narrowing copy of the text serves the failure message alone; characters beyond ASCII
    // come out garbled there.
    EXPECT_EQ(ParseCellNumber(c.text, value), c.number) << std::string(c.text.begin(), c.text.end());
    if (c.number) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
  // Numbers are written in a short form that reads back to the same value, without trailing zeros.
  // Large ones may use an exponent, as 1e20 shows, although ParseCellNumber does not accept one as
  // input.
  EXPECT_EQ(FormatCellNumber(1234.5), "1234.5");
  EXPECT_EQ(FormatCellNumber(0.12), "0.12");
  EXPECT_EQ(FormatCellNumber(-3), "-3");
  EXPECT_EQ(FormatCellNumber(123456789012.5), "123456789012.5");
  EXPECT_EQ(FormatCellNumber(1e20), "1e+20");
}

TEST(ExcelCells, NumbersDoNotFollowTheCLocale) {
  // A locale whose decimal mark is a comma must not change how cells are read or written.
  const char* set = std::setlocale(LC_ALL, "de-DE");
  // Locale names differ between systems and C runtimes, so a second spelling is tried before the
  // test is skipped.
  if (!set) set = std::setlocale(LC_ALL, "German_Germany.1252");
  if (!set) GTEST_SKIP() << "no German locale here";
  double value = 0;
  // Both results are taken first and the locale is set back before anything is checked. The locale
  // belongs to the whole process, and leaving it German would reach the tests that run later.
  const bool parsed = ParseCellNumber(L"1,234.50", value);
  const std::string written = FormatCellNumber(0.25);
  std::setlocale(LC_ALL, "C");
  EXPECT_TRUE(parsed);
  EXPECT_DOUBLE_EQ(value, 1234.5);
  EXPECT_EQ(written, "0.25");
}

TEST(ExcelCells, ColumnLetters) {
  // The letters count in base 26 without a zero: Z is 26 and is followed by AA for 27, and ZZ is
  // 26 x 26 + 26 = 702, followed by AAA. Columns start at 1, so 0 has no letters.
  std::pair<int, const char*> cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  for (auto [n, letters] : cases) EXPECT_EQ(ColumnLetters(n), letters);
  EXPECT_EQ(ColumnLetters(0), "");
}

TEST(ExcelSheet, ColumnsRowsAndCells) {
  // x0 0.10 and 0.12 share a column; 0.40 and 0.43 do not.
  std::string sheet = BuildSheetXml(PageOf({Line(L"Item", 0.10f, 0.1f, 0.2f, 11), Line(L"Total", 0.40f, 0.1f, 0.5f, 11),
                                            Line(L"Pens", 0.12f, 0.2f, 0.2f, 11), Line(L"1,234.50", 0.43f, 0.2f, 0.5f, 11),
                                            Line(L"12", 0.40f, 0.3f, 0.42f, 11), Line(L"34", 0.40f, 0.3f, 0.42f, 11)}));
  // A width is the longest text plus 2, held to at least 8: "1,234.50" has 8 characters and gives
  // 10, while "Item" and "Total" stay at the minimum.
  EXPECT_NE(sheet.find("<cols><col min=\"1\" max=\"1\" width=\"8\" customWidth=\"1\"/><col min=\"2\" max=\"2\" "
                       "width=\"8\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"10\" customWidth=\"1\"/></cols>"),
            std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Item</t></is></c>"
                       "<c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Total</t></is></c></row>"),
            std::string::npos);
  // A recognised number is written as a plain value without the inline string type, and its
  // thousands comma is gone. It sits in column C because 0.43 is too far from 0.40 to share column
  // B.
  EXPECT_NE(sheet.find("<c r=\"C2\"><v>1234.5</v></c>"), std::string::npos);
  // Two pieces in one cell are joined with a blank and stay text.
  EXPECT_NE(sheet.find("<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">12 34</t></is></c></row>"),
            std::string::npos);

  // The upper end of the widths: 80 characters would need 82 and are cut to 60. CJK characters
  // count double, so ten of them give 20 + 2 = 22.
  std::string widths = BuildSheetXml(PageOf({Line(std::wstring(80, L'x'), 0.1f, 0.1f, 0.9f, 11),
                                             Line(std::wstring(10, L'中'), 0.5f, 0.3f, 0.9f, 11)}));
  EXPECT_NE(widths.find("<col min=\"1\" max=\"1\" width=\"60\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"22\""),
            std::string::npos);
  // The element is left out when there are no columns, since the format does not allow an empty
  // one.
  EXPECT_EQ(BuildSheetXml(PageOf({})).find("<cols>"), std::string::npos);
}

TEST(ExcelSheet, WorksheetsPerPage) {
  std::string zip, unused;
  std::wstring error;
  OfficePage text = PageOf({Line(L"x", 0.1f, 0.1f, 0.2f, 11)});
  // ASSERT and not EXPECT, because ReadEntries counts back from the end of the archive and needs a
  // real one.
  ASSERT_TRUE(BuildXlsx({text, PageOf({}), text}, zip, error));
  std::vector<std::string> names;
  for (const auto& entry : ReadEntries(zip)) names.push_back(entry.first);
  // The empty page in the middle gets no worksheet, and the sheet files are numbered without a
  // gap.
  EXPECT_EQ(names, (std::vector<std::string>{"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "[Content_Types].xml",
                                             "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"}));
  std::string workbook = Entry(zip, "xl/workbook.xml");
  // The visible name keeps the number of the source page, 1 and 3, while sheetId and the
  // relationship id count the sheets, 1 and 2.
  EXPECT_NE(workbook.find("<sheet name=\"第 1 页\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"第 3 页\" sheetId=\"2\" r:id=\"rId2\"/>"),
            std::string::npos);

  ASSERT_TRUE(BuildXlsx({PageOf({})}, zip, error));  // one empty page: one empty sheet
  EXPECT_NE(Entry(zip, "xl/worksheets/sheet1.xml").find("<sheetData></sheetData>"), std::string::npos);

  // Several pages without any text are refused with a message for the user, unlike the single
  // empty page above.
  EXPECT_FALSE(BuildXlsx({PageOf({}), PageOf({})}, unused, error));
  EXPECT_EQ(error, L"这几页上没有认得出的字，没有可以放进表格的内容。");
}

TEST(OfficeChars, RedactionAndTurns) {
  auto at = [](wchar_t ch, float x0, float y0, float x1, float y1) {
    TextChar c;
    c.ch = ch;
    c.box = FloatRect{x0, y0, x1, y1};
    return c;
  };
  // Boxes are fractions of the page. The fourth character has -1 in all corners, which marks one
  // without a position.
  std::vector<TextChar> chars = {at(L'a', 0.1f, 0.1f, 0.2f, 0.2f), at(L'b', 0.3f, 0.1f, 0.4f, 0.2f),
                                 at(L'c', 0.5f, 0.1f, 0.6f, 0.2f), at(L'd', -1, -1, -1, -1)};
  MarkupObject box;
  box.kind = MarkupKind::Redaction;
  box.pageId = 7;
  box.rects = {FloatRect{0.2f, 0.0f, 0.5f, 0.3f}};  // touches a and c only at their edges
  MarkupObject elsewhere = box;
  // This box covers the whole page but belongs to page 8, so it must not remove anything from page
  // 7.
  elsewhere.pageId = 8;
  elsewhere.rects = {FloatRect{0, 0, 1, 1}};
  RemoveRedactedChars(chars, {box, elsewhere}, 7);
  std::wstring left;
  for (const TextChar& c : chars) left += c.ch;
  // Only b overlaps the box with an area of its own. A character without a position cannot be hit
  // and stays.
  EXPECT_EQ(left, L"acd");

  std::vector<TextChar> turned = {at(L'x', 0.1f, 0.2f, 0.3f, 0.4f), at(L'y', -1, -1, -1, -1)};
  // One clockwise quarter turn takes (x, y) to (1 - y, x). The box from (0.1, 0.2) to (0.3, 0.4)
  // gets x from 1 - 0.4 = 0.6 to 1 - 0.2 = 0.8 and y from 0.1 to 0.3; the corners have to be
  // swapped so that x0 stays the smaller one.
  TurnCharBoxes(turned, 1);
  EXPECT_FLOAT_EQ(turned[0].box.x0, 0.6f);
  EXPECT_FLOAT_EQ(turned[0].box.y0, 0.1f);
  EXPECT_FLOAT_EQ(turned[0].box.x1, 0.8f);
  EXPECT_FLOAT_EQ(turned[0].box.y1, 0.3f);
  // The -1 marker must come through unturned; the formula would make it 1 - (-1) = 2 and the
  // character would seem to have a position.
  EXPECT_FLOAT_EQ(turned[1].box.x0, -1);
  TurnCharBoxes(turned, 3);  // back where it was
  EXPECT_NEAR(turned[0].box.x0, 0.1f, 1e-6);
  EXPECT_NEAR(turned[0].box.y1, 0.4f, 1e-6);
}

// A page whose lines run down, up or upside down as shown (turned by its /Rotate, by the user,
// or both) gives the lines of the upright page, in order and at their size; text that reads
// upright as shown, a right-to-left line and a column of single digits are left as they are.
TEST(OfficeChars, TurnedPagesAreReadAsUpright) {
  // An upright Letter page: a 24 pt heading and three lines of 11 pt text, in page fractions.
  auto line = [](std::vector<TextChar>& chars, const std::wstring& text, float top, float sizePt) {
    float x = 72 / 612.0f;
    const float w = sizePt * 0.5f / 612, h = sizePt * 1.15f / 792;
    for (wchar_t ch : text) {
      // Blanks move the pen but add no character, so word gaps can be seen from the positions
      // alone.
      if (ch != L' ') chars.push_back(TextChar{ch, FloatRect{x, top, x + w, top + h}});
      x += w;
    }
  };
  std::vector<TextChar> upright;
  line(upright, L"Quarterly report", 0.1f, 24);
  line(upright, L"Line one of the text", 0.2f, 11);
  line(upright, L"Line two of the text", 0.22f, 11);
  line(upright, L"Line three of it", 0.24f, 11);
  // The reading without any turn is the reference for the sixteen combinations below.
  const std::vector<TextSeg> expected = UprightSegments(upright, 0, 612, 792);
  ASSERT_EQ(expected.size(), 4u);
  for (int32_t pageTurns = 0; pageTurns < 4; ++pageTurns) {
    for (int32_t userTurns = 0; userTurns < 4; ++userTurns) {
      SCOPED_TRACE("/Rotate " + std::to_string(pageTurns * 90) + ", user turns " + std::to_string(userTurns));
      std::vector<TextChar> shown = upright;  // as PDFium reports them for a page of that /Rotate
      TurnCharBoxes(shown, pageTurns);
      // An odd number of quarter turns in total swaps the sides, so the page is 792 wide and 612
      // high as shown.
      const bool across = ((pageTurns + userTurns) & 1) != 0;
      const float width = across ? 792 : 612, height = across ? 612 : 792;
      std::vector<TextSeg> got = UprightSegments(shown, userTurns, width, height);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text);
        // Compared in points, since the fractions differ: an 11 pt line is 12.65 / 792 on the
        // upright page but 12.65 / 612 on one that lies across.
        EXPECT_NEAR(got[i].charHeight * height, expected[i].charHeight * 792, 0.05f);
      }
    }
  }

  // Letters placed leftward: Hebrew reads so upright, Latin only upside down.
  for (const std::wstring text : {L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", L"hello world"}) {
    std::vector<TextChar> leftward;
    for (size_t i = 0; i < text.size(); ++i) {
      // Each letter starts 0.01 to the left of the one before, so the text runs from right to left
      // in reading order.
      float x0 = 0.8f - 0.01f * static_cast<float>(i);
      if (text[i] != L' ') leftward.push_back(TextChar{text[i], FloatRect{x0, 0.1f, x0 + 0.01f, 0.12f}});
    }
    // The second argument is the page's width divided by its height. Both texts have the same
    // geometry, so the script has to decide: Latin needs a half turn, Hebrew none.
    EXPECT_EQ(UprightQuarterTurns(leftward, 612 / 792.0f), text[0] == L'h' ? 2 : 0);
  }
  // Digits one below the other look like a line running down the page. Each is a row of its own,
  // as in a numbered list, so the page must not be turned.
  std::vector<TextChar> digits;
  for (int i = 0; i < 8; ++i) {
    float top = 0.1f + 0.016f * static_cast<float>(i);
    digits.push_back(TextChar{static_cast<wchar_t>(L'1' + i), FloatRect{0.1f, top, 0.11f, top + 0.015f}});
  }
  EXPECT_EQ(UprightQuarterTurns(digits, 612 / 792.0f), 0);
}

TEST(OfficeChars, PicturesTurnClockwise) {
  // A 3 x 2 picture whose pixels are numbered 1..6 row by row (all three channels the same).
  auto picture = [] {
    FlatPixels p;
    p.width = 3;
    p.height = 2;
    // Three equal bytes for each pixel and no padding at the end of a row, so 3 x 2 pixels take 18
    // bytes.
    for (char v = 1; v <= 6; ++v) p.bgr += std::string(3, v);
    return p;
  };
  auto values = [](const FlatPixels& p) {
    std::string out;
    for (size_t i = 0; i < p.bgr.size(); i += 3) out.push_back(static_cast<char>('0' + p.bgr[i]));
    return out;
  };
  struct {
    int turns;
    uint32_t width, height;
    const char* pixels;
  } cases[] = {{0, 3, 2, "123456"}, {1, 2, 3, "415263"}, {2, 3, 2, "654321"}, {3, 2, 3, "362514"}, {5, 2, 3, "415263"}};
  // One clockwise turn reads the columns from the bottom up: rows 123 and 456 become 41, 52 and
  // 63. Turns count modulo 4, so 5 gives the same as 1.
  for (auto c : cases) {
    FlatPixels p = picture();
    TurnPixels(p, c.turns);
    EXPECT_EQ(p.width, c.width) << c.turns;
    EXPECT_EQ(p.height, c.height) << c.turns;
    EXPECT_EQ(values(p), c.pixels) << c.turns;
  }
}
