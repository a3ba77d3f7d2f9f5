#include "engine/guards/StreamLimits.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "engine/guards/Bounds.h"
#include "engine/guards/DeclaredCosts.h"
#include "engine/guards/DrawExpansion.h"
#include "engine/guards/InlinePictures.h"
#include "engine/guards/JpegSegments.h"
#include "engine/guards/PageTreeDepth.h"
#include "engine/guards/StreamBoundScan.h"

namespace {

struct OverLimit {};

// Counts what flows into it and stops the decode once past the limit. With a watch, what flows is
// content whose inline pictures are decoded as it passes: one past the watch's limit counts as the
// whole stream past its own.
class CountingSink : public Pipeline {
 public:
  explicit CountingSink(uint64_t limit, InlinePictureWatch* watch = nullptr, std::string* kept = nullptr)
      : Pipeline("count", nullptr), limit_(limit), watch_(watch), kept_(kept) {}
  void write(unsigned char const* data, size_t length) override {
    total_ += length;
    if (kept_ && total_ <= limit_) kept_->append(reinterpret_cast<const char*>(data), length);
    if (watch_ && !WatchInlinePictures(*watch_, data, length)) total_ = std::max(total_, limit_ + 1);
    if (total_ > limit_) throw OverLimit();
  }
  void finish() override {}
  uint64_t total() const { return total_; }

 private:
  uint64_t limit_;
  InlinePictureWatch* watch_;
  std::string* kept_;  // what flowed, when asked, up to the limit
  uint64_t total_ = 0;
};

// What the stream decodes to up to limit + 1; with a watch, its inline pictures are decoded too
// (past the limit when one of them is).
uint64_t WatchedDecodedSize(QPDFObjectHandle stream, uint64_t limit, InlinePictureWatch* watch,
                            std::string* kept = nullptr) {
  CountingSink sink(limit, watch, kept);
  try {
    stream.pipeStreamData(&sink, 0, qpdf_dl_specialized, true, false);
  } catch (...) {  // OverLimit, or a decode error
  }
  return sink.total();
}

// Where the cross-reference places an object written plainly in the file (-1 for none): from the
// places `plain` read off qpdf's table once, else from qpdf's table itself. qpdf hands its table out
// as a copy of every row, and taking it for each stream blanked made the look over a file of a
// million small objects and 200 oversized pages copy 200 million rows.
qpdf_offset_t PlacedAt(QPDF& pdf, const PlainObjects& plain, QPDFObjGen og) {
  if (plain.input) return PlainObjectStart(plain, og);
  const std::map<QPDFObjGen, QPDFXRefEntry> xref = pdf.getXRefTable();
  auto entry = xref.find(og);
  return entry != xref.end() && entry->second.getType() == 1 ? entry->second.getOffset() : -1;
}

// Where the stream's data lies in the file: after the first "stream" keyword from the object's start
// in the cross-reference table and its line end, for as many bytes as /Length says (within the file).
// With `whole`, from the object's start on: its number and dictionary too, so that no reader finds
// the object at all.
bool StreamDataRange(QPDF& pdf, const ByteVector& bytes, const PlainObjects& plain, QPDFObjectHandle stream,
                     std::pair<size_t, size_t>& range, bool whole = false) {
  const qpdf_offset_t at = PlacedAt(pdf, plain, stream.getObjGen());
  if (at < 0 || static_cast<uint64_t>(at) >= bytes.size()) return false;
  static const char kKeyword[] = "stream";
  const char* begin = reinterpret_cast<const char*>(bytes.data());
  const char* end = begin + bytes.size();
  const char* found = std::search(begin + at, end, kKeyword, kKeyword + 6);
  if (found == end) return false;
  const char* data = found + 6;
  if (data < end && *data == '\r') ++data;
  if (data < end && *data == '\n') ++data;
  QPDFObjectHandle length = stream.getDict().getKey("/Length");
  const size_t left = static_cast<size_t>(end - data);
  size_t n = length.isInteger() && length.getIntValue() > 0 ? static_cast<size_t>(length.getIntValue()) : left;
  n = std::min(n, left);
  // A /Length that does not reach the endstream keyword is not believed: readers take the data up
  // to that keyword.
  static const char kEnd[] = "endstream";
  const char* after = data + n;
  while (after < end && (*after == '\r' || *after == '\n' || *after == ' ')) ++after;
  if (static_cast<size_t>(end - after) < 9 || !std::equal(kEnd, kEnd + 9, after)) {
    const char* keyword = std::search(data, end, kEnd, kEnd + 9);
    if (keyword != end) n = static_cast<size_t>(keyword - data);
  }
  range = {static_cast<size_t>(data - begin), n};
  if (whole) range = {static_cast<size_t>(at), range.first + n - static_cast<size_t>(at)};
  return range.second > 0;
}

// Every page's content streams (each object once), added up per page; a page over the limit has
// the stream that took it over blanked.
template <typename Blank>
void FindOversizedPages(const std::vector<QPDFObjectHandle>& pages, Blank& blank, OversizedStreams& found,
                        std::set<QPDFObjGen>& seen, const std::function<void()>& betweenPages = {}) {
  std::set<QPDFObjGen> over;
  std::set<std::vector<QPDFObjGen>> arraysWatched;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (betweenPages) betweenPages();
    QPDFObjectHandle page = pages[p];
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray())
      streams = contents.getArrayAsVector();
    else
      streams.push_back(contents);
    uint64_t total = 0;
    bool pageOver = false;
    for (QPDFObjectHandle& stream : streams) {
      if (!stream.isStream()) continue;
      const QPDFObjGen id = stream.getObjGen();
      if (over.count(id)) pageOver = true;
      if (!seen.insert(id).second) continue;
      total += StreamSizeBound(stream, kMaxPageContentBytes, true);
      if (total > kMaxPageContentBytes) {
        over.insert(id);
        blank(stream);
        pageOver = true;
      }
    }
    // Readers read a page's streams as one, a space between them: an inline picture may begin in
    // one and its data run on into the next. The stream where its data goes past the limit is
    // blanked. Each list of streams is looked at once.
    std::vector<QPDFObjGen> ids;
    for (QPDFObjectHandle& stream : streams)
      if (stream.isStream()) ids.push_back(stream.getObjGen());
    if (ids.size() > 1 && !pageOver && arraysWatched.insert(ids).second) {
      InlinePictureWatch watch = MakeInlinePictureWatch(kMaxPageContentBytes, kMaxHeldJpegBytes);
      static const unsigned char kSpace = ' ';
      for (QPDFObjectHandle& stream : streams) {
        if (!stream.isStream()) continue;
        if (WatchedDecodedSize(stream, kMaxPageContentBytes, &watch) > kMaxPageContentBytes ||
            !WatchInlinePictures(watch, &kSpace, 1)) {
          if (over.insert(stream.getObjGen()).second) blank(stream);
          pageOver = true;
          break;
        }
      }
    }
    if (pageOver) found.pages.push_back(static_cast<int32_t>(p));
  }
}

