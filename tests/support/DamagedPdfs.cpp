/*
 * Builds small PDF files as byte strings, most of them with one chosen defect. PageObjects
 * supplies a sound list of objects, a maker edits that list or adds to it, and WriteRawPdf turns
 * it into bytes, computing offsets and lengths itself so that nothing but the planned defect is
 * wrong. The defects are integers too large for 64 bits, references with generation 1 to objects
 * written with generation 0, and an object stream that does not inflate. AddAnnotationObjects
 * works differently: it changes an existing document through qpdf.
 */
#include "support/DamagedPdfs.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <map>

#include "support/TestPdfs.h"

namespace {

// Both numbers are passed every time; a format that uses one ignores the other. Results are cut at
// 63 characters, so this suits only short pieces such as table rows and references.
std::string Format(const char* format, long long a, long long b = 0) {
  char text[64];
  snprintf(text, sizeof text, format, a, b);
  return text;
}

// Catalog 1, page tree 2, Helvetica 3; each page n (from 0) is object `pageObjects[n]` with its
// content in object 20 + n, showing "Page n+1".
std::vector<RawPdfObject> PageObjects(const std::vector<int>& pageObjects, const std::vector<std::string>& extras) {
  // `extras` may be shorter than `pageObjects`; pages past its end get no extra keys. An extra is
  // pasted into the page dictionary as it stands. Callers must keep their own object numbers clear
  // of 1 to 3 and of the content numbers from 20 up.
  std::vector<RawPdfObject> objects;
  std::string kids;
  for (int n : pageObjects) kids += Format("%lld 0 R ", n);
  objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  objects.push_back({2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageObjects.size()) + " >>"});
  objects.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  for (size_t i = 0; i < pageObjects.size(); ++i) {
    const int content = 20 + static_cast<int>(i);
    objects.push_back({pageObjects[i],
                       "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 300 300 ] /Resources << /Font << "
                       "/F1 3 0 R >> >> /Contents " +
                           std::to_string(content) + " 0 R " + (i < extras.size() ? extras[i] : std::string()) +
                           " >>"});
    RawPdfObject stream{content, ""};
    stream.isStream = true;
    stream.data = "BT /F1 24 Tf 40 150 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    objects.push_back(stream);
  }
  return objects;
}

}  // namespace

// Objects marked `packed` go into one object stream, the others directly into the file. One packed
// object is enough to switch from the plain table to a cross-reference stream, because a plain
// table cannot point into an object stream.
std::string WriteRawPdf(const std::vector<RawPdfObject>& objects, int root, bool damagedObjectStream) {
  std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, size_t> offsets;
  std::map<int, int> packedIndex;
  std::vector<std::pair<int, std::string>> packed;
  int highest = 0;
  for (const RawPdfObject& o : objects) highest = std::max(highest, o.number);
  for (const RawPdfObject& o : objects) {
    if (o.packed) {
      // The size is read before the new key is inserted (the order C++17 guarantees), so the first
      // packed object gets index 0, the second 1. The index must match the position in `packed`.
      packedIndex[o.number] = static_cast<int>(packedIndex.size());
      packed.emplace_back(o.number, o.text);
      continue;
    }
    // Taken before the header is written, since the cross-reference must point at the object's
    // number. Every header says generation 0, which is what makes a reference such as "20 1 R"
    // wrong.
    offsets[o.number] = out.size();
    out += std::to_string(o.number) + " 0 obj\n";
    if (o.isStream)
      out += "<< " + o.text + " /Length " + std::to_string(o.data.size()) + " >>\nstream\n" + o.data + "\nendstream\n";
    else
      out += o.text + "\n";
    out += "endobj\n";
  }
  if (packedIndex.empty()) {
    // Each table entry must be exactly 20 bytes, hence the space before the newline. Numbers not
    // in use between 1 and `highest` get a free entry, so the single section starting at 0 has no
    // gaps.
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= highest; ++n)
      out +=
          offsets.count(n) ? Format("%010lld 00000 n \n", static_cast<long long>(offsets[n])) : "0000000000 65535 f \n";
    out += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root " + std::to_string(root) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }
  // The two extra objects take numbers above all the others, so they cannot collide. With pages 4
  // and 5 the highest number is content 21: the object stream becomes 22, the cross-reference
  // stream 23 and /Size 24.
  const int stream = highest + 1, xrefNumber = highest + 2;
  size_t first = 0;
  // `first` is filled in here and written as /First below. The damaged variant replaces the data
  // at the same length and keeps /N and /First, so only the inflating fails.
  std::string data = PackedObjectData(packed, first);
  // A zlib header and then blocks of a type that does not exist: nothing inflates.
  if (damagedObjectStream) data = "\x78\x9c" + std::string(data.size() - 2, '\xff');
  offsets[stream] = out.size();
  out += std::to_string(stream) + " 0 obj\n<< /Type /ObjStm " + (damagedObjectStream ? "/Filter /FlateDecode " : "") +
         "/N " + std::to_string(packedIndex.size()) + " /First " + std::to_string(first) + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  // Set before the rows are built, because the cross-reference stream lists itself too.
  offsets[xrefNumber] = out.size();
  std::string rows;
  // Row types: 2 gives the object stream's number and the index in it, 1 a file offset and
  // generation 0, 0 a free number. /W [ 1 4 2 ] below declares the widths of these three fields.
  for (int n = 0; n <= xrefNumber; ++n) {
    if (packedIndex.count(n))
      rows += CrossReferenceRow(2, static_cast<uint32_t>(stream), static_cast<uint16_t>(packedIndex[n]));
    else if (offsets.count(n))
      rows += CrossReferenceRow(1, static_cast<uint32_t>(offsets[n]), 0);
    else
      rows += CrossReferenceRow(0, 0, 65535);
  }
  // This dictionary also serves as the trailer, so it carries /Root and /Size, and startxref
  // points at this object.
  out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNumber + 1) +
         " /W [ 1 4 2 ] /Root " + std::to_string(root) + " 0 R /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[xrefNumber]) +
         "\n%%EOF\n";
  return out;
}

