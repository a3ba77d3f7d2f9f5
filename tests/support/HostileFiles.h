// Small files that declare or hold far more than they look like: images whose headers declare
// absurd sizes, and PDFs whose annotations carry stored mark records of any content. For the tests
// that show such input is refused or bounded before it costs anything.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The image (PNG, JPEG or BMP bytes) with its header declaring width x height instead; the PNG's
// header checksum is made to match. Other bytes are returned unchanged.
std::string WithDeclaredSize(const std::string& image, uint32_t width, uint32_t height);

// A BMP of only its headers (and a 16-colour palette when `palette`): 54 or 118 bytes declaring
// the given width and height, with no pixels.
std::string MakeBmpHeaders(int32_t width, int32_t height, bool palette);

// A PNG of width x height pixels of one colour (colour type and bit depth as in its header, the
// colour's samples taken from `rgba`), small on disk however large in pixels: each row after the
// first is filtered as equal to the one above. `ancillary` is written as it is between the header
// and the pixels: chunks made by PngChunk.
std::string MakeSolidPng(uint32_t width, uint32_t height, int colorType, int bitDepth, uint32_t rgba,
                         const std::string& ancillary = "");

// `rows` rows, the first `first` and each after it `next`, deflated as one zlib stream without
// ever being held together.
std::string DeflateRows(const std::string& first, const std::string& next, uint64_t rows);

// One PNG chunk of the type and data, with its length and checksum.
std::string PngChunk(const char* type, const std::string& data);

// A zTXt (or, with `international`, a compressed iTXt) chunk whose text inflates to `bytes` bytes.
std::string PngTextBomb(uint64_t bytes, bool international);

// A JPEG of width x height pixels of one colour (grey or RGB), encoded a band at a time so its
// pixels are never held whole; small on disk.
std::string MakeSolidJpeg(uint32_t width, uint32_t height, bool grey);
// The same in CMYK (cyan 0xC0, the other inks 0x40); empty when the encoder cannot write CMYK.
std::string MakeSolidCmykJpeg(uint32_t width, uint32_t height);

// The JPEG with its scan (SOS and its data) repeated to make `scans` scans.
std::string WithRepeatedScans(const std::string& jpeg, size_t scans);

// A little-endian TIFF of `directories` directories each describing a 1 x 1 grey picture; with
// `loop`, the last one's next pointer leads back to the first.
std::string MakeTiffChain(size_t directories, bool loop);

// A GIF whose first frame is `side` x `side` in two colours, followed by `later` frames of
// `laterSide` x `laterSide` whose data ends at once (as a file cut short, or one that only
// declares them).
std::string MakeGifFrames(uint16_t side, size_t later, uint16_t laterSide);

// A one-page PDF drawing two RGB pictures of one colour under FlateDecode, small on disk: one of
// width x height pixels (drawn `draws` times over, in one place) and one of 300 x 200.
std::string MakeLargeImagePdf(uint32_t width, uint32_t height, size_t draws = 1);

// One annotation on the page of a stored-mark PDF.
struct StoredMarkAnnot {
  std::wstring record;         // the /TessaroData text (written as UTF-16BE)
  std::string subtype = "/Square";
  int quads = 0;               // /QuadPoints of that many quadrilaterals when above 0
  bool appearance = true;      // a red box as its normal appearance, so the PDF engine draws it
  size_t listed = 1;           // entries of /Annots naming it, one after another
};

// A Letter PDF of one page whose annotations are the given ones, each with /Rect
// [100 600 300 650]; objects are written compressed in object streams, so a record of millions
// of repeated characters takes a few kilobytes.
std::string MakeStoredMarkPdf(const std::vector<StoredMarkAnnot>& annots);

// A one-page PDF ("Page 1") protected by `password` with the standard security handler of the
// given revision: 2 (RC4, 40 bits), 3 (RC4, 128 bits), 4 (AES-128), 5 and 6 (AES-256).
std::string MakeEncryptedTestPdf(int revision, const std::string& password);

