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
// uncompressed object stream and a cross-reference stream. Object `root` is the catalog. With
// `damagedObjectStream` the object stream's data is damaged Flate data that no reader can inflate.
std::string WriteRawPdf(const std::vector<RawPdfObject>& objects, int root, bool damagedObjectStream = false);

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

// Two pages showing "Page 1" and "Page 2"; page 2's one annotation, a red square, sits in an
// object stream whose Flate data is damaged: neither PDFium nor qpdf nor poppler reads it.
std::string MakeUnseenAnnotationPdf();

// References whose generation is wrong ("N 1 R" for object N 0): PDFium finds the object by its
// number, qpdf reads null.
enum class WrongGeneration {
  Contents,           // page 1's /Contents
  ContentsPiece,      // the second stream of page 1's /Contents array, a blue square
  Image,              // page 1's image XObject, a green square
  Form,               // page 1's form XObject: the text "Form text" and a red square
  Annots,             // page 1's /Annots array: one red square annotation
  LinkDestination,    // page 1's link to page 2
  MediaBox,           // page 1's /MediaBox, [0 0 300 400]
  Kids,               // the page tree's entry of page 2
  ParentOutsideTree,  // page 1's /Parent is a page-tree node outside the tree that gives it its
                      // font, a 300 x 400 /MediaBox and /Rotate 90 (the tree gives 500 x 500 and
                      // /Rotate 180)
};

// Two pages showing "Page 1" and "Page 2" (300 x 300 points) with that one fault.
std::string MakeWrongGenerationPdf(WrongGeneration kind);

// Two pages showing "Page 1" and "Page 2" whose document-level parts are reached through references
// of a wrong generation at every level, so qpdf reads none of them and PDFium reads them all:
//   named destinations: "first" (page 1) and "second" (page 2) in the /Names /Dests tree, "old"
//     (page 2) in the catalog's /Dests dictionary; page 1 links to "second";
//   the outline: "One" to page 1 by its /Dest, "Two" to "old" by a go-to action;
//   the interactive form: text field "name" = "Ann" on page 1 and check box "agree" (on state
//     /Yes, off) on page 2, both listed in /Fields.
std::string MakeWrongGenerationCatalogPdf();

// Three pages showing "Page 1" to "Page 3" (objects 4, 5 and 6); page 1's one annotation (object
// 13) is a link whose entries are `link` (as "/Dest [ 6 1 R /XYZ 0 300 0 ]", which names page 3
// with a wrong generation), followed by `extra` objects (one numbered as an object above, such as
// the catalog 1 or the page tree 2, takes its place).
std::string MakeWrongGenerationLinkPdf(const std::string& link, const std::vector<RawPdfObject>& extra = {},
                                       bool packed = false);

// Two pages showing "Page 1" and "Page 2"; page 1's /Rotate is `rotate` as written.
std::string MakeRotatedPagePdf(const std::string& rotate);

enum class UnreadablePart {
  ContentStream,  // page 1's content stream holds a number too large for 64 bits in its dictionary
  Resources,      // page 1's /Resources sit in an object stream after such a number
};

// Two pages showing "Page 1" and "Page 2"; what PDFium reads of page 1 and qpdf reads as null.
std::string MakeUnreadablePartPdf(UnreadablePart kind);

// A PDF text string of the text: UTF-16BE with its byte order mark, in hexadecimal ("<FEFF...>").
std::string PdfHexTextString(const std::wstring& text);

// Two pages showing "Page 1" and "Page 2"; the annotations (dictionaries' text) are objects 11,
// 12, ... of generation 0, which page 2's /Annots names with generation 1 ("11 1 R"): PDFium
// finds them by their numbers, qpdf reads null.
std::string MakeMisnumberedAnnotationsPdf(const std::vector<std::string>& annotations);

// The PDF with the annotations (dictionaries' text, parsed by qpdf) added as indirect objects at
// the end of page `pageIndex`'s /Annots.
std::string AddAnnotationObjects(const std::string& pdf, int pageIndex, const std::vector<std::string>& annotations);