std::string MakeUnreadablePagePdf(UnreadablePage kind) {
  const std::string huge = "99999999999999999999999";
  // The oversized number sits in the dictionary of the second page, object 5; pages 4 and 6 stay
  // sound.
  if (kind == UnreadablePage::HugeNumber) return WriteRawPdf(PageObjects({4, 5, 6}, {"", "/TsCount " + huge}), 1);
  // qpdf reads an object stream's objects in the order of their numbers and stops at the first
  // it cannot read: object 5 here, so the pages 6 and 7 after it are lost to it.
  std::vector<RawPdfObject> objects = PageObjects({4, 6, 7}, {});
  objects.push_back({5, "[ " + huge + " ]"});
  for (RawPdfObject& o : objects)
    if (o.number >= 4 && o.number <= 7) o.packed = true;
  return WriteRawPdf(objects, 1);
}

// Object 6 is the unreadable one, and its number is lower than that of annotation 7 in the same
// object stream, so qpdf stops before reaching the annotation. The pages are not packed and stay
// readable.
std::string MakeUnreadableAnnotationPdf() {
  std::vector<RawPdfObject> objects = PageObjects({4, 5}, {"", "/Annots [ 7 0 R ]"});
  objects.push_back({6, "[ 99999999999999999999999 ]"});
  objects.push_back({7, "<< /Type /Annot /Subtype /Square /Rect [ 40 200 100 260 ] /C [ 1 0 0 ] >>"});
  for (RawPdfObject& o : objects)
    if (o.number == 6 || o.number == 7) o.packed = true;
  return WriteRawPdf(objects, 1);
}

// Annotation 7 is well formed but is the only object in a stream that does not inflate. The pages
// and their contents lie outside it.
std::string MakeUnseenAnnotationPdf() {
  std::vector<RawPdfObject> objects = PageObjects({4, 5}, {"", "/Annots [ 7 0 R ]"});
  objects.push_back({7, "<< /Type /Annot /Subtype /Square /Rect [ 40 200 100 260 ] /C [ 1 0 0 ] >>"});
  objects.back().packed = true;
  return WriteRawPdf(objects, 1, true);
}

