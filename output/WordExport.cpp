#include "output/WordExport.h"

#include <algorithm>
#include <cmath>

#include "output/Job.h"
#include "output/XmlText.h"
#include "output/ZipWriter.h"

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kRelsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kImageType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char kOfficeDocumentType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

constexpr double kMarginPt = 54;
constexpr int kMarginTwips = 1080;
constexpr double kEmuPerPt = 12700;
constexpr double kMinTextWidthPt = 72;  // a page narrower than its margins still gets a usable column

float SegmentSize(const TextSeg& seg, float heightPt) { return seg.charHeight * heightPt / 1.15f; }

std::string Num(int64_t value) { return std::to_string(value); }

const char kPageBreak[] = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";

std::string PictureParagraph(int k, int64_t cx, int64_t cy) {
  const std::string id = Num(k), rid = "rId" + Num(k + 100), ext = "cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\"";
  std::string x = "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
  x += "<wp:extent " + ext + "/>";
  x += "<wp:docPr id=\"" + id + "\" name=\"Page " + id + "\"/>";
  x += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  x += "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  x += "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  x += "<pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"page" + id + ".jpg\"/><pic:cNvPicPr/></pic:nvPicPr>";
  x += "<pic:blipFill><a:blip r:embed=\"" + rid + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
  x += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " + ext + "/></a:xfrm>";
  x += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
  x += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  return x;
}

struct Paragraph {
  std::wstring text;
  float size = 0;
  bool centred = false;
  bool row = false;  // the cells of one table row: the next line never continues it
};

void Flush(Paragraph& p, float bodySize, std::string& out) {
  if (p.text.empty()) return;
  out += WordParagraphXml(p.text, p.size, p.size > 1.3f * bodySize, p.centred);
  p.text.clear();
}

void Join(std::wstring& text, const std::wstring& next) {
  const wchar_t first = next.empty() ? 0 : next.front();
  if (text.back() == L'-' && !IsCjkChar(first)) {
    text.pop_back();  // a word broken at the line end: inter- + national
  } else if (!IsCjkChar(text.back()) && !IsCjkChar(first)) {
    text += L' ';
  }
  text += next;
}

}  // namespace

std::string TabsToWordRuns(const std::string& escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    if (c == '\t')
      out += "</w:t><w:tab/><w:t xml:space=\"preserve\">";
    else
      out.push_back(c);
  }
  return out;
}

std::string WordParagraphXml(const std::wstring& text, float sizePt, bool bold, bool centred) {
  long halfPoints = std::lround(static_cast<double>(sizePt) * 2);
  halfPoints = std::clamp(halfPoints, 12L, 144L);
  const std::string h = std::to_string(halfPoints);
  std::string x = "<w:p><w:pPr><w:spacing w:after=\"120\"/>";
  if (centred) x += "<w:jc w:val=\"center\"/>";
  x += "</w:pPr><w:r><w:rPr><w:rFonts w:eastAsia=\"Microsoft YaHei\"/>";
  if (bold) x += "<w:b/>";
  x += "<w:sz w:val=\"" + h + "\"/><w:szCs w:val=\"" + h + "\"/></w:rPr>";
  x += "<w:t xml:space=\"preserve\">" + TabsToWordRuns(EscapeXmlUtf8(text)) + "</w:t></w:r></w:p>";
  return x;
}

float WordBodySize(const std::vector<OfficePage>& pages) {
  std::vector<float> sizes;
  for (const OfficePage& page : pages)
    for (const TextSeg& seg : page.segments) sizes.push_back(SegmentSize(seg, page.heightPt));
  if (sizes.empty()) return 11;
  const size_t middle = sizes.size() / 2;
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(middle), sizes.end());
  return std::clamp(sizes[middle], 6.0f, 30.0f);
}