// Pages whose drawing expands past what a page may take (DrawExpansion): the streams that carry
// the expansion are blanked.
template <typename Blank>
void FindExpandingPages(const std::vector<QPDFObjectHandle>& pages, Blank& blank, OversizedStreams& found,
                        const std::function<void()>& betweenPages = {}, const PlainObjects* plain = nullptr) {
  ExpandingStreams expanding = FindExpandingStreams(pages, kMaxPageContentBytes, betweenPages, plain);
  for (QPDFObjectHandle& stream : expanding.streams) blank(stream);
  found.pages.insert(found.pages.end(), expanding.pages.begin(), expanding.pages.end());
  found.partPages.insert(found.partPages.end(), expanding.partPages.begin(), expanding.partPages.end());
}

// The filters a reader decodes when it reads the stream whole, by their full names, with their
// parameters: those before the first picture filter or unknown name (readers leave the data from
// there to a picture's decoder). False when a filter or its parameters are given by reference.
bool ReadWholeFilters(QPDFObjectHandle dict, QPDFObjectHandle& filters, QPDFObjectHandle& parms) {
  static const std::map<std::string, std::string> kDecoded = {
      {"/FlateDecode", "/FlateDecode"},         {"/Fl", "/FlateDecode"},   {"/LZWDecode", "/LZWDecode"},
      {"/LZW", "/LZWDecode"},                   {"/RunLengthDecode", "/RunLengthDecode"},
      {"/RL", "/RunLengthDecode"},              {"/ASCIIHexDecode", "/ASCIIHexDecode"},
      {"/AHx", "/ASCIIHexDecode"},              {"/ASCII85Decode", "/ASCII85Decode"},
      {"/A85", "/ASCII85Decode"}};
  QPDFObjectHandle filter = dict.getKey("/Filter"), given = dict.getKey("/DecodeParms");
  if (filter.isIndirect() || given.isIndirect()) return false;
  std::vector<QPDFObjectHandle> names = filter.isArray() ? filter.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
  if (filter.isName()) names.push_back(filter);
  filters = QPDFObjectHandle::newArray();
  parms = QPDFObjectHandle::newArray();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].isIndirect()) return false;
    if (!names[i].isName()) break;
    auto known = kDecoded.find(names[i].getName());
    if (known == kDecoded.end()) break;
    QPDFObjectHandle parm = given.isArray() ? given.getArrayItem(static_cast<int>(i))
                            : i == 0        ? given
                                            : QPDFObjectHandle::newNull();
    if (parm.isIndirect()) return false;
    filters.appendItem(QPDFObjectHandle::newName(known->second));
    parms.appendItem(parm.isDictionary() ? parm.unsafeShallowCopy() : QPDFObjectHandle::newNull());
  }
  return true;
}