namespace {

// Appends an empty object if the number is missing. The reference points into the vector, so any
// later push_back may leave it dangling.
RawPdfObject& ObjectNumbered(std::vector<RawPdfObject>& objects, int number) {
  for (RawPdfObject& o : objects)
    if (o.number == number) return o;
  objects.push_back({number, ""});
  return objects.back();
}

// Changes the first match only, and does nothing when `from` is absent. The search texts below
// must therefore match what PageObjects writes, character by character.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

// `dict` is the inside of the dictionary without /Length, which WriteRawPdf adds from the data's
// size.
RawPdfObject Stream(int number, const std::string& dict, const std::string& data) {
  RawPdfObject stream{number, dict};
  stream.isStream = true;
  stream.data = data;
  return stream;
}

}  // namespace

std::string MakeWrongGenerationPdf(WrongGeneration kind) {
  std::vector<RawPdfObject> objects = PageObjects({4, 5}, {});
  // `page` and `content` refer into `objects`, so each case finishes its edits through them before
  // it appends anything. Looking up 20 does not disturb `page`, because both objects exist
  // already.
  std::string& page = ObjectNumbered(objects, 4).text;
  std::string& content = ObjectNumbered(objects, 20).data;
  const std::string fonts = "/Resources << /Font << /F1 3 0 R >> >>";
  switch (kind) {
    case WrongGeneration::Contents: Replace(page, "/Contents 20 0 R", "/Contents 20 1 R"); break;
    // The first piece keeps its right reference, so the page text has a good source; only the
    // second piece, a blue square, is misnumbered.
    case WrongGeneration::ContentsPiece:
      Replace(page, "/Contents 20 0 R", "/Contents [ 20 0 R 8 1 R ]");
      objects.push_back(Stream(8, "", "0 0 1 rg 200 40 60 60 re f"));
      break;
    case WrongGeneration::Image:
      Replace(page, fonts, "/Resources << /Font << /F1 3 0 R >> /XObject << /Im1 9 1 R >> >>");
      // The matrix stretches the unit square of an image to 60 by 60 points at (200, 40).
      content += " q 60 0 0 60 200 40 cm /Im1 Do Q";
      // 2 x 2 pixels of 3 bytes make 12. The length is given explicitly because the data starts
      // with a zero byte, at which a plain C string would end.
      objects.push_back(Stream(9,
                               "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8",
                               std::string("\0\xff\0\0\xff\0\0\xff\0\0\xff\0", 12)));
      break;
    case WrongGeneration::Form:
      Replace(page, fonts, "/Resources << /Font << /F1 3 0 R >> /XObject << /Fm1 10 1 R >> >>");
      content += " q /Fm1 Do Q";
      objects.push_back(Stream(10, "/Type /XObject /Subtype /Form /BBox [ 0 0 300 300 ] " + fonts,
                               "BT /F1 18 Tf 40 80 Td (Form text) Tj ET 1 0 0 rg 200 40 60 60 re f"));
      break;
    case WrongGeneration::Annots:
      // Only the reference to the array is wrong; the array's own entry for annotation 12 is
      // right.
      Replace(page, "/Contents", "/Annots 11 1 R /Contents");
      objects.push_back({11, "[ 12 0 R ]"});
      objects.push_back(
          {12, "<< /Type /Annot /Subtype /Square /Rect [ 200 40 260 100 ] /C [ 1 0 0 ] /BS << /W 4 >> >>"});
      break;
    case WrongGeneration::LinkDestination:
      Replace(page, "/Contents", "/Annots [ 13 0 R ] /Contents");
      // The link itself is reached by a right reference; just the page in its /Dest is
      // misnumbered.
      objects.push_back({13,
                         "<< /Type /Annot /Subtype /Link /Rect [ 40 140 160 180 ] /Border [ 0 0 0 ] "
                         "/Dest [ 5 1 R /Fit ] >>"});
      break;
    case WrongGeneration::MediaBox:
      // The box behind the reference is 400 high instead of 300, so the page size shows whether it
      // was followed.
      Replace(page, "/MediaBox [ 0 0 300 300 ]", "/MediaBox 9 1 R");
      objects.push_back({9, "[ 0 0 300 400 ]"});
      break;
    case WrongGeneration::Kids: Replace(ObjectNumbered(objects, 2).text, "5 0 R", "5 1 R"); break;
    // No generation is wrong here: node 2 lists the page, but the page names node 14 as its
    // parent. The page has no box, rotation or resources of its own, so the inherited values tell
    // the routes apart: 300 x 400 turned by 90 through /Parent, 500 x 500 turned by 180 through
    // the tree.
    case WrongGeneration::ParentOutsideTree:
      page = "<< /Type /Page /Parent 14 0 R /Contents 20 0 R >>";
      Replace(ObjectNumbered(objects, 2).text, "/Count", "/MediaBox [ 0 0 500 500 ] /Rotate 180 /Count");
      objects.push_back(
          {14, "<< /Type /Pages /Kids [ ] /Count 0 " + fonts + " /MediaBox [ 0 0 300 400 ] /Rotate 90 >>"});
      break;
  }
  return WriteRawPdf(objects, 1);
}

