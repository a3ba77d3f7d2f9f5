/*
 * Writes PDFs in which a few short objects call one another so that the drawing multiplies, next
 * to ordinary drawings that merely look heavy or contain the same words. The makers collect object
 * texts in a vector whose order gives the object numbers, and PdfOfObjects turns it into a file.
 * References are worked out from those positions, often before the object they name is added, so
 * inserting or moving an entry means changing the numbers too. The last three functions instead
 * take a finished PDF and return a changed copy, two through qpdf and one by cutting the text
 * apart.
 */
#include "support/ExpandingPdfs.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <vector>

#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"

namespace {

// Without `resources` the form gets no /Resources entry at all, which is not the same as an empty
// dictionary.
std::string Form(const std::string& data, const std::string& resources = "") {
  return StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]" +
                    (resources.empty() ? std::string() : " /Resources " + resources),
                data);
}

std::string Ref(size_t number) { return std::to_string(number) + " 0 R"; }

// The blue square is drawn by the page itself, the red one by a form that the page reaches through
// its calls. They do not overlap (72 to 272 against 300 to 400), so each can be looked for on its
// own.
const char kBlueSquare[] = "0 0 1 rg 72 72 200 200 re f\n";
const char kRedSquare[] = "1 0 0 rg 300 300 100 100 re f\n";

}  // namespace

// `depth` and `fanOut` count for FormChain and Type3Chain; the other kinds ignore them. Those two
// need a depth of at least 1, or the page would name an object 7 that is not written. The second
// page has empty resources and draws a green square, so it takes no part in the expansion.
std::string MakeExpandingPdf(Expanding kind, int depth, int fanOut) {
  // 1 catalog, 2 page tree, 3 and 4 the pages, 5 and 6 their contents, the rest from 7.
  const size_t first = 7;
  std::string content = kBlueSquare, resources;
  std::vector<std::string> rest;
  auto times = [](const std::string& call, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += call;
    return s;
  };
  switch (kind) {
    // Page and form get the same resources, so /X inside object 7 is object 7 again. Two calls in
    // each run double the work with each level: 2, 4, 8 and so on without an end.
    case Expanding::SelfForm:
      content += "/X Do\n";
      resources = "<< /XObject << /X " + Ref(first) + " >> >>";
      rest.push_back(Form(kRedSquare + times("/X Do\n", 2), resources));
      break;
    // Object 7 calls object 8 twice and object 8 calls object 7 twice, so one round multiplies the
    // calls by 4, though neither form names itself.
    case Expanding::MutualForms:
      content += "/X Do\n";
      resources = "<< /XObject << /X " + Ref(first) + " >> >>";
      rest.push_back(Form(times("/Y Do\n", 2), "<< /XObject << /Y " + Ref(first + 1) + " >> >>"));
      rest.push_back(Form(kRedSquare + times("/X Do\n", 2), resources));
      break;
    // The page calls the first form once and each form but the last calls the next `fanOut` times,
    // so the red square is drawn fanOut^(depth - 1) times: depth 4 and fan-out 10 give 1000 from
    // four forms.
    case Expanding::FormChain:
      content += "/N Do\n";
      resources = "<< /XObject << /N " + Ref(first) + " >> >>";
      for (int i = 0; i < depth; ++i)
        rest.push_back(i + 1 == depth ? Form(kRedSquare)
                                      : Form(times("/N Do\n", fanOut),
                                             "<< /XObject << /N " + Ref(first + static_cast<size_t>(i) + 1) + " >> >>"));
      break;
    // The pattern's cell is filled with the pattern itself, as its resources are the page's and /P
    // is object 7 in both.
    case Expanding::SelfPattern:
      content += "/Pattern cs /P scn 300 300 200 200 re f\n";
      resources = "<< /Pattern << /P " + Ref(first) + " >> >>";
      rest.push_back(StreamObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                            "/XStep 20 /YStep 20 /Resources " + resources,
                            "/Pattern cs /P scn 0 0 20 20 re f"));
      break;
    case Expanding::Type3Chain:
      content += "BT /F 12 Tf 300 300 Td (a) Tj ET\n";
      resources = "<< /Font << /F " + Ref(first) + " >> >>";
      // The fonts from `first`, their glyph procedures after them.
      for (int i = 0; i < depth; ++i) {
        // The last font names itself, so that its reference has an object to point to; its glyph
        // is a plain rectangle and shows no text, so the chain ends there.
        const size_t next = first + static_cast<size_t>(i + 1 < depth ? i + 1 : i);
        // The glyph procedure of font i is `depth` objects further on: with depth 3 the fonts are
        // 7, 8 and 9 and their procedures 10, 11 and 12.
        rest.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /a " + Ref(first + static_cast<size_t>(depth + i)) +
                       " >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                       "/Widths [1000] /Resources << /Font << /F " + Ref(next) + " >> >> >>");
      }
      // This loop must come after the whole font loop, or the /CharProcs references would point at
      // fonts. Each glyph but the last shows `fanOut` letters in the next font, so the last one is
      // drawn fanOut^(depth - 1) times.
      for (int i = 0; i < depth; ++i)
        rest.push_back(StreamObject("", i + 1 == depth ? std::string("1000 0 d0 0 0 1000 1000 re f")
                                                 : "1000 0 d0 BT /F 1 Tf 0 0 Td (" +
                                                       std::string(static_cast<size_t>(fanOut), 'a') + ") Tj ET"));
      break;
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 6 0 R >>",
      StreamObject("", content),
      StreamObject("", "0 1 0 rg 72 72 200 200 re f\n")};
  objects.insert(objects.end(), rest.begin(), rest.end());
  return PdfOfObjects(objects);
}