// The bytes the data decodes to under the filters and their parameters, counted up to limit + 1,
// through a stream of its own in a document of its own.
uint64_t DecodedSizeUnder(std::string data, QPDFObjectHandle filters, QPDFObjectHandle parms, uint64_t limit,
                          InlinePictureWatch* watch = nullptr, std::string* kept = nullptr) {
  QPDF pdf;
  pdf.emptyPDF();
  const long long length = static_cast<long long>(data.size());
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, std::move(data));
  QPDFObjectHandle own = QPDFObjectHandle::newDictionary();
  own.replaceKey("/Filter", filters);
  own.replaceKey("/DecodeParms", parms);
  own.replaceKey("/Length", QPDFObjectHandle::newInteger(length));
  stream.replaceDict(own);
  return WatchedDecodedSize(stream, limit, watch, kept);
}

// A decode of content up to limit + 1 with its inline pictures watched against the same limit.
uint64_t ContentSizeUnder(std::string data, QPDFObjectHandle filters, QPDFObjectHandle parms, uint64_t limit) {
  InlinePictureWatch watch = MakeInlinePictureWatch(limit, kMaxHeldJpegBytes);
  return DecodedSizeUnder(std::move(data), filters, parms, limit, &watch);
}

}  // namespace

uint64_t PictureBytes(int64_t width, int64_t height, int64_t bitsPerComponent, int samples) {
  if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20)) return 0;
  const uint64_t bpc = bitsPerComponent >= 1 && bitsPerComponent <= 16 ? static_cast<uint64_t>(bitsPerComponent) : 16;
  const uint64_t row = (static_cast<uint64_t>(width) * static_cast<uint64_t>(samples) * bpc + 7) / 8 + 1;
  return row * static_cast<uint64_t>(height) + (1 << 20);
}

uint64_t PictureBytesOf(const DeclaredPicture& picture) {
  if (!picture.image || !picture.sized) return 0;
  const int samples = picture.space == DeclaredPicture::kGray ? 1 : picture.space == DeclaredPicture::kRGB ? 3 : 4;
  return PictureBytes(picture.width, picture.height, picture.bitsPerComponent, samples);
}

uint64_t BoundedDecodedSize(QPDFObjectHandle stream, uint64_t limit, bool content) {
  InlinePictureWatch watch = MakeInlinePictureWatch(limit, kMaxHeldJpegBytes);
  return WatchedDecodedSize(stream, limit, content ? &watch : nullptr);
}

bool DecodedWithin(QPDFObjectHandle stream, uint64_t limit, std::string& out) {
  out.clear();
  bool decoded = false;
  CountingSink sink(limit, nullptr, &out);
  try {
    decoded = stream.pipeStreamData(&sink, 0, qpdf_dl_specialized, true, false);
  } catch (...) {  // OverLimit, or a decode error
    return false;
  }
  return decoded && sink.total() <= limit;
}

