// Content streams read as PDFium's content parser reads them, operator by operator, for the
// guards and the resource clean-up that must agree with what PDFium draws:
// - white space is NUL, tab, line feed, form feed, carriage return, space, 0x80 and 0xFF; a comment
//   runs from % to the end of its line;
// - an array at the level of operators does not nest: an inner "[" is skipped and the first "]"
//   ends the array, so what follows it runs as operators; a keyword inside an array is dropped;
// - strings nest their parentheses and take escapes; a dictionary that does not read is dropped
//   with the words it read;
// - an operator's operands are the last 16 read since the operator before it, and an operator
//   takes the text of an operand as PDFium does: a name (its #xx escapes decoded), the bytes of a
//   string, "true" or "false"; nothing for the rest;
// - an inline picture's data ("BI ... ID") is taken by exactly the bytes the picture needs (width,
//   height, bits and components, rounded up per row) when it has no filter, else by what the filter's
//   decoder consumes (LZW and JPEG decoded as PDFium decodes them, DecoderEnds); then everything up
//   to the keyword EI is skipped, read as tokens. (PDFium also writes a JPEG end mark over the
//   content's last two bytes when it decodes a JPEG picture; the reader reads them as they are, so
//   it may count one operator more.)
// Where the reader cannot know where a picture's data ends (a fax, a filter with parameters it
// does not follow, a JPEG too large to decode here), it says so and stops: from there the bytes may
// be read otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The class of a byte in PDF syntax, as PDFium's parser takes it.
enum class PdfByte : unsigned char { kRegular, kWhite, kDelimiter };

struct PdfByteTable {
  PdfByte of[256];
};
constexpr PdfByteTable MakePdfByteTable() {
  PdfByteTable t{};
  for (PdfByte& b : t.of) b = PdfByte::kRegular;
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20, 0x80, 0xFF}) t.of[c] = PdfByte::kWhite;
  for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) t.of[c] = PdfByte::kDelimiter;
  return t;
}
inline constexpr PdfByteTable kPdfBytes = MakePdfByteTable();

inline bool IsPdfWhite(unsigned char c) { return kPdfBytes.of[c] == PdfByte::kWhite; }
inline bool IsPdfDelimiter(unsigned char c) { return kPdfBytes.of[c] == PdfByte::kDelimiter; }
inline bool IsPdfRegular(unsigned char c) { return kPdfBytes.of[c] == PdfByte::kRegular; }

// One operand of an operator.
struct ContentOperand {
  enum Kind : unsigned char { kNumber, kName, kString, kArray, kDictionary, kOther } kind = kOther;
  std::string text;          // what PDFium takes as its text (see above); empty for the rest
  uint64_t stringBytes = 0;  // the bytes of a string, or of the strings an array holds
  uint64_t arrayItems = 0;   // the items an array holds (strings and numbers of a TJ)
  bool oddEscape = false;    // a name with a # that two hex digits do not follow (readers differ on it)
};

// An operator and the operands it takes.
struct ContentOperation {
  std::string_view op;
  const ContentOperand* ring = nullptr;  // the operands kept, in a ring of 16
  size_t start = 0, count = 0;
  // More operands came before it than are kept: which of them PDFium takes is not sure (its ring
  // of operands has changed between versions).
  bool ambiguous = false;
  // The operand `fromLast` places before the operator (0 the last); null past those kept.
  const ContentOperand* Operand(size_t fromLast) const;
  // Its text, as PDFium's GetString gives it: empty when there is no such operand.
  std::string Text(size_t fromLast) const;
};

// The components of a color space an inline picture names among the resources: 0 when there is no
// such resource, -1 when not known.
using ColorComponents = std::function<int(const std::string& name)>;

struct ContentReading {
  bool certain = true;       // false when the reading stopped at an inline picture's data
  size_t uncertainFrom = 0;  // ... at this byte: from there on the bytes may be read otherwise
};

struct JpegEndBudget;  // what finding where JPEG pictures end may cost (DecoderEnds)

// Reads the content and calls `visit` with each operator, in order. An inline picture is given as
// the operator "BI", with the name of its color space as its one operand when it names one.
// `jpegBudget` is shared by readings of parts of one content (MakeJpegEndBudget); null, the
// reading has one of its own.
ContentReading ReadContent(std::string_view content, const std::function<void(const ContentOperation&)>& visit,
                           const ColorComponents& components = {}, JpegEndBudget* jpegBudget = nullptr);

// The marked-content levels ("BMC", "BDC") the bytes may begin: every place the three letters
// stand, whatever stands around them, so never fewer than the reader finds. Content looked at in
// pieces carries its last two bytes to the next piece in `carry` (start it at 0).
uint64_t CountMarkBegins(const unsigned char* data, size_t size, uint16_t& carry);
uint64_t CountMarkBegins(std::string_view content);

// The bytes an inline picture without a filter takes, as PDFium counts them: rows of width x bits x
// components rounded up to bytes, times the height; -1 when that does not fit in 32 bits (PDFium
// then reads no data at all).
int64_t InlinePictureBytes(uint32_t width, uint32_t height, uint32_t bitsPerComponent, uint32_t components);
