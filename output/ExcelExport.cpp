/*
 * Turns text segments placed on pages into worksheets and packs them, with the fixed package
 * parts, into an .xlsx archive. BuildSheetXml groups left edges into columns and vertical centres
 * into rows, puts each segment in the column nearest its left edge, and lets ParseCellNumber
 * choose between a numeric and a text cell. BuildXlsx gives each sheet a running number that ties
 * its part name, relationship, sheet entry and content type together; these must agree or the
 * workbook will not open properly. WriteXlsx touches the output file only once the archive is
 * complete.
 */
#include "output/ExcelExport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "output/Job.h"
#include "output/XmlText.h"
#include "output/ZipWriter.h"

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kRelsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

constexpr float kAnchorGap = 0.025f;
constexpr int32_t kMinWidth = 8;
constexpr int32_t kMaxWidth = 60;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A blank between two digits stays unless the digits after it are a group of exactly three
// (1 234 567): "12 34" is two numbers side by side, not 1234.
bool IsSeparatorBlank(const std::wstring& text, size_t at) {
  // A blank without a digit on both sides, as in "$ 12", splits no number and may be dropped.
  if (at == 0 || !IsDigit(text[at - 1])) return true;
  size_t end = at + 1;
  if (end >= text.size() || !IsDigit(text[end])) return true;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // Only the digits after the blank are counted, so "1234 567" also reads as one number.
  if (end - (at + 1) != 3) return false;
  return end == text.size() || text[end] == L' ' || text[end] == L',' || text[end] == L'.' || text[end] == L'%';
}

// A row being gathered. Its centre and height come from its first segment and stay fixed, so later
// segments are measured against that one. The pointers lead into the page's segments, which must
// outlive the row.
struct Row {
  float centre = 0;
  float height = 0;
  std::vector<const TextSeg*> segments;
};

int32_t UnitWidth(wchar_t c) { return IsCjkChar(c) ? 2 : 1; }

}  // namespace

// Strips currency signs and separators, turns away text that merely looks like a number, then
// parses the rest strictly. value is written only on success.
bool ParseCellNumber(const std::wstring& text, double& value) {
  std::wstring rest;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L' ' && !IsSeparatorBlank(text, i)) return false;
    // The two code points are the yen sign and its full-width form.
    if (c == L' ' || c == L'$' || c == L',' || c == 0x00A5 || c == 0xFFE5) continue;
    rest.push_back(c);
  }
  if (rest.empty() || rest.size() > 18) return false;
  size_t digits = 0;
  bool onlyNumberMarks = true, hasDot = false;
  for (wchar_t c : rest) {
    if (IsDigit(c)) {
      ++digits;
    } else {
      if (c != L'%' && c != L'-' && c != L'.') onlyNumberMarks = false;
      if (c == L'.') hasDot = true;
    }
  }
  // Excel keeps 15 significant digits, so a longer number would lose some as a numeric cell.
  if (digits > 15) return false;
  // Twelve or more digits without a point are taken for an identifier: 123456789012 stays text,
  // while 123456789012.5 becomes a number.
  if (onlyNumberMarks && digits > 11 && !hasDot) return false;
  bool percent = false;
  if (rest.back() == L'%') {
    rest.pop_back();
    percent = true;
  }
  if (rest.empty()) return false;
  std::string ascii;
  for (wchar_t c : rest) {
    if (!IsDigit(c) && c != L'+' && c != L'-' && c != L'.') return false;
    ascii.push_back(static_cast<char>(c));
  }
  // A leading zero would vanish from a numeric cell, so 007 stays text, while 0 and 0.5 pass.
  if (ascii.size() >= 2 && ascii[0] == '0' && ascii[1] != '.') return false;
  // A decimal reading of the whole text, independent of the C locale: one optional sign, then
  // digits with at most one point (what wcstod would read without an exponent).
  bool negative = false;
  size_t start = 0;
  if (ascii[0] == '+' || ascii[0] == '-') {
    negative = ascii[0] == '-';
    start = 1;
  }
  // from_chars accepts a minus of its own, so without this test --5 would be read as 5.
  if (start >= ascii.size() || !(std::isdigit(static_cast<unsigned char>(ascii[start])) || ascii[start] == '.')) return false;
  double parsed = 0;
  const char* first = ascii.data() + start;
  const char* last = ascii.data() + ascii.size();
  auto result = std::from_chars(first, last, parsed, std::chars_format::fixed);
  // Stopping before the end means a second point or a sign in the middle: 1.2.3 and 10-12 stay
  // text.
  if (result.ec != std::errc() || result.ptr != last) return false;
  if (negative) parsed = -parsed;
  value = percent ? parsed / 100 : parsed;
  return true;
}