// Each form but the last calls the next twice, so the red square is drawn 2^(depth - 1) times,
// 524,288 at depth 20. `writing` changes just the way the calls, names or subtype are written.
// Object 5 is there for every kind, though SubtypeByReference alone refers to it, so that the
// forms start at 6 in all of them.
std::string MakeChainPdf(ChainWriting writing, int depth) {
  // 1 catalog, 2 page tree, 3 the page, 4 its content, 5 the name /Form, the forms from 6.
  const size_t first = 6;
  auto draws = [&](const std::string& name) {
    switch (writing) {
      case ChainWriting::NestedArray:
        // The calls sit in an outer array that is still open after the inner one has closed, so a
        // reader must count the nesting to know where it stands.
        return "[[] " + name + " Do " + name + " Do]\n";
      case ChainWriting::InlinePicture:
        // 10 x 1 samples of 8 bits are 10 bytes of data, exactly "0 EI (((((", and the second EI
        // is the real end. A reader that stops at the first EI meets five open parentheses and
        // takes the calls after them for a string.
        return "BI /W 10 /H 1 /BPC 8 /CS /G ID 0 EI ((((( EI " + name + " Do " + name + " Do\n";
      default:
        return name + " Do " + name + " Do\n";
    }
  };
  // With PageNames each form needs a name of its own, because all of them share the page's one
  // dictionary; otherwise /N can mean another object in each form's resources.
  auto nameOf = [&](int i) {
    return writing == ChainWriting::PageNames ? "/N" + std::to_string(i) : std::string("/N");
  };
  std::vector<std::string> forms;
  std::string pageNames;
  for (int i = 0; i < depth; ++i) {
    const std::string subtype = writing == ChainWriting::SubtypeByReference ? "5 0 R" : "/Form";
    const std::string dict = "/Type /XObject /Subtype " + subtype + " /BBox [0 0 612 792]";
    const size_t next = first + static_cast<size_t>(i) + 1;
    pageNames += nameOf(i) + " " + Ref(first + static_cast<size_t>(i)) + " ";
    if (i + 1 == depth)
      forms.push_back(StreamObject(dict, kRedSquare));
    else if (writing == ChainWriting::PageNames)
      forms.push_back(StreamObject(dict + " /Resources << /ProcSet [/PDF] >>", draws(nameOf(i + 1))));
    else
      forms.push_back(StreamObject(dict + " /Resources << /XObject << /N " + Ref(next) + " >> >>", draws("/N")));
  }
  // With PageNames the forms' own /Resources hold just a /ProcSet, so their calls can be resolved
  // through the page alone: depth 3 lists /N0 6 0 R, /N1 7 0 R and /N2 8 0 R here.
  const std::string resources =
      writing == ChainWriting::PageNames ? "<< /XObject << " + pageNames + ">> >>"
                                         : "<< /XObject << /N " + Ref(first) + " >> >>";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 4 0 R >>",
      StreamObject("", std::string(kBlueSquare) + nameOf(0) + " Do\n"), "/Form"};
  objects.insert(objects.end(), forms.begin(), forms.end());
  return PdfOfObjects(objects);
}

