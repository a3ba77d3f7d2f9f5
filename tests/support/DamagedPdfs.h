// PDFs written byte by byte with the faults that qpdf reads otherwise than PDFium: numbers too
// large for 64 bits, object streams qpdf stops reading, references with a wrong generation.
#pragma once

#include <string>
#include <vector>

// One object of a hand-written PDF: its number and its text ("<< ... >>", "[ ... ]"), or for a
// stream the entries of its dictionary (without "<<", ">>" and /Length) and its data.
struct RawPdfObject {
  int number = 0;
  std::string text;
  bool isStream = false;
  std::string data;
  bool packed = false;  // kept in the file's one object stream (a stream never is)
};

// The objects written as they stand with a cross-reference table, or, when any is packed, with an
// uncompressed object stream and a cross-reference stream. Object `root` is the catalog.
std::string WriteRawPdf(const std::vector<RawPdfObject>& objects, int root);

enum class UnreadablePage {
  HugeNumber,  // page 2's dictionary holds an integer too large for 64 bits
  BrokenObjectStream,  // the pages sit in an object stream after an object holding such a number
};

// Three pages showing "Page 1", "Page 2" and "Page 3", all shown by PDFium, of which qpdf reads
// page 2 (and, with BrokenObjectStream, page 3) as null.
std::string MakeUnreadablePagePdf(UnreadablePage kind);

// Two pages showing "Page 1" and "Page 2"; page 2's one annotation, a red square, sits in an
// object stream after an object holding an integer too large for 64 bits: PDFium shows it, qpdf
// reads null.
std::string MakeUnreadableAnnotationPdf();

// A PDF text string of the text: UTF-16BE with its byte order mark, in hexadecimal ("<FEFF...>").
std::string PdfHexTextString(const std::wstring& text);

// Two pages showing "Page 1" and "Page 2"; the annotations (dictionaries' text) are objects 11,
// 12, ... of generation 0, which page 2's /Annots names with generation 1 ("11 1 R"): PDFium
// finds them by their numbers, qpdf reads null.
std::string MakeMisnumberedAnnotationsPdf(const std::vector<std::string>& annotations);

// The PDF with the annotations (dictionaries' text, parsed by qpdf) added as indirect objects at
// the end of page `pageIndex`'s /Annots.
std::string AddAnnotationObjects(const std::string& pdf, int pageIndex, const std::vector<std::string>& annotations);