uint64_t StreamSizeBound(QPDFObjectHandle stream, uint64_t limit, bool content) {
  // Content read whole: its inline pictures are decoded as readers decode them. Short stored
  // content is looked at as it is (it may still hold a JPEG that says it is as large as any).
  if (content) {
    if (!stream.getDict().getKey("/Filter").isNull()) return BoundedDecodedSize(stream, limit, true);
    InlinePictureWatch watch = MakeInlinePictureWatch(limit, kMaxHeldJpegBytes);
    CountingSink stored(limit / kMaxInlineRatio, &watch);
    try {
      stream.pipeStreamData(&stored, 0, qpdf_dl_none, true, false);
    } catch (...) {  // OverLimit, or data that cannot be read
    }
    if (stored.total() > limit / kMaxInlineRatio) return BoundedDecodedSize(stream, limit, true);
    if (watch.over) return limit + 1;
  }
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  const int filters = filter.isArray() ? filter.getArrayNItems() : filter.isName() ? 1 : 0;
  QPDFObjectHandle first = filter.isArray() && filters > 0 ? filter.getArrayItem(0) : filter;
  QPDFObjectHandle length = dict.getKey("/Length");
  const uint64_t raw = length.isInteger() && length.getIntValue() > 0 ? static_cast<uint64_t>(length.getIntValue()) : 0;
  const bool flate = first.isName() && (first.getName() == "/FlateDecode" || first.getName() == "/Fl");
  if (filters == 0) return 0;
  // /Length may understate the data (readers find its end by the endstream keyword): the bytes qpdf
  // reads count, counted as they flow rather than copied.
  const uint64_t most = limit / kMaxFlateRatio;
  if (filters == 1 && flate && raw <= most) {
    CountingSink stored(most);
    try {
      stream.pipeStreamData(&stored, 0, qpdf_dl_none, true, false);
    } catch (...) {  // OverLimit, or data that cannot be read
    }
    if (stored.total() <= most) return 0;
  }
  return BoundedDecodedSize(stream, limit);
}

uint64_t BoundedDecodedSize(const std::string& encodedStreamData, const std::string& filterName, uint64_t limit) {
  return DecodedSizeUnder(encodedStreamData, QPDFObjectHandle::parse(filterName), QPDFObjectHandle::newNull(), limit);
}

namespace {

// ReadWholeFilters of a stream dictionary written in `dictionary` (its text as in the file), read
// into `pdf`; false when it is no dictionary. Throws what qpdf throws for text it cannot read.
bool WholeFiltersWritten(QPDF& pdf, const std::string& dictionary, QPDFObjectHandle& filters,
                         QPDFObjectHandle& parms) {
  pdf.emptyPDF();
  QPDFObjectHandle dict = QPDFObjectHandle::parse(&pdf, dictionary, "stream dictionary");
  return dict.isDictionary() && ReadWholeFilters(dict, filters, parms);
}

}  // namespace

std::optional<uint64_t> BoundedDecodedSizeUnder(const unsigned char* data, size_t size, const std::string& dictionary,
                                                uint64_t limit) {
  try {
    QPDF pdf;
    QPDFObjectHandle filters, parms;
    if (!WholeFiltersWritten(pdf, dictionary, filters, parms)) return std::nullopt;
    if (filters.getArrayNItems() == 0) return size;
    return DecodedSizeUnder(std::string(reinterpret_cast<const char*>(data), size), filters, parms, limit);
  } catch (...) {  // a dictionary qpdf cannot read
    return std::nullopt;
  }
}

bool WatchInlinePicturesUnder(InlinePictureWatch& watch, const unsigned char* data, size_t size,
                              const std::string& dictionary, uint64_t decodeLimit) {
  try {
    QPDF pdf;
    QPDFObjectHandle filters, parms;
    if (!WholeFiltersWritten(pdf, dictionary, filters, parms)) return false;
    if (filters.getArrayNItems() == 0) return WatchInlinePictures(watch, data, size);
    const uint64_t decoded =
        DecodedSizeUnder(std::string(reinterpret_cast<const char*>(data), size), filters, parms, decodeLimit, &watch);
    return decoded <= decodeLimit && !watch.over;
  } catch (...) {  // a dictionary qpdf cannot read
    return false;
  }
}