// `link` is pasted into the annotation on the first page and supplies its /Dest or /A.
std::string MakeWrongGenerationLinkPdf(const std::string& link, const std::vector<RawPdfObject>& extra, bool packed) {
  std::vector<RawPdfObject> objects = PageObjects({4, 5, 6}, {"/Annots [ 13 0 R ]"});
  objects.push_back({13, "<< /Type /Annot /Subtype /Link /Rect [ 40 140 160 180 ] /Border [ 0 0 0 ] " + link + " >>"});
  for (const RawPdfObject& o : extra) {
    // An extra with a number already in use replaces that object, so a caller can swap even the
    // catalog or a page.
    auto same =
        std::find_if(objects.begin(), objects.end(), [&](const RawPdfObject& x) { return x.number == o.number; });
    if (same != objects.end())
      *same = o;
    else
      objects.push_back(o);
  }
  // Streams cannot be stored inside an object stream, so they stay direct; this overrides any
  // `packed` flag set in `extra`.
  if (packed)
    for (RawPdfObject& o : objects) o.packed = !o.isStream;
  return WriteRawPdf(objects, 1);
}

std::string MakeWrongGenerationCatalogPdf() {
  // The pages name their annotations with generation 0, so a widget can be reached from its page
  // even where the form's route to it uses generation 1.
  std::vector<RawPdfObject> objects = PageObjects({4, 5}, {"/Annots [ 13 0 R 52 0 R ]", "/Annots [ 54 0 R ]"});
  ObjectNumbered(objects, 1).text =
      "<< /Type /Catalog /Pages 2 0 R /Names 30 1 R /Dests 31 1 R /Outlines 40 1 R /AcroForm 50 1 R >>";
  // The link's name "second" leads through 30, 32, 33 and 34 to page 5. The outline entry "Two"
  // goes through action 43 and the name "old" to 31 and 35, also page 5.
  const std::vector<RawPdfObject> parts = {
      {13, "<< /Type /Annot /Subtype /Link /Rect [ 40 140 160 180 ] /Border [ 0 0 0 ] /Dest (second) >>"},
      {30, "<< /Dests 32 1 R >>"},
      {32, "<< /Kids [ 33 1 R ] >>"},
      {33, "<< /Limits [ (first) (second) ] /Names [ (first) [ 4 1 R /Fit ] (second) 34 1 R ] >>"},
      {34, "<< /D [ 5 1 R /Fit ] >>"},
      {31, "<< /old 35 1 R >>"},
      {35, "[ 5 1 R /FitH 200 ]"},
      {40, "<< /Type /Outlines /First 41 1 R /Last 42 1 R /Count 2 >>"},
      {41, "<< /Title (One) /Parent 40 1 R /Next 42 1 R /Dest [ 4 1 R /Fit ] >>"},
      {42, "<< /Title (Two) /Parent 40 1 R /Prev 41 1 R /A 43 1 R >>"},
      {43, "<< /S /GoTo /D (old) >>"},
      {50, "<< /Fields [ 51 1 R 53 1 R ] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 1 R >> >> >>"},
      {51, "<< /FT /Tx /T (name) /V (Ann) /DA (/Helv 12 Tf 0 g) /Kids [ 52 1 R ] >>"},
      {52, "<< /Type /Annot /Subtype /Widget /F 4 /Parent 51 1 R /P 4 1 R /Rect [ 40 40 200 70 ] >>"},
      {53, "<< /FT /Btn /T (agree) /V /Off /Kids [ 54 1 R ] >>"},
      {54,
       "<< /Type /Annot /Subtype /Widget /F 4 /Parent 53 1 R /P 5 1 R /Rect [ 40 40 60 60 ] /AS /Off "
       "/AP << /N << /Yes 55 1 R /Off 56 1 R >> >> >>"},
  };
  objects.insert(objects.end(), parts.begin(), parts.end());
  // The check box's two appearances: a blue square for /Yes and an empty drawing for /Off.
  objects.push_back(Stream(55, "/Type /XObject /Subtype /Form /BBox [ 0 0 20 20 ]", "0 0 1 rg 2 2 16 16 re f"));
  objects.push_back(Stream(56, "/Type /XObject /Subtype /Form /BBox [ 0 0 20 20 ]", ""));
  return WriteRawPdf(objects, 1);
}

