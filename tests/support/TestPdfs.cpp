/*
 * Makes PDF fixtures as byte strings and provides the file helpers that tests use with them.
 * MakeTestPdf turns an options record into pages, outline, document information and encryption
 * through qpdf; MakeSimplePdf and MakeBookPdf only fill in those options, while MakeBulkyPdf
 * builds its image pages directly. PdfOfObjects, StreamObject, PackedObjectData and
 * CrossReferenceRow work below qpdf, assembling raw syntax so that a test decides the exact bytes.
 * The results stay in memory until WriteTestFile saves them, for instance into a folder from
 * MakeTestFolder.
 */
#include "support/TestPdfs.h"

#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <memory>
#include <cstdio>
#include <fstream>

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Parentheses delimit a PDF literal string and the backslash escapes, so "a(b)" becomes
    // "a\(b\)".
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Object numbers follow the vector, starting at 1. The first element must be the catalog, because
// the trailer names 1 0 R as /Root. The object texts are copied unchecked.
std::string PdfOfObjects(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at its number; the first is
    // 9, the length of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 is the head of the free list, so the table has one row more than there are objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t at : offsets) {
    // A cross-reference row must be exactly 20 bytes, so the space before the line feed is needed.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string StreamObject(const std::string& dictionary, const std::string& data) {
  // /Length counts the data alone, not the line feed before endstream. The dictionary argument
  // must not bring a /Length of its own.
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string MakeTestPdf(const TestPdfOptions& options) {
  QPDF pdf;
  pdf.emptyPDF();
  // One indirect font object is shared by all pages.
  QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper pages(pdf);
  std::vector<QPDFObjectHandle> pageObjects;
  for (const TestPage& page : options.pages) {
    // A fill is the colour operands for rg and covers the whole page. Without one, a pale box is
    // drawn 20 pt inside the edges, 572 by 752 on a 612 by 792 page.
    std::string content = page.fill.empty()
                              ? "q 0.9 0.9 0.95 rg 20 20 " + std::to_string(page.width - 40) + " " +
                                    std::to_string(page.height - 40) + " re f Q\n"
                              : "q " + page.fill + " rg 0 0 " + std::to_string(page.width) + " " +
                                    std::to_string(page.height) + " re f Q\n";
    if (!page.text.empty()) {
      content += "BT /F1 24 Tf 0 0 0 rg 72 " + std::to_string(page.height - 96) + " Td (" +
                 Escape(page.text) + ") Tj ET\n";
    }
    if (page.textLines > 0) {
      // The ' operator moves down by the leading of 14 before it shows its string, so on a page
      // 792 high the first line sits at 646, not 660.
      content += "BT /F1 11 Tf 0 0 0 rg 72 " + std::to_string(page.height - 132) + " Td 14 TL\n";
      for (int line = 0; line < page.textLines; ++line)
        content += "(Line " + std::to_string(line + 1) + ": the quick brown fox jumps over the lazy dog) '\n";
      content += "ET\n";
    }
    // These runs are placed in PDF coordinates from the bottom-left, unlike the text above, which
    // is measured from the top of the page.
    for (const TestText& run : page.texts) {
      content += "BT /F1 " + std::to_string(run.size) + " Tf 0 0 0 rg " + std::to_string(run.x) + " " +
                 std::to_string(run.y) + " Td (" + Escape(run.text) + ") Tj ET\n";
    }
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    dict.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                     0, 0, page.width, page.height)));
    dict.replaceKey("/Contents", stream);
    dict.replaceKey("/Resources", resources);
    if (page.rotate) dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(page.rotate));
    QPDFObjectHandle pageObject = pdf.makeIndirectObject(dict);
    pages.addPage(QPDFPageObjectHelper(pageObject), false);
    // Kept in page order so that outline entries can point at pages by index.
    pageObjects.push_back(pageObject);
  }
  QPDFObjectHandle root = pdf.getRoot();
  // The guard is also needed for front() and back() below, which require at least one item.
  if (!options.outline.empty()) {
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    std::vector<QPDFObjectHandle> items;
    for (const auto& [title, index] : options.outline) {
      QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
      item.replaceKey("/Parent", outlines);
      QPDFObjectHandle dest = QPDFObjectHandle::newArray();
      // The index counts from 0, and at() throws when there is no such page.
      dest.appendItem(pageObjects.at(static_cast<size_t>(index)));
      dest.appendItem(QPDFObjectHandle::newName("/Fit"));
      item.replaceKey("/Dest", dest);
      items.push_back(item);
    }
    // Siblings form a doubly linked list. A second pass is used because /Next needs the following
    // item to exist; the ends have no /Prev or /Next.
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) items[i].replaceKey("/Prev", items[i - 1]);
      if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
    }
    outlines.replaceKey("/First", items.front());
    outlines.replaceKey("/Last", items.back());
    // A positive count means the entries are shown open. The list is flat, so it equals the number
    // of items.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
    root.replaceKey("/Outlines", outlines);
  }
  if (!options.title.empty() || !options.author.empty()) {
    QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    if (!options.title.empty()) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(options.title));
    if (!options.author.empty()) info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(options.author));
    pdf.getTrailer().replaceKey("/Info", info);
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  if (options.objectStreams) writer.setObjectStreamMode(qpdf_o_generate);
  if (!options.userPassword.empty()) {
    // Without an owner password the user password serves as both.
    std::string owner = options.ownerPassword.empty() ? options.userPassword : options.ownerPassword;
    // Revision 6 is AES-256 encryption. The flags grant every permission, so only opening the file
    // needs a password.
    writer.setR6EncryptionParameters(options.userPassword.c_str(), owner.c_str(), true, true, true,
                                     true, true, true, qpdf_r3p_full, true);
  }
  writer.write();
  Buffer* buffer = writer.getBuffer();
  std::string bytes(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  delete buffer;
  return bytes;
}