namespace {

// What a reader that reads the stream whole decodes (ReadWholeFilters), up to limit + 1; with
// `content`, past the limit too when an inline picture of it is (any stream but a picture may be
// read as content: a form, a pattern, an appearance, a glyph).
uint64_t WholeReadSize(QPDFObjectHandle stream, uint64_t limit, bool content) {
  try {
    QPDFObjectHandle filters, parms;
    QPDFObjectHandle dict = stream.getDict();
    if (!ReadWholeFilters(dict, filters, parms)) return BoundedDecodedSize(stream, limit, content);
    QPDFObjectHandle all = dict.getKey("/Filter");
    const int written = all.isArray() ? all.getArrayNItems() : all.isNull() ? 0 : 1;
    const int decoded = filters.getArrayNItems();
    if (decoded == written) return StreamSizeBound(stream, limit, content);  // every filter is decoded
    if (decoded == 0 && !content) return 0;  // nothing inflates it
    // The filters before a picture's: decoded from a copy of the stored data under them alone.
    std::shared_ptr<Buffer> stored = stream.getRawStreamData();
    std::string data(reinterpret_cast<const char*>(stored->getBuffer()), stored->getSize());
    return content ? ContentSizeUnder(std::move(data), filters, parms, limit)
                   : DecodedSizeUnder(std::move(data), filters, parms, limit);
  } catch (...) {  // parameters qpdf will not copy: the whole chain is measured
    return BoundedDecodedSize(stream, limit, content);
  }
}

// Whether a stream whose last filter is DCTDecode holds a JPEG a reader decodes within bounds
// (JpegDecodesWithin): its stored data (decrypted), or what the filters before DCTDecode make of it,
// of which the first 64 MB are read.
bool JpegOfStreamFits(QPDFObjectHandle stream) {
  QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
  QPDFObjectHandle last = filter.isArray() && filter.getArrayNItems() > 0
                              ? filter.getArrayItem(filter.getArrayNItems() - 1)
                              : filter;
  if (!last.isNameAndEquals("/DCTDecode") && !last.isNameAndEquals("/DCT")) return true;
  try {
    QPDFObjectHandle filters, parms;
    const bool before = ReadWholeFilters(stream.getDict(), filters, parms) && filters.getArrayNItems() > 0;
    if (!before) {
      // Most pictures tell from their first bytes that they are decoded a row at a time.
      std::string head;
      CountingSink first(64 * 1024, nullptr, &head);
      try {
        stream.pipeStreamData(&first, 0, qpdf_dl_none, true, false);
      } catch (...) {  // OverLimit: enough read
      }
      if (JpegHeldBytes(reinterpret_cast<const unsigned char*>(head.data()), head.size()) == uint64_t{0}) return true;
    }
    std::shared_ptr<Buffer> stored = stream.getRawStreamData();
    std::string data(reinterpret_cast<const char*>(stored->getBuffer()), stored->getSize());
    if (before) {
      std::string decoded;
      DecodedSizeUnder(std::move(data), filters, parms, 64u << 20, nullptr, &decoded);
      data = std::move(decoded);
    }
    return JpegDecodesWithin(reinterpret_cast<const unsigned char*>(data.data()), data.size(), kMaxHeldJpegBytes);
  } catch (...) {  // data qpdf cannot read: no reader decodes it either
    return true;
  }
}

// Whether the page's resources or annotations lead to one of the objects, within a few levels and
// a bounded number of steps.
bool PageLeadsTo(QPDFObjectHandle page, const std::set<QPDFObjGen>& objects) {
  std::vector<std::pair<QPDFObjectHandle, int>> todo{{page.getKey("/Resources"), 0}, {page.getKey("/Annots"), 0}};
  std::set<QPDFObjGen> visited;
  for (size_t steps = 0; !todo.empty() && steps < 20000; ++steps) {
    auto [at, depth] = todo.back();
    todo.pop_back();
    if (at.isIndirect()) {
      if (objects.count(at.getObjGen())) return true;
      if (!visited.insert(at.getObjGen()).second) continue;
    }
    if (depth >= 8) continue;
    if (at.isStream()) at = at.getDict();
    if (at.isDictionary())
      for (auto& [key, value] : at.ditems())
        if (key != "/Parent" && key != "/P") todo.emplace_back(value, depth + 1);
    if (at.isArray())
      for (QPDFObjectHandle item : at.aitems()) todo.emplace_back(item, depth + 1);
  }
  return false;
}

// PictureBytes of a stream dictionary that says it is a picture; 0 for any other.
uint64_t PictureBytesOf(QPDFObjectHandle dict) {
  QPDFObjectHandle subtype = dict.getKey("/Subtype"), width = dict.getKey("/Width"), height = dict.getKey("/Height");
  QPDFObjectHandle bits = dict.getKey("/BitsPerComponent"), space = dict.getKey("/ColorSpace");
  DeclaredPicture picture;
  picture.image = subtype.isNameAndEquals("/Image");
  picture.sized = width.isInteger() && height.isInteger();
  picture.width = picture.sized ? width.getIntValue() : 0;
  picture.height = picture.sized ? height.getIntValue() : 0;
  picture.bitsPerComponent = bits.isInteger() ? bits.getIntValue() : 0;
  picture.space = space.isNameAndEquals("/DeviceGray")  ? DeclaredPicture::kGray
                  : space.isNameAndEquals("/DeviceRGB") ? DeclaredPicture::kRGB
                                                        : DeclaredPicture::kOther;
  return PictureBytesOf(picture);
}

// Whether a stream other than a page's content, which a reader may read whole, stays within the
// limits; `mask` when some picture uses it as its mask. A stream that does not is to be blanked:
// whole (`whole` set) when what it declares is past them, for that does not shrink with its data.
bool OtherStreamFits(QPDFObjectHandle object, bool mask, bool& whole) {
  whole = false;
  QPDFObjectHandle type = object.getDict().getKey("/Type");
  if (type.isName() && (type.getName() == "/ObjStm" || type.getName() == "/XRef")) return true;
  // What PDFium holds or spends by a size the object declares does not shrink with its data:
  // the object is left out whole (a picture is drawn without such a mask).
  if (!DeclaredCostFits(object, mask)) {
    whole = true;
    return false;
  }
  const uint64_t picture = std::min(PictureBytesOf(object.getDict()), kMaxPictureBytes);
  const uint64_t allowed = std::max(kMaxPageContentBytes, picture);
  return WholeReadSize(object, allowed, picture == 0) <= allowed && JpegOfStreamFits(object);
}

// Every other stream written in the file (streams are never packed in object streams) that a
// reader may read whole: a form, a pattern, an appearance, a font, a color profile. One beyond the
// content limit is blanked, and the pages that lead to it (and are not blank) are listed as drawn
// without a part.
template <typename Blank>
void FindOversizedOtherStreams(QPDF& pdf, Blank& blank, OversizedStreams& found, const std::set<QPDFObjGen>& done,
                               bool listPages, const std::function<void()>& between, const PlainObjects& plain) {
  std::set<QPDFObjGen> over, masks;
  // An object whose text shows it is no stream is not built: qpdf would keep it till the end.
  auto noStream = [&plain](QPDFObjGen id) {
    const PlainObjectLook text = LookAtPlainObject(plain, id);
    return text.certain && !text.stream;
  };
  for (const QPDFObjGen id : plain.written) {
    if (between) between();
    if (noStream(id)) continue;
    QPDFObjectHandle object = pdf.getObjectByObjGen(id);
    if (!object.isStream()) continue;
    for (const char* key : {"/SMask", "/Mask"}) {
      QPDFObjectHandle mask = object.getDict().getKey(key);
      if (mask.isStream()) masks.insert(mask.getObjGen());
    }
  }
  for (const QPDFObjGen id : plain.written) {
    if (between) between();
    if (done.count(id) || noStream(id)) continue;
    QPDFObjectHandle object = pdf.getObjectByObjGen(id);
    if (!object.isStream()) continue;
    bool whole = false;
    if (OtherStreamFits(object, masks.count(id) > 0, whole)) continue;
    blank(object, whole);
    over.insert(id);
  }
  if (over.empty() || !listPages) return;
  const std::set<int32_t> blankPages(found.pages.begin(), found.pages.end());
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  for (size_t p = 0; p < pages.size(); ++p) {
    if (between) between();
    if (!blankPages.count(static_cast<int32_t>(p)) && PageLeadsTo(pages[p], over))
      found.partPages.push_back(static_cast<int32_t>(p));
  }
}

// The first page as readers find it, when the way down the page tree to it is so plain that every
// reader takes the same page: each node an indirect dictionary of its type, met once, whose first
// kid is the next. Null otherwise.
// A node written plainly in `bytes` is read from them (FirstKidOfPageTreeNode), not by qpdf, which
// would make an object of every reference in its /Kids: a second's work in a flat tree of 100,000
// pages.
QPDFObjectHandle PlainFirstPage(QPDF& pdf, const ByteVector& bytes) {
  QPDFObjectHandle node = pdf.getRoot().getKey("/Pages");
  std::set<QPDFObjGen> met;
  // qpdf's offsets count from the header: with anything before it, every node is left to qpdf.
  // (The table is looked at where qpdf keeps it, not copied: it holds every object of the file.)
  static const std::map<QPDFObjGen, QPDFXRefEntry> kNoTable;
  const std::map<QPDFObjGen, QPDFXRefEntry>& table =
      bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0 ? pdf.getXRefTable() : kNoTable;
  for (int depth = 0; depth <= kMaxPageTreeDepth; ++depth) {
    if (node.isIndirect()) {
      const QPDFObjGen id = node.getObjGen();
      const auto entry = table.find(id);
      int64_t kid = 0, kidGeneration = 0;
      if (entry != table.end() && entry->second.getType() == 1 &&
          FirstKidOfPageTreeNode(bytes.data(), bytes.size(), static_cast<size_t>(entry->second.getOffset()),
                                 id.getObj(), id.getGen(), kid, kidGeneration)) {
        if (!met.insert(id).second) break;
        node = pdf.getObject(static_cast<int>(kid), static_cast<int>(kidGeneration));
        continue;
      }
    }
    if (!node.isDictionary() || !node.isIndirect() || !met.insert(node.getObjGen()).second) break;
    if (!node.hasKey("/Kids"))
      return depth > 0 && node.getKey("/Type").isNameAndEquals("/Page") ? node : QPDFObjectHandle();
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!node.getKey("/Type").isNameAndEquals("/Pages") || !kids.isArray() || kids.getArrayNItems() == 0) break;
    node = kids.getArrayItem(0);
  }
  return QPDFObjectHandle();
}

}  // namespace

