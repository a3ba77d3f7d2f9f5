// Streams that inflate beyond what a page may take to draw within the program's memory: found
// before PDFium sees the file, and their data blanked in the copy PDFium reads, so that no page
// parse or document load ever holds them whole. A page whose content is blanked draws blank; one
// that draws a blanked picture, form, font or profile draws without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "engine/EngineRecords.h"
#include "engine/guards/InlinePictures.h"
#include "engine/guards/PlainObjectText.h"

// What a picture's data may decode to when it holds what its dictionary says: its rows of samples
// (`bitsPerComponent` 0 when not written, read as 16; `samples` per pixel as its color space
// says, 4 when it does not), each with a predictor's byte, and some room; 0 for a size out of
// range. Readers decode a picture's data only that far, whatever more it holds.
uint64_t PictureBytes(int64_t width, int64_t height, int64_t bitsPerComponent, int samples);

// What a stream's dictionary declares of it as a picture, as each reader of the file finds it.
struct DeclaredPicture {
  bool image = false;  // its /Subtype is /Image
  bool sized = false;  // its /Width and /Height are integers written in it
  int64_t width = 0, height = 0;
  int64_t bitsPerComponent = 0;  // 0 when no integer is written
  enum Space : unsigned char { kOther, kGray, kRGB } space = kOther;  // its /ColorSpace
};
// PictureBytes of a stream that declares itself a picture of a size written in its dictionary;
// 0 for any other.
uint64_t PictureBytesOf(const DeclaredPicture& picture);

// The bytes a stream decodes to, counted without keeping them, up to limit + 1 at most: decoding
// stops there. Streams that cannot be decoded count what was decoded before the failure.
uint64_t BoundedDecodedSize(const std::string& encodedStreamData, const std::string& filterName, uint64_t limit);
// The same for stream data under the /Filter and /DecodeParms of the stream dictionary written in
// `dictionary` (its text as in the file); nothing when that cannot be read or names a filter or a
// parameter by reference.
std::optional<uint64_t> BoundedDecodedSizeUnder(const unsigned char* data, size_t size, const std::string& dictionary,
                                                uint64_t limit);
// Looks at the data with the watch, read as content under the filters a reader decodes when it
// reads the stream whole (InlinePictures). False once an inline picture's data decodes past the
// watch's limit, and when that is not known: the dictionary cannot be read, or the data decodes
// past `decodeLimit`.
bool WatchInlinePicturesUnder(InlinePictureWatch& watch, const unsigned char* data, size_t size,
                              const std::string& dictionary, uint64_t decodeLimit);
// The same count for a stream of a document, through its own filters and their parameters; with
// `content`, limit + 1 when an inline picture in it decodes past the limit.
uint64_t BoundedDecodedSize(QPDFObjectHandle stream, uint64_t limit, bool content = false);
// The data a stream decodes to through its own filters, into `out`, when that is at most `limit`
// bytes; false when it decodes further (`out` then holds the first `limit` bytes) or not at all.
bool DecodedWithin(QPDFObjectHandle stream, uint64_t limit, std::string& out);
// The decoded size of a stream up to limit + 1, or 0 when it need not be decoded to know that it
// fits: no filter, or one flate filter over stored bytes too few to reach the limit. Content is
// decoded for its inline pictures unless it is too short to hold one past the limit.
uint64_t StreamSizeBound(QPDFObjectHandle stream, uint64_t limit, bool content = false);

struct OversizedStreams {
  std::vector<std::pair<size_t, size_t>> ranges;  // (offset, length) of each such stream's data in the file
  std::vector<int32_t> pages;                     // pages whose content holds one of them (drawn blank)
  std::vector<int32_t> partPages;  // the other pages that draw one of them (a picture, form, font...)
  bool bomb = false;  // an object stream inflates beyond any real one: the file is not to be read at all
  // What the same reading of the file tells of the program's stored marks, so that opening need
  // not read the file again for them (FindOversizedStreams with `marks`): the pages whose annotations hold one,
  // in a document of `markPagesOf` pages (-1: of any count, as no dictionary holds one); nothing
  // when that could not be told for sure.
  std::optional<std::vector<int32_t>> markPages;
  int32_t markPagesOf = -1;
  // A copy of the file in which objects too heavy to read are null (ObjectWeights), which every
  // reader reads instead of the file (the ranges above apply to it as well), and how many objects
  // that left out; null when none was.
  SharedBytes readCopy;
  size_t nulledObjects = 0;
  // Every object of the file itself was weighed (FindHeavyObjects), and nulledObjects says what
  // that found; false when nothing weighed them.
  bool weighed = false;
};

// The file read with qpdf (which reads its objects as they are asked for). Throws what qpdf throws.
std::shared_ptr<QPDF> ParseForLimits(const ByteVector& bytes, const std::string& password);

// Whether the catalog's metadata, which PDFium reads as it opens a file, is within its limit.
bool MetadataFits(QPDF& pdf);

// Whether PDFium may draw the file's first page as it is: its content and every stream it is drawn
// with are within the limits, and its drawing does not expand past them. False as well when the
// first page cannot be told for sure (the way down the page tree to it is not plain).
bool FirstPageFits(QPDF& pdf, const ByteVector& bytes);
// The same for a page given as qpdf reads it: what PDFium builds to draw that page alone.
bool PageFits(QPDF& pdf, QPDFObjectHandle page);
// A walk down the page tree in the order PDFium finds pages by their place, taken as far as it was
// asked: the pages met so far while every node on the way was plain, so that every reader takes
// the same pages there (each node an indirect dictionary of its type: a page without /Kids, a node
// of pages with an array of them; met once; at most kMaxPageTreeDepth levels). The walk ends at the
// first node that is not (`plain` false); the pages before it stay as they were found, for what
// comes after a page does not move it.
struct PlainPageWalk {
  bool begun = false;
  bool plain = true;
  std::vector<std::pair<QPDFObjectHandle, int>> path;  // each level: its kids and the next to look at
  std::set<QPDFObjGen> met;
  std::vector<QPDFObjectHandle> pages;
};
// Takes the walk on, without recursion, until it holds the page at `index` (from 0) or has ended,
// calling `between` every few steps (another reader of `pdf` may take the same walk on there).
// The page PDFium finds at that place; null when the way to it is not plain or there are fewer
// pages. Throws what qpdf throws.
QPDFObjectHandle PlainPageAt(QPDF& pdf, PlainPageWalk& walk, size_t index, const std::function<void()>& between = {});

// The look with qpdf at the whole file, after the byte scan (`sizesProved` when that scan proved
// every size within its limit): the metadata, every page's content, drawing that expands and every
// other stream, each one found added to `found`. `pagesRead` is called once the pages were walked,
// when the page tree is shallow enough for qpdf to walk it. `between` is called between one page or
// object and the next, where the look may let another reader of `pdf` have its turn. `plain` (or
// when null, its own) is where objects of `bytes` are read without qpdf building them.
void LookAtWholeFile(QPDF& pdf, const ByteVector& bytes, bool sizesProved, OversizedStreams& found,
                     const std::function<void()>& pagesRead = {}, const std::function<void()>& between = {},
                     const PlainObjects* plain = nullptr);
// A stream found both oversized and carrying an expansion is blanked once; a page both blank and
// drawn without a part is told as blank, each page once.
void TidyFound(OversizedStreams& found);

// The bytes with the given ranges set to zero.
ByteVector WithRangesBlanked(const ByteVector& bytes, const std::vector<std::pair<size_t, size_t>>& ranges);