std::string MakeSimplePdf(int count) {
  TestPdfOptions options;
  // The braces set width, height and text by position, so they depend on the order of TestPage's
  // first members.
  for (int i = 0; i < count; ++i) options.pages.push_back({612, 792, "Page " + std::to_string(i + 1)});
  return MakeTestPdf(options);
}

std::string MakeBookPdf(int count, const std::string& tag) {
  TestPdfOptions options;
  for (int i = 0; i < count; ++i) {
    TestPage page;
    page.text = tag + " page " + std::to_string(i + 1);
    // On a page 792 high, 40 lines run from y = 646 down to 646 - 39 * 14 = 100, so they fit.
    page.textLines = 40;
    options.pages.push_back(page);
  }
  return MakeTestPdf(options);
}

std::string MakeBulkyPdf(int count, size_t bytesPerPage) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper pages(pdf);
  // Finds the largest square RGB image within the budget: 30000 bytes give a side of 100. Budgets
  // under 12 bytes still give one pixel.
  size_t side = 1;
  while ((side + 1) * (side + 1) * 3 <= bytesPerPage) ++side;
  // The fixed seed makes the noise repeatable, and carrying it across pages makes their images
  // differ. Noise hardly compresses, so the file stays about as large as asked.
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    std::string noise(side * side * 3, '\0');
    for (char& c : noise) {
      seed = seed * 1664525u + 1013904223u;
      // The high byte is used because the low bits of such a generator repeat after short periods.
      c = static_cast<char>(seed >> 24);
    }
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, noise);
    image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) +
                                              " /Height " + std::to_string(side) +
                                              " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /XObject << >> >> >>");
    // getKey returns handles to the nested dictionaries themselves, so this changes the page.
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    // An image fills the unit square; the matrix scales it to 500 pt and centres it, as (612 -
    // 500) / 2 = 56 and (792 - 500) / 2 = 146.
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string("q 500 0 0 500 56 146 cm /Im0 Do Q")));
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  return WritePdfBytes(pdf);
}

// For callers that set options on the writer first; those must be in place before this call,
// because it writes the document. The unique_ptr frees the buffer that getBuffer hands over.
std::string WritePdfBytes(QPDFWriter& writer) {
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string WritePdfBytes(QPDF& pdf) {
  QPDFWriter writer(pdf);
  return WritePdfBytes(writer);
}

bool WriteTestFile(const std::wstring& path, const std::string& bytes) {
  // An existing file is replaced, and nobody else can open it while it is being written.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok;
}

bool ReadTestFile(const std::wstring& path, std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file succeeds without a read. When the open fails, bytes keeps its old content; after
  // a failed read it has already been resized.
  bool ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                              read == bytes.size());
  CloseHandle(file);
  return ok;
}

std::wstring MakeTestFolder(const std::wstring& tag) {
  // Atomic, so threads calling at the same time get different numbers.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Wine reuses process ids across runs, so a name already on disk is skipped: the folder is new.
  std::wstring folder;
  do {
    folder = std::wstring(temp) + L"tessaro-test-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) +
             L"-" + std::to_wstring(counter++);
  } while (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
  return folder;
}

// Builds the data of an object stream: pairs of number and offset, then the objects. Offsets count
// from the first object, so {5, "<<>>"} and {6, "null"} give the header "5 0 6 5 ".
std::string PackedObjectData(const std::vector<std::pair<int, std::string>>& objects, size_t& first) {
  std::string header, body;
  for (const auto& [number, text] : objects) {
    header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  // The line feed after the header counts too, so first is 9 for that example; it is the value for
  // the stream's /First.
  first = header.size() + 1;
  return header + "\n" + body;
}

// A row is 7 bytes, big-endian, for a cross-reference stream with /W [1 4 2]. Type 1 with field2
// 0x1234 and field3 0 gives 01 00 00 12 34 00 00.
std::string CrossReferenceRow(int type, uint32_t field2, uint16_t field3) {
  std::string row(1, static_cast<char>(type));
  for (int shift = 24; shift >= 0; shift -= 8) row += static_cast<char>((field2 >> shift) & 0xff);
  row += static_cast<char>(field3 >> 8);
  row += static_cast<char>(field3 & 0xff);
  return row;
}
