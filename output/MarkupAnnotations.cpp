/*
 * Writes marks into a PDF as annotations and takes the program's own ones out again.
 * AddMarkupAnnotation maps a mark from the displayed page to PDF coordinates, builds the standard
 * keys and appearance other readers use, and stores the full mark as a record under /TessaroData.
 * IsReadBackAnnotation tells whether such a record can be turned back into a mark, and
 * RemoveOwnAnnotations drops the entries that pass this test. An annotation whose record cannot be
 * read back therefore stays on its page.
 */
#include "output/MarkupAnnotations.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "engine/guards/Bounds.h"
#include "engine/ImageDecode.h"
#include "engine/MarkupRecord.h"
#include "engine/PageServices.h"
#include "output/TextUtf8.h"

namespace {

// Goes through AnnotationNumber, so the file holds the shortened text and not a double formatted
// by qpdf.
QPDFObjectHandle Real(double value) { return QPDFObjectHandle::newReal(AnnotationNumber(value)); }

QPDFObjectHandle RealArray(const std::vector<double>& values) {
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  for (double v : values) array.appendItem(Real(v));
  return array;
}

// The names are used as keys unchanged, so they must already carry the leading slash that qpdf
// expects.
QPDFObjectHandle ResourceDictionary(const ObjectMap& map) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  for (const auto& [name, object] : map) dict.replaceKey(name, object);
  return dict;
}

const char* SubtypeOf(MarkupKind kind) {
  switch (kind) {
    case MarkupKind::Highlight: return "/Highlight";
    case MarkupKind::FreeText: return "/FreeText";
    case MarkupKind::Ink: return "/Ink";
    case MarkupKind::Arrow: return "/Line";
    case MarkupKind::Rectangle: return "/Square";
    case MarkupKind::Ellipse: return "/Circle";
    case MarkupKind::Note: return "/Text";
    default: return "/Stamp";
  }
}

// The text as PDF readers hand it over: a language tag between two U+001B is left out (an
// unclosed one runs to the end).
std::wstring WithoutLanguageTags(const std::wstring& text) {
  // Copies the text up to each opening U+001B and resumes after the closing one: "a", a tag "en"
  // between two marks, then "b" gives "ab".
  std::wstring out;
  size_t at = 0;
  for (;;) {
    size_t open = text.find(L'\x1b', at);
    out += text.substr(at, open == std::wstring::npos ? std::wstring::npos : open - at);
    if (open == std::wstring::npos) return out;
    size_t close = text.find(L'\x1b', open + 1);
    if (close == std::wstring::npos) return out;
    at = close + 1;
  }
}

}  // namespace