QPDFObjectHandle PlainPageAt(QPDF& pdf, PlainPageWalk& walk, size_t index, const std::function<void()>& between) {
  if (!walk.begun) {
    walk.begun = true;
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isIndirect() || !root.isDictionary() || !root.getKey("/Type").isNameAndEquals("/Pages") ||
        !root.getKey("/Kids").isArray()) {
      walk.plain = false;
    } else {
      walk.met.insert(root.getObjGen());
      walk.path.emplace_back(root.getKey("/Kids"), 0);
    }
  }
  for (size_t steps = 1; walk.plain && walk.pages.size() <= index && !walk.path.empty(); ++steps) {
    // Another reader may take the walk on while it waits here: the walk is whole between two steps.
    if (between && steps % 64 == 0) between();
    if (!walk.plain || walk.pages.size() > index || walk.path.empty()) break;
    auto& [kids, next] = walk.path.back();
    if (next >= kids.getArrayNItems()) {
      walk.path.pop_back();
      continue;
    }
    QPDFObjectHandle kid = kids.getArrayItem(next++);
    if (!kid.isIndirect() || !kid.isDictionary() || !walk.met.insert(kid.getObjGen()).second) {
      walk.plain = false;
      break;
    }
    if (!kid.hasKey("/Kids")) {
      if (!kid.getKey("/Type").isNameAndEquals("/Page")) {
        walk.plain = false;
        break;
      }
      walk.pages.push_back(kid);
      continue;
    }
    QPDFObjectHandle below = kid.getKey("/Kids");
    if (!kid.getKey("/Type").isNameAndEquals("/Pages") || !below.isArray() ||
        walk.path.size() >= static_cast<size_t>(kMaxPageTreeDepth)) {
      walk.plain = false;
      break;
    }
    walk.path.emplace_back(below, 0);
  }
  return index < walk.pages.size() ? walk.pages[index] : QPDFObjectHandle();
}

