/*
 * Writes PDFs byte by byte whose objects are very large, very many or linked in long chains,
 * either plainly or packed in compressed object streams. The text of each object is made first,
 * then written to a growing string while its offset is noted, and the cross-reference data built
 * from those offsets comes last. Packed files end in a cross-reference stream, since a classic
 * table cannot point into an object stream. Object numbers are fixed by hand and the texts refer
 * to each other by them, so a changed number must be changed everywhere it is named.
 */
#include "support/HeavyObjectPdfs.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

namespace {

// Gives the text of object 4, sized so that a reader parsing it meets about `values` values. The
// text is reserved in advance where its length is easily known, as it may be very large. Kinds
// that carry their weight elsewhere get an empty array.
std::string Heavy(HeavyObject kind, uint64_t values) {
  std::string text;
  if (kind == HeavyObject::PageAnnots || kind == HeavyObject::CatalogArray) {
    text.reserve(static_cast<size_t>(values) * 2 + 2);
    text += "[";
    for (uint64_t i = 0; i < values; ++i) text += "0 ";
    return text + "]";
  }
  if (kind == HeavyObject::InkAnnotation || kind == HeavyObject::HighlightAnnotation) {
    // The dictionary's own keys and values and its /Rect come to 16 values beside the numbers.
    const bool ink = kind == HeavyObject::InkAnnotation;
    // The test keeps the unsigned subtraction from wrapping: 20 values give 4 numbers, "72 70 72
    // 70", and 16 or fewer give an empty list.
    const uint64_t numbers = values > 16 ? values - 16 : 0;
    text.reserve(static_cast<size_t>(numbers) * 4 + 128);
    text += std::string("<< /Type /Annot /Subtype ") + (ink ? "/Ink /InkList [[" : "/Highlight /QuadPoints [");
    for (uint64_t i = 0; i < numbers; ++i) text += (i & 1) ? "70 " : "72 ";
    return text + (ink ? "]]" : "]") + " /Rect [0 0 612 792] >>";
  }
  if (kind == HeavyObject::CatalogDictionary) {
    text += "<<";
    // A key and its value count as two, so 10 values give the five keys /k0 to /k4, and an odd
    // count loses one.
    for (uint64_t i = 0; i < values / 2; ++i) text += "/k" + std::to_string(i) + " 0 ";
    return text + ">>";
  }
  return "[]";
}

// Writes the number with its highest byte first, as cross-reference streams need: Be(300, 4) gives
// the bytes 00 00 01 2C. Bits above the chosen width are cut off.
std::string Be(uint64_t value, int bytes) {
  std::string out;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// Ends `out` with a cross-reference stream, object `xrefNumber`, naming objects 0 to size - 1:
// `row` gives each other object's row (type, field 2, field 3), an empty one where it is free.
std::string EndWithXrefStream(std::string out, uint64_t xrefNumber, uint64_t size,
                              const std::function<std::string(uint64_t)>& row) {
  // Must be taken before anything is appended, for the cross-reference stream starts here. The
  // offset is used twice, in the stream's own row and after startxref.
  const uint64_t xref = out.size();
  std::string rows;
  // Nine bytes a row: one for the type and four for each of the two fields, as /W [1 4 4] tells
  // the reader. Rows given by callers must keep this width, or all rows after them are misread.
  rows.reserve(static_cast<size_t>(size) * 9);
  for (uint64_t number = 0; number < size; ++number) {
    std::string entry;
    // Object 0 heads the list of free objects, and the stream describes itself; `row` is not asked
    // about either. `size` must be greater than `xrefNumber`, or the stream's own row would be
    // left out.
    if (number == 0)
      entry = Be(0, 1) + Be(0, 4) + Be(0xFFFFFFFF, 4);
    else if (number == xrefNumber)
      entry = Be(1, 1) + Be(xref, 4) + Be(0, 4);
    else
      entry = row(number);
    rows += entry.empty() ? Be(0, 1) + Be(0, 4) + Be(0, 4) : entry;
  }
  // Compressed before the dictionary is written, because /Length needs the packed size.
  const std::string packedRows = Deflated(rows, 0, ' ');
  out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
         " /W [1 4 4] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(packedRows.size()) +
         " >>\nstream\n" + packedRows + "\nendstream\nendobj\n";
  return out + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// A row naming an object at `offset` in the file, or the `index`th object of object stream `stream`.
std::string PlainRow(uint64_t offset) { return Be(1, 1) + Be(offset, 4) + Be(0, 4); }
// Type 2 has no offset: the reader finds the object stream through that stream's own row, then
// takes the entry at `index`.
std::string PackedRow(uint64_t stream, uint64_t index) { return Be(2, 1) + Be(stream, 4) + Be(index, 4); }

}  // namespace

// Object 4 is the heavy one and the others make up an ordinary page around it. Unpacked, all six
// objects stand plainly before a classic table. Packed, object 7 is the object stream and 8 the
// cross-reference stream. For ObjectStreamEntries the weight is in the number of entries, so
// unpacked the file is light and `values` has no effect.
std::string MakeHeavyObjectPdf(HeavyObject kind, uint64_t values, bool packed) {
  // For these kinds object 4 is the /Annots array itself and is named directly; for the two
  // annotation kinds it is a single annotation inside an array.
  const bool annots = kind == HeavyObject::PageAnnots || kind == HeavyObject::ObjectStreamEntries;
  const bool annotation = kind == HeavyObject::InkAnnotation || kind == HeavyObject::HighlightAnnotation;
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (kind == HeavyObject::CatalogArray) catalog += " /OCProperties << /OCGs 4 0 R /D << /Order [] >> >>";
  if (kind == HeavyObject::CatalogDictionary) catalog += " /Dests 4 0 R";
  catalog += " >>";
  const std::string page = std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R ") +
                           "/Resources << /Font << /F1 6 0 R >> >>" + (annots ? " /Annots 4 0 R" : "") + (annotation ? " /Annots [4 0 R]" : "") + " >>";
  const std::string content = "BT /F1 24 Tf 72 700 Td (Page 1) Tj ET";
  // Objects written plainly, and those packed: (number, text).
  std::vector<std::pair<int, std::string>> plain{
      {1, catalog},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {5, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  std::vector<std::pair<int, std::string>> inStream;
  if (!packed) {
    plain.emplace_back(3, page);
    plain.emplace_back(4, Heavy(kind, values));
  } else if (kind == HeavyObject::ObjectStreamEntries) {
    plain.emplace_back(3, page);
    inStream.emplace_back(4, Heavy(kind, values));
    // Object 4 is one entry already, so this adds values / 2 - 1 more. Each entry puts two numbers
    // in the stream's header: 10 values give objects 9 to 12 beside object 4, five entries and ten
    // numbers. Counting starts at 9 because 7 and 8 are taken by the two streams.
    for (uint64_t i = 0; i + 1 < values / 2; ++i) inStream.emplace_back(static_cast<int>(9 + i), "0");
  } else {
    inStream.emplace_back(3, page);
    inStream.emplace_back(4, Heavy(kind, values));
  }
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, uint64_t> offsets;
  for (const auto& [number, text] : plain) {
    // Offsets are kept by object number, as the objects are not written in numeric order.
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  }
  if (!packed) {
    const uint64_t xref = out.size();
    // Each table entry must be exactly 20 bytes, since readers may jump straight to one: ten
    // digits, a space, five digits, a space, a letter and a two-byte line end. An offset of 15 is
    // padded to 0000000015.
    out += "xref\n0 7\n0000000000 65535 f\r\n";
    for (int number = 1; number <= 6; ++number) {
      std::string offset = std::to_string(offsets[number]);
      out += std::string(10 - offset.size(), '0') + offset + " 00000 n\r\n";
    }
    return out + "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  }
  // The header lists each object's number and the offset of its text within the body; /First, the
  // header's length, tells where that body starts. Both count in the data before compression.
  std::string header, body;
  std::map<int, uint64_t> indexes;
  for (const auto& [number, text] : inStream) {
    // The right side is evaluated before the new key is inserted, so the first object gets index
    // 0.
    indexes[number] = indexes.size();
    header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  const std::string data = Deflated(header + body, 0, ' ');
  offsets[7] = out.size();
  out += "7 0 obj\n<< /Type /ObjStm /N " + std::to_string(inStream.size()) + " /First " +
         std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
  // Covers at least objects 0 to 8. The last entry has the highest number in the stream, so
  // entries up to object 12 give a size of 13.
  const int size = std::max(9, inStream.back().first + 1);
  return EndWithXrefStream(std::move(out), 8, static_cast<uint64_t>(size), [&](uint64_t number) {
    const int n = static_cast<int>(number);
    if (indexes.count(n)) return PackedRow(7, indexes[n]);
    if (offsets.count(n)) return PlainRow(offsets[n]);
    return std::string();
  });
}

// The catalog's list of layers is heavy, yet two real layers lead it: "Shown" draws a blue square,
// and "Hidden" a red one that /OFF turns off. A reader that honours the layers shows the blue
// square alone.
std::string MakeHeavyLayersPdf(uint64_t values) {
  std::string list = "[6 0 R 7 0 R ";
  list.reserve(static_cast<size_t>(values) * 2 + 16);
  // The two references count as the first two values: 5 gives "[6 0 R 7 0 R 0 0 0 ]", and 2 or
  // fewer leave just the references.
  for (uint64_t i = 2; i < values; ++i) list += "0 ";
  list += "]";
  // The references rely on the place of each text in this list, counted from 1: the heavy array is
  // fourth and so is 4 0 R.
  return PdfOfObjects(
      {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs 4 0 R /D << /Order [6 0 R 7 0 R] /OFF [7 0 R] >> "
       ">> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
       "/Resources << /Properties << /Shown 6 0 R /Hidden 7 0 R >> >> >>",
       list,
       StreamObject("", "/OC /Shown BDC 0 0 1 rg 72 400 200 200 re f EMC\n"
                        "/OC /Hidden BDC 1 0 0 rg 340 400 200 200 re f EMC\n"),
       "<< /Type /OCG /Name (Shown) >>", "<< /Type /OCG /Name (Hidden) >>"});
}

// Each chain object names the next through /N, and the chain hangs either on the catalog's /Chain
// or on the page's /Annots. Both counts must be at least 1; a `perStream` of 0 would keep the loop
// below from advancing.
std::string MakeObjectChainPdf(ChainStart start, uint64_t objects, uint64_t perStream) {
  const bool fromPage = start == ChainStart::Page;
  constexpr uint64_t kFirst = 10;  // the chain's first object; 1 to 5 are written plainly
  const std::string content = "BT /F1 24 Tf 72 700 Td (Page 1) Tj ET";
  const std::string plain[] = {
      std::string("<< /Type /Catalog /Pages 2 0 R") + (fromPage ? "" : " /Chain 10 0 R") + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ") +
          "/Resources << /Font << /F1 5 0 R >> >>" + (fromPage ? " /Annots [10 0 R]" : "") + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<uint64_t, uint64_t> offsets;
  for (uint64_t number = 1; number <= 5; ++number) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + plain[number - 1] + "\nendobj\n";
  }
  // The object streams follow the chain's objects in number, each named by its first object.
  const uint64_t last = kFirst + objects;  // one past the chain's last object
  std::map<uint64_t, uint64_t> streamOffsets;
  // With 5 objects and 2 a stream, the chain is objects 10 to 14 and `last` is 15. The streams
  // begin at 10, 12 and 14 and get the numbers 15, 16 and 17; the last one holds a single object.
  for (uint64_t from = kFirst; from < last; from += perStream) {
    const uint64_t to = std::min(last, from + perStream);
    std::string header, body;
    for (uint64_t number = from; number < to; ++number) {
      header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
      // The last object has no /N, which ends the chain instead of pointing at a stream's number.
      const std::string next = number + 1 < last ? "/N " + std::to_string(number + 1) + " 0 R" : "";
      // The page lists the first object as an annotation, so there it must look like one; the rest
      // are bare dictionaries.
      if (number == kFirst && fromPage)
        body += "<< /Type /Annot /Subtype /Text /Rect [72 72 90 90] " + next + " >>\n";
      else
        body += "<< " + next + " >>\n";
    }
    const std::string data = Deflated(header + body, 0, ' ');
    const uint64_t stream = last + (from - kFirst) / perStream;
    streamOffsets[stream] = out.size();
    out += std::to_string(stream) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(to - from) + " /First " +
           std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  // The division rounds up to count a part-filled stream: 5 objects at 2 a stream take 3 streams,
  // so the cross-reference stream is object 18.
  const uint64_t xrefNumber = last + (objects + perStream - 1) / perStream;
  return EndWithXrefStream(std::move(out), xrefNumber, xrefNumber + 1, [&](uint64_t number) {
    // The same arithmetic as in the loop above, so the two must change together: object 13 is
    // entry 1 of stream 15 + 3 / 2 = 16.
    if (number >= kFirst && number < last)
      return PackedRow(last + (number - kFirst) / perStream, (number - kFirst) % perStream);
    if (offsets.count(number)) return PlainRow(offsets[number]);
    if (streamOffsets.count(number)) return PlainRow(streamOffsets[number]);
    // Numbers 6 to 9 hold no object and become free rows.
    return std::string();
  });
}

namespace {

// A PDF of numbered objects: those of `plain` written as they are, each group of `packed` in a
// compressed object stream of its own, named through a cross-reference stream. The catalog is
// object 1.
std::string PdfOfPackedObjects(const std::map<int, std::string>& plain,
                               const std::vector<std::map<int, std::string>>& packed) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, uint64_t> offsets;
  std::map<int, std::pair<int, int>> inStream;  // object: its stream, its index there
  // Finds the first number above all those the caller used. The object streams take the numbers
  // from there, and the cross-reference stream takes the one after them: packed objects up to 12
  // in three groups give streams 13 to 15 and number 16.
  int next = 1;
  for (const auto& [number, text] : plain) next = std::max(next, number + 1);
  for (const auto& group : packed)
    for (const auto& [number, text] : group) next = std::max(next, number + 1);
  for (const auto& [number, text] : plain) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  }
  for (const auto& group : packed) {
    const int stream = next++;
    std::string header, body;
    int index = 0;
    for (const auto& [number, text] : group) {
      // The map yields its objects in rising number order, and header, body and index all follow
      // that one order.
      inStream[number] = {stream, index++};
      header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
      body += text + "\n";
    }
    const std::string data = Deflated(header + body, 0, ' ');
    offsets[stream] = out.size();
    out += std::to_string(stream) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(group.size()) + " /First " +
           std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  const auto xrefNumber = static_cast<uint64_t>(next);
  // Numbers the caller skipped, such as 6 to 9 in the files below, get an empty result and so a
  // free row.
  return EndWithXrefStream(std::move(out), xrefNumber, xrefNumber + 1, [&](uint64_t number) {
    const int n = static_cast<int>(number);
    if (inStream.count(n))
      return PackedRow(static_cast<uint64_t>(inStream[n].first), static_cast<uint64_t>(inStream[n].second));
    if (offsets.count(n)) return PlainRow(offsets[n]);
    return std::string();
  });
}

// Alternates 72 and 70, so read as coordinate pairs all the numbers give the same point. Three
// bytes are reserved for each.
std::string Numbers(uint64_t count) {
  std::string text = "[";
  text.reserve(static_cast<size_t>(count) * 3 + 2);
  for (uint64_t i = 0; i < count; ++i) text += (i & 1) ? "70 " : "72 ";
  return text + "]";
}

const char kContent[] = "BT /F1 24 Tf 72 700 Td (Page 1) Tj ET";

// A page (its number, its content's and the font's objects 1 to 3 of the caller's choice).
std::string Page(int parent, int content, int font, const std::string& extra) {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 612 792] /Contents " +
         std::to_string(content) + " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> " +
         extra + " >>";
}

// /Length counts the content alone; the line break before endstream is not part of it.
std::string ContentStream(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

const char kFont[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// One page with `pieces` highlight (or ink) annotations, each in an object stream of its own and
// holding about `each` numbers.
std::string ManyMarkupsPdf(int pieces, uint64_t each, bool ink) {
  // Object 3, the page, is added after the loop, when the list of annotation references is
  // complete.
  std::map<int, std::string> plain{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                   {4, ContentStream(kContent)},
                                   {5, kFont}};
  std::vector<std::map<int, std::string>> packed;
  std::string annots;
  for (int i = 0; i < pieces; ++i) {
    const int number = 10 + i;
    annots += std::to_string(number) + " 0 R ";
    // Leaves 24 of the count for the rest of the annotation. `each` must be at least 24, because
    // the subtraction is unsigned and would wrap to a huge count.
    const std::string numbers = Numbers(each - 24);
    // A map of one object makes a group of its own, and so a separate object stream for each
    // annotation.
    packed.push_back({{number, std::string("<< /Type /Annot /Subtype ") +
                                   (ink ? "/Ink /InkList [" + numbers + "]" : "/Highlight /QuadPoints " + numbers) +
                                   " /Rect [0 0 612 792] >>"}});
  }
  plain[3] = Page(2, 4, 5, "/Annots [" + annots + "]");
  return PdfOfPackedObjects(plain, packed);
}

// One page whose catalog lists `pieces` optional content groups' arrays, each of `each`
// numbers in an object stream of its own.
std::string CatalogArraysPdf(int pieces, uint64_t each) {
  std::string refs;
  std::vector<std::map<int, std::string>> packed;
  for (int i = 0; i < pieces; ++i) {
    refs += std::to_string(10 + i) + " 0 R ";
    packed.push_back({{10 + i, Numbers(each)}});
  }
  // The references stand in both /OCGs and /Order, so a reader following the two meets each array
  // twice.
  std::map<int, std::string> plain{
      {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [" + refs + "] /D << /Order [" + refs + "] >> >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, Page(2, 4, 5, "")},
      {4, ContentStream(kContent)},
      {5, kFont}};
  return PdfOfPackedObjects(plain, packed);
}

// `pages` pages, each with an /Annots array of `each` numbers in an object stream of its own.
std::string PagesOfAnnotsPdf(int pages, uint64_t each) {
  std::string kids;
  std::map<int, std::string> plain{{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {4, ContentStream(kContent)}, {5, kFont}};
  std::vector<std::map<int, std::string>> packed;
  for (int i = 0; i < pages; ++i) {
    // Page and array numbers alternate: i = 2 gives page 14 and its array 15. The page is written
    // plainly and only the array is packed, while all pages share content 4 and font 5.
    const int page = 10 + 2 * i, annots = page + 1;
    kids += std::to_string(page) + " 0 R ";
    plain[page] = Page(2, 4, 5, "/Annots " + std::to_string(annots) + " 0 R");
    packed.push_back({{annots, Numbers(each)}});
  }
  // Written after the loop, when `kids` is complete; /Count must equal the number of pages listed.
  plain[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return PdfOfPackedObjects(plain, packed);
}

}  // namespace

// `pieces` counts annotations, catalog arrays or pages, depending on the kind, and `each` is the
// size of one piece. Each piece sits in its own object stream, so the weight shows only when they
// are added up.
std::string MakeSpreadObjectsPdf(SpreadObjects kind, int pieces, uint64_t each) {
  switch (kind) {
    case SpreadObjects::Highlights:
      return ManyMarkupsPdf(pieces, each, false);
    case SpreadObjects::Inks:
      return ManyMarkupsPdf(pieces, each, true);
    case SpreadObjects::CatalogArrays:
      return CatalogArraysPdf(pieces, each);
    case SpreadObjects::PagesOfAnnots:
      return PagesOfAnnotsPdf(pieces, each);
  }
  // Reached when `kind` matches none of the cases; the caller then gets an empty string and no
  // PDF.
  return std::string();
}