// In every kind the figure is drawn once, by the first page, so its cost is its own size and
// nothing multiplies it. Both pages list it in their resources, whether they draw it or not.
std::string MakeHonestDrawingPdf(HonestDrawing kind) {
  // A figure of plain line work: `mb` MB of content.
  auto figure = [](size_t mb) {
    std::string data;
    // A line is 40 bytes and strokes two diagonals, so 5 MB hold 131,072 lines.
    const std::string line = "72 72 m 540 720 l S 72 720 m 540 72 l S\n";
    while (data.size() < (mb << 20)) data += line;
    return Form(data);
  };
  const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
  std::string text = "BT /F1 12 Tf 72 740 Td 14 TL\n";
  // "Do" stands inside a string here and is text, not the operator.
  for (int n = 1; n <= 24; ++n) text += "(Do you need to read question " + std::to_string(n) + "?) Tj T*\n";
  text += "ET\n";
  std::string comments;
  // A comment runs to the end of its line, so these calls draw nothing; without the newline the
  // comment would swallow the content after it.
  for (int n = 1; n <= 24; ++n) comments += "% /Fig Do\n";
  // 1 catalog, 2 page tree, 3 and 4 the pages, 5 and 6 their contents, 7 the figure.
  const std::string resources = "<< " + font + " /XObject << /Fig 7 0 R >> >>";
  std::string first, second = "0 1 0 rg 72 72 200 200 re f\n";
  size_t mb = 5;
  switch (kind) {
    case HonestDrawing::DoInText:
      first = text + "q 0.5 0 0 0.5 0 0 cm /Fig Do Q\n";
      break;
    case HonestDrawing::DoInComments:
      first = comments + "q 0.5 0 0 0.5 0 0 cm /Fig Do Q\n";
      break;
    // The second page shows text and leaves the figure undrawn, though its resources name it.
    case HonestDrawing::SharedMap:
      first = "/Fig Do\n";
      second = text;
      mb = 20;
      break;
    case HonestDrawing::AfterJpegs:
    case HonestDrawing::AfterLzw: {
      const bool jpeg = kind == HonestDrawing::AfterJpegs;
      // 768 is 16 * 16 pixels of 3 bytes, the whole picture before encoding.
      const std::string data = jpeg ? MakeTestJpeg(16, 16, 3, 3) : LzwEncoded(std::string(768, '\x60'));
      // Rows of 20, 22 points apart: picture 45 is in column 5 of row 2, at x = 72 + 110 = 182 and
      // y = 300 + 44 = 344.
      for (int i = 0; i < 70; ++i)
        first += "q 20 0 0 20 " + std::to_string(72 + 22 * (i % 20)) + " " + std::to_string(300 + 22 * (i / 20)) +
                 " cm BI /W 16 /H 16 /BPC 8 /CS /RGB /F " + (jpeg ? "/DCT" : "/LZW") + " ID " + data + "\nEI Q\n";
      // The content ends in a blank line: PDFium writes a JPEG's end mark over the content's last
      // two bytes when it decodes an inline JPEG.
      first += text + "q 0.2 0 0 0.2 0 0 cm /Fig Do Q 1 0.5 0 rg 400 620 120 120 re f\n\n";
      break;
    }
  }
  return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                       " /Contents 5 0 R >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                       " /Contents 6 0 R >>",
                   StreamObject("", first), StreamObject("", second), figure(mb)});
}

// `content` can call /X (a red square), /Y (a green square) and /Im (a single grey pixel); the
// three names depend on their objects staying fifth, sixth and seventh.
std::string MakeContentPdf(const std::string& content) {
  return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X 5 0 R "
                   "/Y 6 0 R /Im 7 0 R >> >> /Contents 4 0 R >>",
                   StreamObject("", content), Form(kRedSquare), Form("0 1 0 rg 72 72 200 200 re f\n"),
                   StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8",
                          std::string(1, '\x80'))});
}

