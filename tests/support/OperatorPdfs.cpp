/*
 * Builds one-page PDFs whose content repeats a cheap operator or nests marked content to a chosen
 * depth. CheapOperatorContent repeats the text from CheapOperatorText between the operators that
 * open and close it, while NestedMarksContent writes its levels itself. Both contents end up in
 * OperatorPagePdf, which adds the page and the resources /a, /s and /F that they name, so a new
 * name in the content needs an entry there too.
 */
#include "support/OperatorPdfs.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "support/TestPdfs.h"

namespace {

std::string Deflate(const std::string& data) {
  // compressBound gives the largest size the output can take. compress2 reads `size` as the room
  // available and sets it to the bytes written, to which the string is then cut.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

}  // namespace

std::string CheapOperatorText(CheapOperator kind) {
  switch (kind) {
    case CheapOperator::PictureDraw: return "/a Do\n";
    case CheapOperator::Shading: return "/s sh\n";
    case CheapOperator::NextLineText: return "(a)'\n";
    case CheapOperator::ShownText: return "(a)Tj\n";
    case CheapOperator::Rectangles: return "0 0 1 1 re\n";
    case CheapOperator::FilledRectangles: return "0 0 1 1 re f\n";
    case CheapOperator::LineSegments: return "1 1 l\n";
    case CheapOperator::Clips: return "0 0 1 1 re W n\n";
    case CheapOperator::Saves: return "q\n";
    // The picture's data is one byte, as 1 x 1 grey at 8 bits needs. The space after \x80 also
    // ends the escape, which would otherwise take in the E of EI as a hex digit.
    case CheapOperator::InlinePictures: return "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI\n";
    case CheapOperator::MarkedContent: return "/P BMC\n";
    // No line break here or in the next case: this text is repeated inside one string or one
    // array, and a break in the string would count as a character.
    case CheapOperator::LongText: return "a";
    case CheapOperator::KernedText: return "(a)1";
  }
  return "";
}

std::string CheapOperatorContent(CheapOperator kind, size_t count) {
  // The grey set after the blue square keeps what the operators fill apart from it.
  std::string before = "0 0 1 rg 72 72 200 200 re f\n0.5 g\n", after;
  switch (kind) {
    case CheapOperator::NextLineText:
    case CheapOperator::ShownText: before += "BT /F 1 Tf 100 600 Td\n"; after = "ET\n"; break;
    case CheapOperator::Rectangles: after = "f\n"; break;
    case CheapOperator::LineSegments: before += "0 0 m\n"; after = "S\n"; break;
    // Saves and marked content are left open to the end of the page. After the clips this
    // rectangle lies outside the clipped unit square, so it paints nothing.
    case CheapOperator::Saves:
    case CheapOperator::MarkedContent:
    case CheapOperator::Clips: after = "300 300 10 10 re f\n"; break;
    case CheapOperator::LongText: before += "BT /F 1 Tf 100 600 Td ("; after = ") Tj ET\n"; break;
    // A count of 3 gives "[(a)1(a)1(a)1] TJ".
    case CheapOperator::KernedText: before += "BT /F 1 Tf 100 600 Td ["; after = "] TJ ET\n"; break;
    default: break;
  }
  const std::string one = CheapOperatorText(kind);
  std::string content;
  content.reserve(before.size() + one.size() * count + after.size());
  content += before;
  for (size_t i = 0; i < count; ++i) content += one;
  content += after;
  return content;
}

namespace {

std::string OperatorPagePdf(std::string content, bool deflated) {
  const std::string stream = deflated ? StreamObject("/Filter /FlateDecode", Deflate(content)) : StreamObject("", content);
  // The stream object has its own copy by now, so the content is released before the whole file is
  // put together.
  content.clear();
  content.shrink_to_fit();
  // The references count on this order: the content is the fourth object, the picture the fifth,
  // the shading the sixth and the font the seventh.
  return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /a 5 0 R >> "
                   "/Shading << /s 6 0 R >> /Font << /F 7 0 R >> >> /Contents 4 0 R >>",
                   stream,
                   StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8",
                          std::string(1, '\x80')),
                   "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << /FunctionType 2 "
                   "/Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 1 >> >>",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

}  // namespace

std::string MakeCheapOperatorPdf(CheapOperator kind, size_t count, bool deflated) {
  return OperatorPagePdf(CheapOperatorContent(kind, count), deflated);
}

std::string NestedMarksContent(size_t depth, size_t runs, bool properties) {
  auto begin = [properties](size_t id) {
    return properties ? "/P <</MCID " + std::to_string(id) + ">> BDC\n" : std::string("/P BMC\n");
  };
  std::string content = "0 0 1 rg 72 72 200 200 re f\n0.5 g\n";
  for (size_t i = 0; i < depth; ++i) content += begin(i);
  // The ids go on after the outer levels: with depth 2 and 3 runs, the levels take 0 and 1, the
  // runs 2 to 4. The height runs from 100 to 699 and starts again, which keeps each line on the
  // page.
  for (size_t i = 0; i < runs; ++i)
    content += begin(depth + i) + "BT /F 1 Tf 100 " + std::to_string(100 + i % 600) + " Td (a) Tj ET EMC\n";
  // Each run closed its own level, so only the outer ones remain to be ended.
  for (size_t i = 0; i < depth; ++i) content += "EMC\n";
  return content;
}

std::string MakeNestedMarksPdf(size_t depth, size_t runs, bool properties) {
  return OperatorPagePdf(NestedMarksContent(depth, runs, properties), true);
}