// The PDF with `from` replaced by `to` in its encryption dictionary (the first place where it
// follows "/Filter /Standard" in that dictionary's text). `to` is as long as `from`, so every
// offset stays right. Unchanged when it is not found.
std::string WithEncryptionEntry(const std::string& pdf, const std::string& from, const std::string& to);

// A PDF of one page ("Page 1") whose page tree is `depth` levels of /Pages nodes deep, each with
// one kid; objects in compressed object streams (about 12 bytes a level).
std::string MakeDeepPageTreePdf(int depth);

// A one-page PDF ("Page 1") with an attachment "bomb.bin" whose Flate data inflates to
// `decodedBytes` zero bytes (about a thousandth of that on disk), and XMP metadata.
std::string MakeAttachmentBombPdf(size_t decodedBytes);

// The bytes in base64 without line breaks, as a stored mark record holds its picture; empty for
// none.
std::wstring Base64Text(const std::string& bytes);

// The peak memory of a process: the larger of its peak working set and its peak committed bytes;
// 0 when it cannot be read.
uint64_t PeakMemoryOf(HANDLE process);
// The same measure now: the larger of the process's private bytes and its working set.
uint64_t MemoryNowOf(HANDLE process);

// What a page of MakeManyAnnotsPdf holds, `count` times over.
enum class ManyAnnots {
  TextFields,  // text fields, each its own widget, all listed in the form's /Fields
  Squares,     // square annotations without appearances
  Links,       // links to web addresses
  OneSquare,   // one square annotation listed over and over in /Annots
};

// A Letter PDF of one page with `count` annotations of a kind, in small boxes tiled over the page;
// written in object streams, so 100,000 of them take a few megabytes at most. Each is named
// `listed` times over in /Annots, one after another (and once in the form's /Fields).
std::string MakeManyAnnotsPdf(ManyAnnots kind, size_t count, size_t listed = 1);

// Where MakeInflatingPdf puts its stream.
enum class InflatingStream {
  PageContent,  // the content of page 1 (page 2 is a plain page)
  Metadata,     // the catalog's metadata (without /Type, which qpdf would write inflated); both pages plain
  // Streams page 1 uses besides its content, which readers read whole: a form it draws, the
  // appearance of a square annotation on it, the embedded program of the font of its text, and a
  // color profile it paints with.
  Form,
  Appearance,
  FontProgram,
  ColorProfile,
  // A picture page 1 draws whose data is deflated before its picture filter (DCTDecode): readers
  // inflate that part whole.
  PictureDeflatedFirst,
  // The font program of page 1's text, its dictionary saying it is a small picture: readers of a
  // font program read it whole all the same.
  FontProgramCalledPicture,
  // An inline picture of 10 x 10 in page 1's content, or in a form page 1 draws, whose flate data
  // holds the spaces (readers decode an inline picture's data whole); the content stored as it is,
  // or deflated once with `twice`.
  InlinePicture,
  InlinePictureInForm,
  // The same picture across page 1's two content streams: its dictionary and ID end the first, its
  // data begins the second (readers read a page's streams as one, a space between them).
  InlinePictureSplit,
};

// A two-page Letter PDF with one stream of `decodedBytes` spaces, deflated once, or twice over
// (/Filter [/FlateDecode /FlateDecode]) so that it takes a few kilobytes; `packed`: its other
// objects in object streams.
std::string MakeInflatingPdf(InflatingStream where, uint64_t decodedBytes, bool twice, bool packed = false);

// A one-page PDF whose catalog, page tree and page are packed in an object stream whose data also
// holds `padding` spaces after them, deflated once or twice over, with `entries` added to the
// object stream's dictionary; named through a cross-reference stream, whose rows are followed by
// `xrefPadding` zero bytes (then deflated twice over) when that is not 0.
std::string MakeObjectStreamBombPdf(uint64_t padding, bool twice, const std::string& entries = "",
                                    uint64_t xrefPadding = 0);