// Gives at most three decimals and no exponent, which PDF numbers do not allow: 12.5 becomes
// "12.500" and then "12.5", while 3 becomes "3.000" and then "3".
std::string AnnotationNumber(double value) {
  char text[64];
  snprintf(text, sizeof text, "%.3f", value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value such as -0.0004 prints as "-0.000" and is trimmed to "-0".
  if (s == "-0") s = "0";
  return s;
}

// Asked first: qpdf describes the null it hands back for a missing key, at a cost that counts over
// the links of a long document.
static bool HasRecord(QPDFObjectHandle annot) { return annot.isDictionary() && annot.hasKey("/TessaroData"); }

// Decides what RemoveOwnAnnotations may delete, so a false here keeps the annotation. The checks
// run from cheap to costly: the key, the record's text, then the picture or the quadrilaterals.
bool IsReadBackAnnotation(QPDFObjectHandle annot) {
  if (!HasRecord(annot)) return false;
  QPDFObjectHandle data = annot.getKey("/TessaroData");
  MarkupRecord record;
  if (!data.isString() || !ParseMarkupRecord(WithoutLanguageTags(FromUtf8(data.getUTF8Value())), record)) return false;
  // A stamp whose picture does not decode is not read back on opening: it stays as it is.
  if (record.kind == static_cast<int32_t>(MarkupKind::ImageStamp) &&
      !StampPictureDecodes(DecodeRecordImage(record.image), nullptr))
    return false;
  if (record.kind == static_cast<int32_t>(MarkupKind::Highlight)) {
    // Lines are read from the quadrilaterals, which PDF readers take only from these subtypes.
    static const std::set<std::string> withQuads{"/Link", "/Highlight", "/Underline", "/Squiggly", "/StrikeOut"};
    QPDFObjectHandle subtype = annot.getKey("/Subtype");
    QPDFObjectHandle quads = annot.getKey("/QuadPoints");
    // Eight numbers make one quadrilateral, and a remainder is ignored: 20 numbers count as 2.
    // Fewer than 8 give no line to read, and more than kMaxMarkRects is refused.
    return subtype.isName() && withQuads.count(subtype.getName()) && quads.isArray() && quads.getArrayNItems() >= 8 &&
           static_cast<size_t>(quads.getArrayNItems()) / 8 <= kMaxMarkRects;
  }
  // Any other kind takes its box from /Rect, which PDF readers read whatever it holds (one that is
  // missing or not four numbers reads as an empty box at the origin).
  return true;
}

// Judges the entries in one pass and rebuilds the list in a second. The optional withoutRecord set
// collects indirect objects found to have no record; passing the same set for several pages spares
// looking at a shared object again.
void RemoveOwnAnnotations(QPDFPageObjectHelper page, ObjectSet* withoutRecord) {
  QPDFObjectHandle pageObject = page.getObjectHandle();
  QPDFObjectHandle annots = pageObject.getKey("/Annots");
  if (!annots.isArray()) return;
  // The verdict on each annotation object, so one listed many times is parsed once.
  std::map<QPDFObjGen, bool> readBack;
  std::vector<bool> drops;  // per entry; the new list is made only when one goes
  bool dropped = false;
  int index = 0;
  for (QPDFObjectHandle item : annots.aitems()) {
    const QPDFObjGen object = item.getObjGen();
    bool drop = false;
    // Object number 0 means a direct object, which has no identity to remember a verdict by, so it
    // is judged on the spot.
    if (object.getObj() == 0) {
      drop = index < kMaxPageAnnots && IsReadBackAnnotation(item);
    } else if (!withoutRecord || !withoutRecord->count(object)) {
      auto known = readBack.find(object);
      if (known != readBack.end()) {
        // A known verdict also holds past kMaxPageAnnots, so a repeated object goes from every
        // place in the list; an object first met past the limit stays.
        drop = known->second;
      } else if (index < kMaxPageAnnots) {
        drop = readBack.emplace(object, IsReadBackAnnotation(item)).first->second;
        // Only a missing record is noted for later calls. An object with an unreadable record is
        // remembered in readBack, which lasts for this page alone.
        if (withoutRecord && !HasRecord(item)) withoutRecord->insert(object);
      }
    }
    ++index;
    drops.push_back(drop);
    dropped = dropped || drop;
  }
  if (!dropped) return;
  // A fresh array is put on this page instead of erasing in place, since the old one may be an
  // indirect object that other pages share.
  QPDFObjectHandle kept = QPDFObjectHandle::newArray();
  size_t entry = 0;
  for (QPDFObjectHandle item : annots.aitems())
    if (!drops[entry++]) kept.appendItem(item);
  pageObject.replaceKey("/Annots", kept);
}

// Expects the mark's rects and points in displayed page coordinates, and parts.content already in
// PDF page coordinates. The mark is added to the end of /Annots, on top of the earlier ones.
void AddMarkupAnnotation(QPDF& pdf, QPDFPageObjectHelper page, const PageFrame& frame, const MarkupObject& mark,
                         int32_t userTurns, const AppearanceParts& parts, const std::string& imageBytes) {
  std::vector<double> quads;
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const FloatRect& r : mark.rects) {
    // Top-left, top-right, bottom-left, bottom-right of the rect as displayed.
    const double corners[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
    // Each rect adds 8 numbers to quads, the unit IsReadBackAnnotation counts in. All four corners
    // go into the box because on a turned page the displayed top-left need not have the smallest x
    // or the largest y.
    for (const auto& c : corners) {
      double x = 0, y = 0;
      MapPagePoint(frame, c[0], c[1], x, y);
      quads.push_back(x);
      quads.push_back(y);
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  // Used for both /BBox and /Rect. With the two equal and no /Matrix, readers draw the appearance
  // without moving or scaling it; change one and the other must follow.
  const std::vector<double> box{minX, minY, maxX, maxY};

  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  if (!parts.images.empty()) resources.replaceKey("/XObject", ResourceDictionary(parts.images));
  if (!parts.states.empty()) resources.replaceKey("/ExtGState", ResourceDictionary(parts.states));
  QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&pdf, parts.content);
  QPDFObjectHandle apDict = QPDFObjectHandle::newDictionary();
  apDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  apDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  apDict.replaceKey("/BBox", RealArray(box));
  apDict.replaceKey("/Resources", resources);
  appearance.replaceDict(apDict);
  QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
  ap.replaceKey("/N", appearance);

  QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
  annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  annot.replaceKey("/Subtype", QPDFObjectHandle::newName(SubtypeOf(mark.kind)));
  annot.replaceKey("/Rect", RealArray(box));
  annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
  annot.replaceKey("/AP", ap);
  annot.replaceKey("/P", page.getObjectHandle());
  annot.replaceKey("/C", RealArray({mark.color[0], mark.color[1], mark.color[2]}));
  if (mark.kind == MarkupKind::Highlight) annot.replaceKey("/QuadPoints", RealArray(quads));
  if (mark.kind == MarkupKind::FreeText || mark.kind == MarkupKind::Note)
    annot.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(ToUtf8(mark.text)));
  if (mark.kind == MarkupKind::FreeText) annot.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 12 Tf 0 g"));

  MarkupRecord record;
  // The enum's number is stored in the file, so renumbering MarkupKind would change what saved
  // records mean.
  record.kind = static_cast<int32_t>(mark.kind);
  // Keeps the sum of quarter turns within 0 to 3: a rotation of 3 with 2 user turns gives 5,
  // stored as 1.
  record.turns = (mark.rotation + userTurns) & 3;
  // Sizes in the mark are fractions of the page height: 0.02 on a frame 800 high is stored as 16.
  // The stroke width below works the same way.
  record.textSizePt = mark.textSize * frame.height;
  for (int c = 0; c < 3; ++c) record.rgb[c] = mark.color[c];
  record.filled = mark.filled;
  record.text = mark.text;
  record.strokePt = mark.strokeWidth * frame.height;
  // The mapped points are kept twice: flat for /InkList and /L, and as pairs in the record.
  std::vector<double> points;
  for (const auto& p : mark.points) {
    double x = 0, y = 0;
    MapPagePoint(frame, p, x, y);
    points.push_back(x);
    points.push_back(y);
    record.points.emplace_back(x, y);
  }
  const int32_t kind = static_cast<int32_t>(mark.kind);
  // This compares the enum's number, so reordering MarkupKind also changes which marks get a
  // border width.
  if (kind > 2 && mark.kind != MarkupKind::Note) {
    QPDFObjectHandle border = QPDFObjectHandle::newDictionary();
    border.replaceKey("/W", Real(record.strokePt));
    annot.replaceKey("/BS", border);
  }
  if (mark.kind == MarkupKind::Ink) {
    // /InkList is a list of strokes, each an array of its own; all the mark's points form a single
    // stroke.
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    list.appendItem(RealArray(points));
    annot.replaceKey("/InkList", list);
  }
  // A line needs two ends, so fewer than two points (4 numbers) leave out /L and /LE. The endings
  // follow the order of the points: nothing at the first, the arrowhead at the second.
  if (mark.kind == MarkupKind::Arrow && points.size() >= 4) {
    annot.replaceKey("/L", RealArray(points));
    QPDFObjectHandle ends = QPDFObjectHandle::newArray();
    ends.appendItem(QPDFObjectHandle::newName("/None"));
    ends.appendItem(QPDFObjectHandle::newName("/OpenArrow"));
    annot.replaceKey("/LE", ends);
  }
  if (mark.kind == MarkupKind::Note) {
    annot.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(ToUtf8(mark.text)));
    annot.replaceKey("/Name", QPDFObjectHandle::newName("/Note"));
  }
  annot.replaceKey("/T", QPDFObjectHandle::newUnicodeString("Tessaro"));
  if (mark.kind == MarkupKind::ImageStamp) {
    std::string base64 = Base64Encode(imageBytes);
    // Base64 is plain ASCII, so widening it character by character loses nothing.
    record.image.assign(base64.begin(), base64.end());
  }
  // Written once all the record's fields are set, since the text is formatted here. This is the
  // key by which IsReadBackAnnotation knows the annotation later.
  annot.replaceKey("/TessaroData", QPDFObjectHandle::newUnicodeString(ToUtf8(FormatMarkupRecord(record))));

  QPDFObjectHandle pageObject = page.getObjectHandle();
  QPDFObjectHandle annots = pageObject.getKey("/Annots");
  if (!annots.isArray()) {
    annots = QPDFObjectHandle::newArray();
    pageObject.replaceKey("/Annots", annots);
  } else if (annots.isIndirect()) {
    // An indirect list may belong to several pages, and appending to it would show the mark on all
    // of them. The copy is shallow: its indirect entries still refer to the same annotation
    // objects.
    annots = annots.shallowCopy();
    pageObject.replaceKey("/Annots", annots);
  }
  // Made indirect so that the annotation has an object number, by which RemoveOwnAnnotations can
  // remember its verdict.
  annots.appendItem(pdf.makeIndirectObject(annot));
}