std::string WordPageParagraphs(const OfficePage& page, float bodySize) {
  std::string out;
  Paragraph p;
  float lastBottom = 0, lastLeft = 0, lastHeight = 0;
  const std::vector<TextSeg>& segs = page.segments;
  for (size_t i = 0; i < segs.size(); ++i) {
    const TextSeg& seg = segs[i];
    const FloatRect& b = seg.box;
    if (seg.continuesRow && !p.text.empty()) {  // a further cell of the same table row
      p.text += L'\t';
      p.text += seg.text;
      p.row = true;
      lastBottom = std::max(lastBottom, b.y1);
      continue;
    }
    // Each table row is a paragraph of its own: the first cell of a row does not continue the
    // paragraph before it, and nothing continues a row.
    const bool startsRow = i + 1 < segs.size() && segs[i + 1].continuesRow;
    const float s = SegmentSize(seg, page.heightPt);
    const bool sameSize = p.size > 0 && std::fabs(s - p.size) < 0.15f * p.size;
    const bool closeBelow = (b.y0 - lastBottom) < 0.9f * lastHeight && b.y0 >= lastBottom - 0.5f * lastHeight;
    const bool aligned = std::fabs(b.x0 - lastLeft) < 0.08f;
    if (!p.text.empty() && !p.row && !startsRow && sameSize && closeBelow && aligned) {
      Join(p.text, seg.text);
    } else {
      Flush(p, bodySize, out);
      p.text = seg.text;
      p.size = s;
      p.centred = std::fabs((b.x0 + b.x1) / 2 - 0.5f) < 0.03f && b.x0 > 0.2f;
      p.row = false;
    }
    lastBottom = b.y1;
    lastLeft = b.x0;
    lastHeight = b.y1 - b.y0;
  }
  Flush(p, bodySize, out);
  return out;
}

void WordPictureExtent(double textWidthPt, int32_t imageWidth, int32_t imageHeight, int64_t& cx, int64_t& cy) {
  double width = textWidthPt * kEmuPerPt;
  double height = static_cast<double>(std::max(imageHeight, 0)) * width / std::max(imageWidth, 1);
  const double limit = textWidthPt * 1.35 * kEmuPerPt;
  if (height > limit) {
    width *= limit / height;
    height = limit;
  }
  cx = static_cast<int64_t>(width);
  cy = static_cast<int64_t>(height);
}

std::string BuildDocx(const std::vector<OfficePage>& pages) {
  ZipWriter zip;
  const float bodySize = WordBodySize(pages);
  const double pageWidth = pages.empty() ? 595 : pages.front().widthPt;
  const double pageHeight = pages.empty() ? 842 : pages.front().heightPt;
  const double textWidth = std::max(pageWidth - 2 * kMarginPt, kMinTextWidthPt);

  std::string body, rels;
  int k = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const OfficePage& page = pages[i];
    if (i > 0) body += kPageBreak;
    if (!page.jpeg.empty()) {
      ++k;
      const std::string file = "media/page" + Num(k) + ".jpg";
      zip.AddEntry("word/" + file, page.jpeg);
      rels += "<Relationship Id=\"rId" + Num(k + 100) + "\" Type=\"" + kImageType + "\" Target=\"" + file + "\"/>";
      int64_t cx = 0, cy = 0;
      WordPictureExtent(textWidth, page.imageWidth, page.imageHeight, cx, cy);
      body += PictureParagraph(k, cx, cy);
    } else if (page.segments.empty()) {
      body += "<w:p/>";
    } else {
      body += WordPageParagraphs(page, bodySize);
    }
  }

  std::string types = std::string(kXmlHead) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  std::string packageRels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kRelsNs + "\"><Relationship Id=\"rId1\" Type=\"" +
                            kOfficeDocumentType + "\" Target=\"word/document.xml\"/></Relationships>";
  std::string documentRels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kRelsNs + "\"" +
                             (rels.empty() ? "/>" : ">" + rels + "</Relationships>");
  std::string document = std::string(kXmlHead) +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>" +
      body + "<w:sectPr><w:pgSz w:w=\"" + Num(static_cast<int64_t>(pageWidth * 20)) + "\" w:h=\"" +
      Num(static_cast<int64_t>(pageHeight * 20)) + "\"/><w:pgMar w:top=\"" + Num(kMarginTwips) + "\" w:right=\"" +
      Num(kMarginTwips) + "\" w:bottom=\"" + Num(kMarginTwips) + "\" w:left=\"" + Num(kMarginTwips) +
      "\"/></w:sectPr></w:body></w:document>";

  zip.AddEntry("[Content_Types].xml", types);
  zip.AddEntry("_rels/.rels", packageRels);
  zip.AddEntry("word/_rels/document.xml.rels", documentRels);
  zip.AddEntry("word/document.xml", document);
  return zip.Finish();
}

bool WriteDocx(const Job& job, const std::vector<OfficePage>& pages, std::wstring& error) {
  if (!WriteOfficeFile(job.output, BuildDocx(pages))) {
    error = L"文件写不进去。可能这个文件正被别的软件（比如 Word）打开着，或者这个文件夹不让写入。";
    return false;
  }
  return true;
}