namespace {

// Every stream the page may be drawn with, besides its content: what its resources (its own or
// inherited), its annotations and the form's default resources lead to, through any key but those
// that lead to other pages or to actions. False when that is more than kMaxFirstPageObjects
// objects to look at.
bool StreamsOfPage(QPDF& pdf, QPDFObjectHandle page, std::vector<QPDFObjectHandle>& streams) {
  std::vector<QPDFObjectHandle> todo{page.getKey("/Annots")};
  QPDFObjectHandle at = page;
  for (int depth = 0; depth < 64 && at.isDictionary(); ++depth, at = at.getKey("/Parent")) {
    if (!at.hasKey("/Resources")) continue;
    todo.push_back(at.getKey("/Resources"));
    break;
  }
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (form.isDictionary()) todo.push_back(form.getKey("/DR"));
  std::set<QPDFObjGen> visited;
  size_t steps = 0;
  while (!todo.empty()) {
    if (++steps > kMaxFirstPageObjects) return false;
    QPDFObjectHandle item = todo.back();
    todo.pop_back();
    if (item.isIndirect() && !visited.insert(item.getObjGen()).second) continue;
    if (item.isStream()) {
      streams.push_back(item);
      item = item.getDict();
    }
    if (item.isDictionary()) {
      for (auto& [key, value] : item.ditems())
        if (key != "/Parent" && key != "/P" && key != "/Dest" && key != "/A" && key != "/AA" && key != "/IRT")
          todo.push_back(value);
    } else if (item.isArray()) {
      for (QPDFObjectHandle value : item.aitems()) todo.push_back(value);
    }
  }
  return true;
}

}  // namespace

