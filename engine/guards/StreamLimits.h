// Streams that inflate beyond what a page may take to draw within the program's memory: found
// before PDFium sees the file, and their data blanked in the copy PDFium reads, so that no page
// parse or document load ever holds them whole. A page whose content is blanked draws blank; one
// that draws a blanked picture, form, font or profile draws without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "engine/EngineRecords.h"
#include "engine/guards/InlinePictures.h"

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
  // not read the file again for them (StoredMarkPagesIn): the pages whose annotations hold one,
  // in a document of `markPagesOf` pages (-1: of any count, as no dictionary holds one); nothing
  // when that could not be told for sure.
  std::optional<std::vector<int32_t>> markPages;
  int32_t markPagesOf = -1;
};

// Looks at the catalog's metadata and every page's content streams (each object once); a stream
// that may inflate far (filters chained, or a large compressed length) is decoded with a bound.
// Nothing is found when qpdf cannot read the file, nor when a scan of the bytes alone shows that
// no such stream can be there (StreamsProvablyWithinLimits): then qpdf is not asked at all.
// With `marks`, the stored-mark answer above is worked out too.
//
// With `later`, opening need not wait for the whole file: when the first page (and the metadata)
// can be drawn as they are, nothing is returned to blank and *later is set to the look at the rest
// of the file, running on a thread of its own. PDFium may then open the file as it is and draw its
// first page, and nothing else, until AwaitLaterStreamCheck has given that look's answer. *later
// stays null when the whole file was looked at already.
//
// With `later`, `openable` is called (on the calling thread, before the first page is looked at)
// once PDFium may open the file as it is: its object streams and its metadata are within the
// limits and qpdf read it without repair. PDFium may then open the file while the look goes on,
// but loads none of its pages before FindOversizedStreams has returned; when that answer has
// streams to blank, the file is opened again from the copy without them.
struct LaterStreamCheck;
OversizedStreams FindOversizedStreams(const SharedBytes& bytes, const std::string& password, bool marks = false,
                                      std::shared_ptr<LaterStreamCheck>* later = nullptr,
                                      const std::function<void()>& openable = {});
// Waits for the look at the rest of the file and gives what it found, as FindOversizedStreams
// would have at once (any thread, as often as asked).
OversizedStreams AwaitLaterStreamCheck(LaterStreamCheck& later);

// qpdf's reading of a whole file may hold hundreds of MB: the look at the rest of a file, running
// beside the worker, and the count of a form's fields (CountFormFields) take turns, so that the
// two are never held at once.
std::unique_lock<std::mutex> TakeWholeFileTurn();

// qpdf lets go of a long document slowly (its every object, one by one), and the caller's answer
// waits for that: the parse is dropped on a thread of its own, with the bytes it reads from.
void ReleaseParseAside(std::shared_ptr<QPDF> pdf, SharedBytes bytes);

// The bytes with the given ranges set to zero.
ByteVector WithRangesBlanked(const ByteVector& bytes, const std::vector<std::pair<size_t, size_t>>& ranges);

// The messages about pages shown blank for that reason, and about pages drawn without a part.
std::wstring MessageOversizedPages(const std::wstring& name, size_t pages);
std::wstring MessagePartsLeftOut(const std::wstring& name, size_t pages);
