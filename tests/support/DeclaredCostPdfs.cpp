/*
 * Writes small PDFs whose dictionaries and headers declare picture sizes, tile sizes and mesh
 * pieces that the caller chooses apart from how much data follows. Each public page maker first
 * builds the bytes of its stream, then passes the stream object to PagePdf, which sets it behind
 * four fixed objects and hands the list to PdfOfObjects. An object's place in that list is its
 * number, so the "5 0 R" and "6 0 R" in the resources hold just as long as the streams keep their
 * order. MakeJpxCodestream stands apart: its result is the input of MakeJpxPagePdf.
 */
#include "support/DeclaredCostPdfs.h"

#include <cstdio>
#include <vector>

#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

namespace {

// High byte first. Each cast keeps the low 8 bits, so a value above 65535 loses its upper part:
// 0x12345 is written as 23 45.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xFFFF);
}

// The length counts its own 4 bytes and the 4 of the type, so 4 bytes of content give 12. `type`
// must have four characters, padded with spaces if need be.
std::string Box(const char* type, const std::string& content) {
  std::string box;
  Put32(box, static_cast<uint32_t>(content.size() + 8));
  return box + std::string(type, 4) + content;
}

// A one-page PDF: the catalog, the pages, the page with these resources and content, and then
// the given objects from number 5 on.
std::string PagePdf(const std::string& content, const std::string& resources, const std::vector<std::string>& more) {
  // `resources` is pasted in as it stands, so it must be a whole dictionary with its "<<" and
  // ">>".
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                                          " /Contents 4 0 R >>",
                                      StreamObject("", content)};
  objects.insert(objects.end(), more.begin(), more.end());
  return PdfOfObjects(objects);
}

}  // namespace

// The tile sizes must not be 0, even without `tiles`, because the tile count is worked out by
// division in either case.
std::string MakeJpxCodestream(uint32_t components, uint32_t width, uint32_t height, uint32_t tileWidth,
                              uint32_t tileHeight, bool tiles, bool jp2) {
  std::string siz;
  Put16(siz, 0);  // Rsiz
  // Width and height come first, then the image offset, the tile size and the tile offset; the
  // zeros place image and tiles at the origin.
  for (uint32_t v : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u}) Put32(siz, v);
  Put16(siz, components);
  for (uint32_t c = 0; c < components; ++c) siz += std::string("\x07\x01\x01", 3);
  std::string cs = "\xFF\x4F\xFF\x51";
  // A segment's length counts its own two bytes but not the marker: 3 components make 45 bytes of
  // fields, written as 47.
  Put16(cs, static_cast<uint32_t>(siz.size() + 2));
  cs += siz;
  // COD: one layer, 5 decompositions, 64 x 64 code blocks, the reversible transform; QCD: no
  // quantization.
  cs += std::string("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 14);
  // One byte for each subband: 5 decompositions give 3 * 5 + 1 = 16, and the length 0x13 is 2 + 1
  // + 16. Another number of decompositions above needs both changed. The explicit string length
  // keeps the zero byte inside the literal.
  cs += std::string("\xFF\x5C\x00\x13\x40", 5) + std::string(16, '\x40');
  // Rounded up, so a partial tile at the edge counts: width 100 with tiles of 64 gives 163 / 64 =
  // 2 across.
  const uint32_t across = (width + tileWidth - 1) / tileWidth, down = (height + tileHeight - 1) / tileHeight;
  const uint32_t count = tiles ? across * down : 1;
  for (uint32_t t = 0; t < count; ++t) {
    // 5 decompositions make 6 resolutions, and an empty packet is one zero byte, so 3 components
    // need 18 bytes.
    const std::string body(tiles ? 6 * components : 64, '\0');  // an empty packet per resolution
    cs += "\xFF\x90";
    Put16(cs, 10);
    Put16(cs, t);
    // The tile part's length runs from its first marker: 12 bytes for this segment with its
    // marker, 2 for the marker before the data, then the data; 18 bytes of packets give 32.
    Put32(cs, static_cast<uint32_t>(12 + 2 + body.size()));
    cs += std::string("\x00\x01", 2);
    cs += "\xFF\x93" + body;
  }
  cs += "\xFF\xD9";
  if (!jp2) return cs;
  std::string header;
  // Height comes before width here, the reverse of the codestream's own header.
  Put32(header, height);
  Put32(header, width);
  Put16(header, components);
  header += std::string("\x07\x07\x00\x00", 4);
  return Box("jP  ", "\r\n\x87\n") + Box("ftyp", std::string("jp2 \0\0\0\0jp2 ", 12)) +
         Box("jp2h", Box("ihdr", header) + Box("colr", std::string("\x01\x00\x00\x00\x00\x00\x10", 7))) +
         Box("jp2c", cs);
}