bool MetadataFits(QPDF& pdf) {
  QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
  return !metadata.isStream() || StreamSizeBound(metadata, kMaxMetadataBytes) <= kMaxMetadataBytes;
}

bool FirstPageFits(QPDF& pdf, const ByteVector& bytes) { return PageFits(pdf, PlainFirstPage(pdf, bytes)); }

bool PageFits(QPDF& pdf, QPDFObjectHandle page) {
  if (!page.isDictionary()) return false;
  const std::vector<QPDFObjectHandle> first{page};
  bool over = false;
  auto blank = [&over](QPDFObjectHandle, bool = false) { over = true; };
  OversizedStreams found;
  std::set<QPDFObjGen> content;
  FindOversizedPages(first, blank, found, content);
  std::vector<QPDFObjectHandle> streams;
  if (over || !StreamsOfPage(pdf, page, streams)) return false;
  std::set<QPDFObjGen> masks;
  for (QPDFObjectHandle& stream : streams)
    for (const char* key : {"/SMask", "/Mask"}) {
      QPDFObjectHandle mask = stream.getDict().getKey(key);
      if (mask.isStream()) masks.insert(mask.getObjGen());
    }
  for (QPDFObjectHandle& stream : streams) {
    bool whole = false;
    if (!content.count(stream.getObjGen()) && !OtherStreamFits(stream, masks.count(stream.getObjGen()) > 0, whole))
      return false;
  }
  FindExpandingPages(first, blank, found);
  return !over && found.pages.empty() && found.partPages.empty();
}

void LookAtWholeFile(QPDF& pdf, const ByteVector& bytes, bool sizesProved, OversizedStreams& found,
                     const std::function<void()>& pagesRead, const std::function<void()>& between,
                     const PlainObjects* given) {
  const PlainObjects own = given ? PlainObjects{} : FindPlainObjects(pdf, bytes);
  const PlainObjects& plain = given ? *given : own;
  auto blank = [&](QPDFObjectHandle stream, bool whole = false) {
    std::pair<size_t, size_t> range;
    if (StreamDataRange(pdf, bytes, plain, stream, range, whole)) found.ranges.push_back(range);
  };
  std::set<QPDFObjGen> measured;
  QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
  if (metadata.isStream()) {
    measured.insert(metadata.getObjGen());
    if (StreamSizeBound(metadata, kMaxMetadataBytes) > kMaxMetadataBytes) blank(metadata);
  }
  // A tree too deep for qpdf's recursive walk is left to PDFium, which reads it without one.
  const bool withinDepth = PageTreeWithinDepth(pdf);
  if (withinDepth) {
    if (!sizesProved) FindOversizedPages(pdf.getAllPages(), blank, found, measured, between);
    FindExpandingPages(pdf.getAllPages(), blank, found, between, &plain);
    if (pagesRead) pagesRead();
  }
  if (!sizesProved) FindOversizedOtherStreams(pdf, blank, found, measured, withinDepth, between, plain);
}

void TidyFound(OversizedStreams& found) {
  std::sort(found.ranges.begin(), found.ranges.end());
  found.ranges.erase(std::unique(found.ranges.begin(), found.ranges.end()), found.ranges.end());
  for (std::vector<int32_t>* list : {&found.pages, &found.partPages}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  std::vector<int32_t> parts;
  std::set_difference(found.partPages.begin(), found.partPages.end(), found.pages.begin(), found.pages.end(),
                      std::back_inserter(parts));
  found.partPages = std::move(parts);
}


std::shared_ptr<QPDF> ParseForLimits(const ByteVector& bytes, const std::string& password) {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processMemoryFile("limits", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                         password.empty() ? nullptr : password.c_str());
  return pdf;
}

ByteVector WithRangesBlanked(const ByteVector& bytes, const std::vector<std::pair<size_t, size_t>>& ranges) {
  ByteVector out = bytes;
  for (const auto& [at, n] : ranges)
    if (at < out.size()) std::memset(out.data() + at, 0, std::min(n, out.size() - at));
  return out;
}
