// Small PDFs made in memory with qpdf for the tests, so no test depends on a stored sample.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QPDF;
class QPDFWriter;

// A run of Helvetica text placed on a page: its baseline starts at (x, y) in PDF user space
// (origin bottom-left), in points.
struct TestText {
  double x = 0, y = 0;
  double size = 12;
  std::string text;
};

struct TestPage {
  double width = 612;   // points
  double height = 792;  // points
  std::string text;     // drawn in Helvetica near the top left; empty for a plain page
  int rotate = 0;       // /Rotate in degrees
  int textLines = 0;    // lines of running text below the heading, in 11 pt
  std::string fill;     // "r g b" (0..1): the whole page in that colour; empty: a light grey frame
  std::vector<TestText> texts;  // further runs, drawn in this order after the rest
};

struct TestPdfOptions {
  std::vector<TestPage> pages;
  std::string userPassword;   // non-empty: AES-256 (R6) encryption
  std::string ownerPassword;  // defaults to the user password
  std::vector<std::pair<std::string, int>> outline;  // title, page index (one level)
  std::string title;          // document information /Title
  std::string author;         // document information /Author
  bool objectStreams = false;  // objects packed in object streams
};

// The objects, numbered from 1 with the catalog first, as a PDF with its cross-reference table:
// for files written by hand, token by token.
std::string PdfOfObjects(const std::vector<std::string>& objects);

// A stream object's text: the dictionary's entries (without "<<", ">>" and /Length) and the data.
std::string StreamObject(const std::string& dictionary, const std::string& data);

// Returns the bytes of a PDF built as described.
std::string MakeTestPdf(const TestPdfOptions& options);

// A plain PDF of `count` Letter pages, each showing "Page N".
std::string MakeSimplePdf(int count);

// A book-like PDF of `count` Letter pages, each with the heading "<tag> page N" and 40 lines of
// text (the benchmarks' large documents).
std::string MakeBookPdf(int count, const std::string& tag);

// A PDF of `count` pages, each drawing its own image of `bytesPerPage` bytes of noise (about
// that much each in a saved file, as noise does not compress): many streams of medium size.
std::string MakeBulkyPdf(int count, size_t bytesPerPage);

// Writes bytes to a file; returns false on failure.
bool WriteTestFile(const std::wstring& path, const std::string& bytes);
bool ReadTestFile(const std::wstring& path, std::string& bytes);

// A fresh empty folder under the Windows temporary folder, unique to this process and call.
std::wstring MakeTestFolder(const std::wstring& tag);

// The bytes the writer (set up by the caller) writes to memory, with a fixed ID so that a fixture
// is the same on every run.
std::string WritePdfBytes(QPDFWriter& writer);
// The PDF written with qpdf's default settings and a fixed ID.
std::string WritePdfBytes(QPDF& pdf);

// Object streams and cross-reference streams written by hand. An object stream's data: the
// header of object numbers and offsets, a line break, then the objects, each on a line of its own;
// `first` is where the objects begin (its /First).
std::string PackedObjectData(const std::vector<std::pair<int, std::string>>& objects, size_t& first);
// One row of a cross-reference stream written with /W [1 4 2]: the type, the offset (or the
// object stream), the generation (or the index in that stream).
std::string CrossReferenceRow(int type, uint32_t field2, uint16_t field3);