// Fifteen significant digits drop binary residue: the sum of 0.1 and 0.2 comes out as 0.3. The
// longest result is 22 characters, so the buffer suffices.
std::string FormatCellNumber(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

// These digits run from 1 to 26 with no zero, hence the 1 taken off before each division. For 28,
// 27 % 26 = 1 gives B, then 27 / 26 = 1 gives A: AB. Zero or less gives an empty string.
std::string ColumnLetters(int32_t column) {
  std::string letters;
  int64_t c = column;
  while (c >= 1) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    c = (c - 1) / 26;
  }
  return letters;
}

std::string BuildSheetXml(const OfficePage& page) {
  const std::vector<TextSeg>& segs = page.segments;

  std::vector<float> lefts;
  for (const TextSeg& seg : segs) lefts.push_back(seg.box.x0);
  std::sort(lefts.begin(), lefts.end());
  // The gap is measured from a column's first edge, not from the previous edge, so small steps
  // cannot stretch a column: 0.100, 0.120 and 0.130 give anchors at 0.100 and 0.130.
  std::vector<float> anchors;
  for (float x : lefts)
    if (anchors.empty() || x > anchors.back() + kAnchorGap) anchors.push_back(x);

  std::vector<const TextSeg*> byTop;
  for (const TextSeg& seg : segs) byTop.push_back(&seg);
  // Stable, so segments with equal tops keep the page's order, which also decides how texts
  // sharing a cell are joined.
  std::stable_sort(byTop.begin(), byTop.end(), [](const TextSeg* a, const TextSeg* b) { return a->box.y0 < b->box.y0; });
  std::vector<Row> rows;
  for (const TextSeg* seg : byTop) {
    const float centre = (seg->box.y0 + seg->box.y1) / 2, height = seg->box.y1 - seg->box.y0;
    // A new row starts when the centres lie more than half the taller height apart. At height
    // 0.02, centres 0.100 and 0.108 share a row, 0.100 and 0.112 do not. Only the latest row is
    // compared, which relies on the sort by top.
    if (rows.empty() || std::fabs(centre - rows.back().centre) > std::max(height, rows.back().height) / 2) {
      Row row;
      row.centre = centre;
      row.height = height;
      rows.push_back(row);
    }
    rows.back().segments.push_back(seg);
  }

  // The nearest anchor wins, and on a tie the left one. Any segment has produced an anchor, so the
  // list is not empty when this runs.
  auto columnOf = [&](const TextSeg* seg) {
    size_t best = 0;
    for (size_t i = 1; i < anchors.size(); ++i)
      if (std::fabs(anchors[i] - seg->box.x0) < std::fabs(anchors[best] - seg->box.x0)) best = i;
    return best;
  };

  std::vector<int32_t> widths(anchors.size(), kMinWidth);
  for (const TextSeg& seg : segs) {
    // Counted in narrow characters with 2 to spare; a CJK character counts as two. Two of them
    // need 6, so the minimum of 8 stands.
    int32_t estimate = 2;
    for (wchar_t c : seg.text) estimate += UnitWidth(c);
    int32_t& width = widths[columnOf(&seg)];
    width = std::min(std::max(width, estimate), kMaxWidth);
  }

  std::string x = std::string(kXmlHead) + "<worksheet xmlns=\"" + kMainNs + "\">";
  // The format does not allow an empty cols element, so a page without segments gets none.
  if (!anchors.empty()) {
    x += "<cols>";
    for (size_t i = 0; i < anchors.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      x += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + std::to_string(widths[i]) + "\" customWidth=\"1\"/>";
    }
    x += "</cols>";
  }
  x += "<sheetData>";
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::wstring> cells(anchors.size());
    std::vector<bool> used(anchors.size(), false);
    for (const TextSeg* seg : rows[r].segments) {
      size_t column = columnOf(seg);
      if (used[column]) cells[column] += L' ';
      cells[column] += seg->text;
      used[column] = true;
    }
    const std::string rowNumber = std::to_string(r + 1);
    x += "<row r=\"" + rowNumber + "\">";
    for (size_t c = 0; c < cells.size(); ++c) {
      // Each written cell carries its own reference, so a skipped column leaves a gap instead of
      // shifting the rest.
      if (!used[c]) continue;
      const std::string ref = ColumnLetters(static_cast<int32_t>(c + 1)) + rowNumber;
      double value = 0;
      // Parsed after joining: segments "1" and "234" in one cell become the number 1234, while
      // "12" and "34" stay text.
      if (ParseCellNumber(cells[c], value))
        x += "<c r=\"" + ref + "\"><v>" + FormatCellNumber(value) + "</v></c>";
      else
        x += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + EscapeXmlUtf8(cells[c]) + "</t></is></c>";
    }
    x += "</row>";
  }
  x += "</sheetData></worksheet>";
  return x;
}

