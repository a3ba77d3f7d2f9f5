// Small files that declare or hold far more than they look like: images whose headers declare
// absurd sizes, and PDFs whose annotations carry stored mark records of any content. For the tests
// that show such input is refused or bounded before it costs anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The image (PNG, JPEG or BMP bytes) with its header declaring width x height instead; the PNG's
// header checksum is made to match. Other bytes are returned unchanged.
std::string WithDeclaredSize(const std::string& image, uint32_t width, uint32_t height);

// A BMP of only its headers (and a 16-colour palette when `palette`): 54 or 118 bytes declaring
// the given width and height, with no pixels.
std::string MakeBmpHeaders(int32_t width, int32_t height, bool palette);

// One annotation on the page of a stored-mark PDF.
struct StoredMarkAnnot {
  std::wstring record;         // the /TessaroData text (written as UTF-16BE)
  std::string subtype = "/Square";
  int quads = 0;               // /QuadPoints of that many quadrilaterals when above 0
  bool appearance = true;      // a red box as its normal appearance, so the PDF engine draws it
};

// A Letter PDF of one page whose annotations are the given ones, each with /Rect
// [100 600 300 650]; objects are written compressed in object streams, so a record of millions
// of repeated characters takes a few kilobytes.
std::string MakeStoredMarkPdf(const std::vector<StoredMarkAnnot>& annots);

// The bytes in base64 without line breaks, as a stored mark record holds its picture; empty for
// none.
std::wstring Base64Text(const std::string& bytes);

// What a page of MakeManyAnnotsPdf holds, `count` times over.
enum class ManyAnnots {
  TextFields,  // text fields, each its own widget, all listed in the form's /Fields
  Squares,     // square annotations without appearances
  Links,       // links to web addresses
  OneSquare,   // one square annotation listed over and over in /Annots
};

// A Letter PDF of one page with `count` annotations of a kind, in small boxes tiled over the page;
// written in object streams, so 100,000 of them take a few megabytes at most.
std::string MakeManyAnnotsPdf(ManyAnnots kind, size_t count);

// Where MakeInflatingPdf puts its stream.
enum class InflatingStream {
  PageContent,  // the content of page 1 (page 2 is a plain page)
  Metadata,     // the catalog's metadata (without /Type, which qpdf would write inflated); both pages plain
};

// A two-page Letter PDF with one stream of `decodedBytes` spaces, deflated once, or twice over
// (/Filter [/FlateDecode /FlateDecode]) so that it takes a few kilobytes.
std::string MakeInflatingPdf(InflatingStream where, uint64_t decodedBytes, bool twice);