// Each form draws the one shared logo twice, so 3 pages of 4 forms draw it 24 times. The nesting
// stops at the logo, and the total grows with pages times forms. The empty second entry keeps
// number 2 for the page tree, whose /Kids are known after the loop.
std::string MakeNestedFormsPdf(int pages, int forms) {
  // 1 catalog, 2 page tree, 3 the shared logo; then each page, its content and its forms.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      Form("0.8 0.1 0.1 rg 0 0 20 20 re f 0 g 2 2 16 16 re S\n")};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    // Taken before anything is added, so the pushes below must keep the order page, content,
    // forms. The first page is object 4, its content 5 and its forms start at 6; with 2 forms the
    // next page is 8.
    const size_t page = objects.size() + 1, contents = page + 1, firstForm = page + 2;
    kids += Ref(page) + " ";
    std::string content = "q 0 0 1 rg 72 72 200 200 re f Q\n", xobjects;
    for (int f = 0; f < forms; ++f) {
      const std::string name = "/Fm" + std::to_string(f);
      xobjects += name + " " + Ref(firstForm + static_cast<size_t>(f)) + " ";
      content += "q 1 0 0 1 " + std::to_string(50 + 60 * f) + " 500 cm " + name + " Do Q\n";
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << " + xobjects +
                      ">> >> /Contents " + Ref(contents) + " >>");
    objects.push_back(StreamObject("", content));
    for (int f = 0; f < forms; ++f)
      objects.push_back(Form("q 0.5 g 0 0 50 30 re f Q q 1 0 0 1 5 5 cm /Logo Do Q q 1 0 0 1 25 5 cm /Logo Do Q\n",
                             "<< /XObject << /Logo 3 0 R >> >>"));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return PdfOfObjects(objects);
}

// The PDF must have at least one page, as front() is taken unchecked. `first` keeps its handle on
// the page object after the removal, so the same object can be added again; false puts it at the
// end.
std::string WithFirstPageLast(const std::string& pdf) {
  QPDF q;
  q.processMemoryFile("moved", pdf.data(), pdf.size());
  QPDFPageDocumentHelper pages(q);
  QPDFPageObjectHelper first = pages.getAllPages().front();
  pages.removePage(first);
  pages.addPage(first, false);
  QPDFWriter writer(q);
  writer.setOutputMemory();
  writer.write();
  // getBuffer() may be called once write() is done and hands the buffer to the caller, so the
  // shared_ptr is what frees it.
  std::shared_ptr<Buffer> out(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

// Appends a copy of the first page of `from`, which must have one. `other` and the bytes of `from`
// have to live until write() is done, since the copied page's streams may still be read from them.
std::string WithPageAdded(const std::string& pdf, const std::string& from) {
  QPDF q, other;
  q.processMemoryFile("base", pdf.data(), pdf.size());
  other.processMemoryFile("added", from.data(), from.size());
  QPDFPageDocumentHelper pages(q);
  pages.addPage(QPDFPageDocumentHelper(other).getAllPages().front(), false);
  QPDFWriter writer(q);
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> out(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

// Works on the text, so the file must be laid out plainly: objects numbered from 1 in order,
// generation 0, each header on its own line and "\nendobj\n" first occurring at an object's end,
// not in its data. The search stops at the first number it can't find. `node` may have any length,
// because the file is put together anew.
std::string WithPageTreeNode(const std::string& pdf, const std::string& node) {
  std::vector<std::string> objects;
  for (size_t at = 0;;) {
    const std::string header = std::to_string(objects.size() + 1) + " 0 obj\n";
    const size_t start = pdf.find(header, at);
    if (start == std::string::npos) break;
    const size_t body = start + header.size(), end = pdf.find("\nendobj\n", body);
    objects.push_back(pdf.substr(body, end - body));
    // Going on from the end of this object keeps the next header from being matched in text
    // already taken.
    at = end;
  }
  // Index 1 is object 2, the page tree in the files built here; at() throws if fewer than two
  // objects were found.
  objects.at(1) = node;
  return PdfOfObjects(objects);
}