bool BuildXlsx(const std::vector<OfficePage>& pages, std::string& archive, std::wstring& error) {
  ZipWriter zip;
  std::string sheets, rels, overrides;
  int n = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    // A page without text gets no sheet unless it is the only page. n numbers the sheets and p
    // names them: if page 1 is empty, page 2 becomes sheet1.xml but keeps the name of page 2.
    if (pages[p].segments.empty() && pages.size() != 1) continue;
    ++n;
    const std::string num = std::to_string(n), rid = "rId" + num;
    zip.AddEntry("xl/worksheets/sheet" + num + ".xml", BuildSheetXml(pages[p]));
    sheets += "<sheet name=\"" + EscapeXmlUtf8(L"第 " + std::to_wstring(p + 1) + L" 页") + "\" sheetId=\"" + num +
              "\" r:id=\"" + rid + "\"/>";
    rels += "<Relationship Id=\"" + rid +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + num + ".xml\"/>";
    overrides += "<Override PartName=\"/xl/worksheets/sheet" + num +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  // Reached with no pages at all or with several that are all empty; a workbook needs at least one
  // sheet.
  if (n == 0) {
    error = L"这几页上没有认得出的字，没有可以放进表格的内容。";
    return false;
  }
  zip.AddEntry("[Content_Types].xml",
               std::string(kXmlHead) +
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/xl/workbook.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>" +
                   overrides + "</Types>");
  zip.AddEntry("_rels/.rels", std::string(kXmlHead) + "<Relationships xmlns=\"" + kRelsNs +
                                  "\"><Relationship Id=\"rId1\" "
                                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                                  "Target=\"xl/workbook.xml\"/></Relationships>");
  zip.AddEntry("xl/workbook.xml", std::string(kXmlHead) + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                                      "\"><sheets>" + sheets + "</sheets></workbook>");
  zip.AddEntry("xl/_rels/workbook.xml.rels",
               std::string(kXmlHead) + "<Relationships xmlns=\"" + kRelsNs + "\">" + rels + "</Relationships>");
  archive = zip.Finish();
  return true;
}

bool WriteXlsx(const Job& job, const std::vector<OfficePage>& pages, std::wstring& error) {
  std::string archive;
  if (!BuildXlsx(pages, archive, error)) return false;
  if (!WriteOfficeFile(job.output, archive)) {
    error = L"文件写不进去。可能这个文件正被别的软件（比如 Excel）打开着，或者这个文件夹不让写入。";
    return false;
  }
  return true;
}