// The dictionary's /Width and /Height are the arguments, not read from the codestream, so the two
// can be made to disagree. Filters are undone in the order listed, which is why /FlateDecode
// stands first.
std::string MakeJpxPagePdf(const std::string& codestream, uint32_t width, uint32_t height, bool deflated) {
  return PagePdf("q 500 0 0 500 50 50 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                 {StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                             std::to_string(height) +
                             (deflated ? " /Filter [/FlateDecode /JPXDecode]" : " /Filter /JPXDecode"),
                         deflated ? Deflated(codestream, 0, 0) : codestream)});
}

// With `maskRows` set, the mask's dictionary still declares `maskHeight`: a 1000 x 1000 mask with
// 10 rows holds 10,000 samples of 1,000,000 declared.
std::string MakeSoftMaskedPicturePdf(uint32_t width, uint32_t height, uint32_t maskWidth, uint32_t maskHeight,
                                     uint32_t maskRows) {
  const uint64_t rows = maskRows == 0 ? maskHeight : maskRows;
  // Widened before multiplying: 40000 x 40000 x 3 is 4.8 billion, past 32 bits.
  const std::string picture = Deflated("", uint64_t{width} * height * 3, '\x80');
  const std::string mask = Deflated("", uint64_t{maskWidth} * rows, '\x80');
  return PagePdf("q 500 0 0 500 50 50 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                 {StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                             std::to_string(height) +
                             " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /SMask 6 0 R",
                         picture),
                  StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(maskWidth) + " /Height " +
                             std::to_string(maskHeight) +
                             " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                         mask)});
}

// A `type` other than 6 gets triangle data, yet the number goes into /ShadingType as given, so
// pass 4 or 6.
std::string MakeMeshShadingPdf(int type, size_t pieces, bool large, int paints) {
  std::string piece;
  if (type == 6) {
    // A flag, 12 points (x, y) around the patch, 4 colours.
    static const unsigned char kLarge[] = {0, 0, 0, 85, 0, 170, 0, 255, 85, 255, 170, 255, 255, 255, 255, 170, 255, 85,
                                           255, 0, 170, 0, 85, 0};
    // Flag 0 starts a new patch that shares no edge with the one before, so the same piece can be
    // repeated.
    piece += '\0';
    // The small patch squeezes 0..255 into 110..150: 85 becomes 110 + 13 = 123. Through /Decode,
    // 110..150 spans x from 264 to 360 points.
    for (int i = 0; i < 24; ++i) piece += static_cast<char>(large ? kLarge[i] : 110 + kLarge[i] * 40 / 255);
    piece += "\x10\x20\x30\x40";
  } else {
    // Three vertices (a flag, x, y, a colour) each.
    static const unsigned char kLarge[] = {0, 0, 0, 10, 0, 255, 0, 80, 0, 0, 255, 200};
    for (int i = 0; i < 3; ++i) {
      // The small triangle has its corners at (110, 120), (130, 120) and (150, 150) of 255.
      const unsigned char small[] = {0, static_cast<unsigned char>(110 + 20 * i),
                                     static_cast<unsigned char>(120 + 30 * (i == 2)), 80};
      piece.append(reinterpret_cast<const char*>(large ? kLarge + 4 * i : small), 4);
    }
  }
  std::string data;
  data.reserve(piece.size() * pieces);
  for (size_t i = 0; i < pieces; ++i) data += piece;
  std::string content;
  // The mesh is stored once however often it is painted; a further paint adds one line of content.
  for (int i = 0; i < paints; ++i) content += "/Sh0 sh\n";
  return PagePdf(content, "<< /Shading << /Sh0 5 0 R >> >>",
                 {StreamObject("/ShadingType " + std::to_string(type) +
                             " /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
                             " /Decode [0 612 0 792 0 1] /Filter /FlateDecode",
                         Deflated(data, 0, 0))});
}