// The object stream's data encoded otherwise.
enum class PackedFilters { Flate, FlateTwice, Lzw, AsciiHexOverFlate };
std::string MakeObjectStreamBombPdf(uint64_t padding, PackedFilters filters);

// The same file with its streams encrypted by the standard handler, revision 3 (RC4, 128 bits) or
// 6 (AES-256), for the user password given and the owner password "owner".
std::string MakeEncryptedObjectStreamBombPdf(uint64_t padding, bool twice, int revision,
                                             const std::string& userPassword);

// Content that draws an inline picture of 10 x 10 whose data, under the filter its dictionary names
// ("/Fl", "/FlateDecode", "/LZW" or "/RL"), decodes to `decodedBytes` spaces; text after it.
std::string InlinePictureContent(uint64_t decodedBytes, const std::string& filter);

// The data LZW-encoded as a writer would (strings of the table used as they repeat), with the
// clear code first and the end-of-data code last; for data of a few kilobytes (the table is never
// full).
std::string LzwEncoded(const std::string& data);

// The data followed by `count` bytes of `fill`, deflated with qpdf's own deflater.
std::string Deflated(const std::string& data, uint64_t count, char fill);

// The PDF with the /Length of its first deflated stream made to say 10 bytes (padded, so that no
// offset moves); readers find the data's end by the endstream keyword.
std::string WithFalseStreamLength(std::string pdf);

// A Letter PDF of `count` pages that all draw the one content stream ("Page"), everything but that
// stream packed in compressed object streams: 180,000 pages take a few megabytes. The pages take
// their resources and box from the page tree, or with `ownDictionaries` each page holds its own,
// its font with `widths` widths of its own (as a font subset embedded for each page has).
std::string MakeSharedContentPagesPdf(int count, bool ownDictionaries, int widths = 0);

// What MakeDeepChainPdf chains `length` times over.
enum class DeepChain {
  Forms,               // form XObjects, each drawing the next once; the last paints a blue square
  TransparencyGroups,  // the same forms, each a transparency group
  SoftMasks,           // 1 x 1 pictures, each the /SMask of the one before; the page draws the first
  FormLoop,            // the forms, the last drawing the first again
  AttachmentTree,      // the catalog's attachment name tree, each node the one kid of the one before;
                       // the last names one attachment ("chain.txt"); the page draws only its text
};

// A one-page Letter PDF ("Page 1") whose page draws a chain of objects each reached only through
// the one before it, written plainly with a cross-reference table (about 150 bytes a link).
std::string MakeDeepChainPdf(DeepChain kind, int length);

// Where the small objects of MakeManyObjectsPdf hang from page 2.
enum class ManyObjects {
  PageEntry,      // an array of references under an entry of the page that no reader draws (/PieceInfo)
  Chain,          // the same entry leading to the first of a chain, each object naming the next
  Resources,      // an array of references in the page's resources (a /Properties entry)
  DecodeArray,    // no objects: page 2 draws a 100 x 100 picture whose /Decode array holds `count` numbers
};

// A two-page Letter PDF ("Page 1", "Page 2") whose second page reaches `count` small dictionaries
// (each << /N i >>, or naming the next in a chain), packed a thousand to a compressed object stream
// and named through a cross-reference stream: a million of them take about 10 MB. Written as text,
// so making it costs the test little memory.
std::string MakeManyObjectsPdf(ManyObjects where, size_t count);

// A two-page Letter PDF ("Page 1", "Page 2") whose catalog holds `nameLeaves` small leaves of the
// /Names /Dests tree, `perLeaf` named destinations each (keys "n0000000", ... in order, leading in
// turn to page 1 and page 2), and a /PageLabels number tree of `labelLeaves` leaves of `perLeaf`
// label ranges each (the first two name the two pages "A-1" and "A-2"; the rest lie past them);
// a tree of no leaves is left out. Cheap in bytes, and millions of values in all.
std::string MakeManyNamesPdf(size_t nameLeaves, size_t labelLeaves, size_t perLeaf);