// `rotate` is written as it stands, so it may be any PDF value, even one that is no multiple of
// 90. The second page has no /Rotate to compare with.
std::string MakeRotatedPagePdf(const std::string& rotate) {
  return WriteRawPdf(PageObjects({4, 5}, {"/Rotate " + rotate}), 1);
}

std::string MakeUnreadablePartPdf(UnreadablePart kind) {
  std::vector<RawPdfObject> objects = PageObjects({4, 5}, {});
  const std::string huge = "99999999999999999999999";
  if (kind == UnreadablePart::ContentStream) {
    // The number lands in the content stream's dictionary, ahead of /Length; the drawing data is
    // unchanged.
    ObjectNumbered(objects, 20).text = "/TsCount " + huge;
    return WriteRawPdf(objects, 1);
  }
  // The resources move to object 9, packed behind the unreadable object 8, so they are lost while
  // the page itself can be read.
  Replace(ObjectNumbered(objects, 4).text, "/Resources << /Font << /F1 3 0 R >> >>", "/Resources 9 0 R");
  objects.push_back({8, "[ " + huge + " ]"});
  objects.back().packed = true;
  objects.push_back({9, "<< /Font << /F1 3 0 R >> >>"});
  objects.back().packed = true;
  return WriteRawPdf(objects, 1);
}

// Writes UTF-16 with its byte order mark, four hex digits a unit: "A" gives <FEFF0041>. This
// relies on the 16-bit wchar_t of Windows; a surrogate pair comes out as two units.
std::string PdfHexTextString(const std::wstring& text) {
  std::string out = "<FEFF";
  for (wchar_t c : text) out += Format("%04llX", static_cast<unsigned short>(c));
  return out + ">";
}

// The annotations are numbered from 11 and the first page's content is object 20, so there is room
// for nine at most.
std::string MakeMisnumberedAnnotationsPdf(const std::vector<std::string>& annotations) {
  std::string refs;
  for (size_t i = 0; i < annotations.size(); ++i) refs += std::to_string(11 + i) + " 1 R ";
  std::vector<RawPdfObject> objects = PageObjects({4, 5}, {"", "/Annots [ " + refs + "]"});
  for (size_t i = 0; i < annotations.size(); ++i) objects.push_back({static_cast<int>(11 + i), annotations[i]});
  return WriteRawPdf(objects, 1);
}

std::string AddAnnotationObjects(const std::string& bytes, int pageIndex, const std::vector<std::string>& annotations) {
  QPDF pdf;
  pdf.processMemoryFile("annotated.pdf", bytes.data(), bytes.size());
  // An index out of range, negative ones included, makes at() throw.
  QPDFObjectHandle page = pdf.getAllPages().at(static_cast<size_t>(pageIndex));
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) {
    annots = QPDFObjectHandle::newArray();
    // The page and `annots` share the new array, so the items appended below reach the page.
    page.replaceKey("/Annots", annots);
  }
  for (const std::string& text : annotations) {
    // Each text must be a complete object without indirect references, which this form of parse
    // rejects. Any /P it has is overwritten with the chosen page.
    QPDFObjectHandle annot = QPDFObjectHandle::parse(text);
    annot.replaceKey("/P", page);
    annots.appendItem(pdf.makeIndirectObject(annot));
  }
  return WritePdfBytes(pdf);
}
