#include "engine/guards/DrawExpansion.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "engine/guards/Bounds.h"
#include "engine/guards/DecoderEnds.h"

namespace {

// Calls handed on as they are read, a run of the same one held back and handed on as one.
class CallRun {
 public:
  explicit CallRun(const std::function<void(const ContentCall&)>& each) : each_(each) {}

  // Adds a call, counted together with the one before when it is the same.
  void Add(ContentCall::Kind kind, const std::string& name, uint64_t count, uint64_t objects = 0) {
    if (held_ && held_->kind == kind && held_->name == name &&
        (kind == ContentCall::kDraw || kind == ContentCall::kPaint || kind == ContentCall::kGlyphs ||
         kind == ContentCall::kBuild)) {
      held_->count += count;
      held_->objects += objects;
      return;
    }
    Flush();
    held_ = ContentCall{kind, name, count, objects};
  }
  void Flush() {
    if (!held_) return;
    ContentCall call = std::move(*held_);
    held_.reset();
    each_(call);
  }

 private:
  const std::function<void(const ContentCall&)>& each_;
  std::optional<ContentCall> held_;
};

// Every "Do" keyword standing as a word in the bytes from `from` on, for content that could not be
// read with certainty from there: under the plain name just before it on the same line (no reader
// takes another operand for it), else as one of unknown name.
void AddRawDraws(CallRun& calls, std::string_view s, size_t from) {
  const size_t n = s.size();
  for (size_t at = s.find("Do", from); at != std::string::npos; at = s.find("Do", at + 2)) {
    if ((at > 0 && IsPdfRegular(static_cast<unsigned char>(s[at - 1]))) ||
        (at + 2 < n && IsPdfRegular(static_cast<unsigned char>(s[at + 2]))))
      continue;
    size_t end = at;
    while (end > from && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    size_t begin = end;
    while (begin > from && IsPdfRegular(static_cast<unsigned char>(s[begin - 1]))) --begin;
    std::string name;
    if (begin > from && s[begin - 1] == '/' && begin < end) {
      name = "/" + std::string(s.substr(begin, end - begin));
      if (name.find('#') != std::string::npos) name.clear();
    }
    calls.Add(ContentCall::kDraw, name, 1);
  }
}

// Where PDFium may take up its reading of content again after an inline picture whose data's end
// is not known here (from `from`, the data's start): right after a keyword EI, wherever its decoder
// left off. Every "EI" that a byte which is not regular follows (or the end) may be that keyword;
// none past `most` of them are given.
std::vector<size_t> PlacesAfterPicture(std::string_view s, size_t from, size_t most) {
  std::vector<size_t> places;
  for (size_t at = s.find("EI", from); at != std::string_view::npos && places.size() <= most; at = s.find("EI", at + 1))
    if (at + 2 >= s.size() || !IsPdfRegular(static_cast<unsigned char>(s[at + 2]))) places.push_back(at + 2);
  return places;
}

// What the readings of content after pictures of unknown end may take, in times the content's own
// bytes and in readings: past either, the content after such a picture is weighed as the most any
// byte may weigh, so that content of many EI words costs the look no more than reading it a few
// times over. A page of a few inline fax pictures, each read again from its EI, stays well within
// it (the ends of LZW and JPEG pictures are known, DecoderEnds).
constexpr size_t kMaxReadingsAfterPictures = 64;
constexpr size_t kMaxReadingsAfterPicturesBytes = 4;

// Keeps the decoded bytes up to a limit; past it the decode stops.
struct OverLimit {};
class KeepingSink : public Pipeline {
 public:
  KeepingSink(std::string& out, uint64_t limit) : Pipeline("keep", nullptr), out_(out), limit_(limit) {}
  void write(unsigned char const* data, size_t length) override {
    if (out_.size() + length > limit_) {
      over = true;
      throw OverLimit();
    }
    out_.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}
  bool over = false;

 private:
  std::string& out_;
  uint64_t limit_;
};

uint64_t Add(uint64_t a, uint64_t b, uint64_t cap) { return std::min(cap, a + b); }
uint64_t Mul(uint64_t a, uint64_t b, uint64_t cap) {
  if (a == 0 || b == 0) return 0;
  return b > cap / a ? cap : std::min(cap, a * b);
}

using Resources = ContentResources;

struct Cost {
  uint64_t bytes = 0;
  uint64_t draws = 0;         // forms drawn on the way, at every depth
  bool reachesBlank = false;  // a stream left out is drawn on the way
};

// The larger of each part.
void Widen(Cost& most, const Cost& c) {
  most.bytes = std::max(most.bytes, c.bytes);
  most.draws = std::max(most.draws, c.draws);
  most.reachesBlank = most.reachesBlank || c.reachesBlank;
}

class Walk {
 public:
  Walk(uint64_t limit) : limit_(limit), cap_(limit + 1) {}

  ExpandingStreams found;
  const PlainObjects* plain = nullptr;  // where annotations may be read without qpdf building them

  // What the page's own content leads to (its annotations left out), drawn with `res` (the page's).
  Cost Content(QPDFObjectHandle page, const Resources& res, bool& own) {
    std::vector<QPDFObjectHandle> streams = PageContentStreams(page);
    Cost total;
    own = false;
    // Content whose resources hold no form, tiling pattern or Type 3 font draws nothing inside
    // anything: when it is too short to build past the bound whatever its operators and nests no
    // marked content deep (ContentMayWeighPast), it costs its own bytes, which the content bound
    // already holds, and is not read.
    const bool paintsDraw = HoldsPatternsOrType3(res);
    const bool forms = HoldsForms(res);
    if (streams.empty()) return total;
    if (std::any_of(streams.begin(), streams.end(), [&](QPDFObjectHandle s) { return IsBlanked(s); })) {
      own = true;
      return total;
    }
    // The page's content as one (readers join its streams with a space); shared content is worked
    // out once under the same resources.
    std::vector<QPDFObjGen> ids;
    for (QPDFObjectHandle& s : streams) ids.push_back(s.getObjGen());
    auto key = std::make_pair(std::move(ids), res.key);
    auto known = pageMemo_.find(key);
    if (known != pageMemo_.end()) {
      total = known->second;
    } else {
      std::string joined;
      for (QPDFObjectHandle& s : streams) {
        std::string data;
        if (!Decode(s, data)) {
          total.bytes = cap_;
          break;
        }
        joined += data;
        joined += ' ';
      }
      for (QPDFObjectHandle& s : streams) onStack_.insert(s.getObjGen());
      // Where neither a paint nor a glyph can draw anything, light content without the bytes "Do"
      // draws nothing inside anything (the content of a long text document is mostly text).
      if (total.bytes <= limit_ && (paintsDraw || ContentMayWeighPast(joined.size(), CountMarkBegins(joined), limit_) ||
                                    (forms && joined.find("Do") != std::string::npos)))
        total = Run(joined, res, 0, 0);
      for (QPDFObjectHandle& s : streams) onStack_.erase(s.getObjGen());
      pageMemo_[key] = total;
    }
    if (total.bytes > limit_) {
      for (QPDFObjectHandle& s : streams) Blank(s);
      own = true;
    }
    return total;
  }

  void Page(QPDFObjectHandle page, int32_t index) {
    bool own = false;
    const Resources res = Identified(PageResources(page));
    Cost total = Content(page, res, own);
    // Each annotation's appearances are drawn as forms on the page.
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray() && !own) {
      size_t looked = 0;
      for (QPDFObjectHandle annot : annots.aitems()) {
        // An annotation whose text shows no appearance is counted without qpdf building it.
        const PlainObjectLook text =
            plain && annot.isIndirect() ? LookAtPlainObject(*plain, annot.getObjGen(), "/AP") : PlainObjectLook{};
        const bool dictionary = text.certain ? text.dictionary && !text.stream : annot.isDictionary();
        if (!dictionary || ++looked > kMaxAnnotsLooked) continue;
        if (text.certain && !text.namesKey) continue;
        QPDFObjectHandle ap = annot.getKey("/AP");
        if (!ap.isDictionary()) continue;
        QPDFObjectHandle normal = ap.getKey("/N");
        std::vector<QPDFObjectHandle> shown;
        if (normal.isStream()) shown.push_back(normal);
        if (normal.isDictionary())
          for (auto& [state, stream] : normal.ditems())
            if (stream.isStream()) shown.push_back(stream);
        for (QPDFObjectHandle& s : shown)
          if (Form(s, res, 0, 0).reachesBlank) total.reachesBlank = true;
      }
    }
    if (own)
      found.pages.push_back(index);
    else if (total.reachesBlank)
      found.partPages.push_back(index);
  }

 private:
  // Pages that each carry their own copy of one resource dictionary (as merging tools write them,
  // a /Resources object or dictionary for every page) name the same objects under the same names:
  // they are given one identity, so that the content they share is worked out once and not once a
  // page (on a file of 100,000 copies of a manual page that draws four forms, the look beside
  // PDFium took 13 s, not 134 s). Two dictionaries are alike when qpdf writes them out alike,
  // references as references.
  // Only small ones are written out, and only so much is held; the rest keep their own. One object
  // shared by many pages is written out once.
  Resources Identified(Resources res) {
    if (!res.own.isDictionary() || res.key != res.pageKey) return res;
    const bool indirect = res.own.isIndirect();
    if (indirect) {
      const auto seen = identityOf_.find(res.own.getObjGen());
      if (seen != identityOf_.end()) {
        res.key = res.pageKey = seen->second;
        return res;
      }
    }
    size_t left = kMaxIdentityValues;
    if (identityText_ <= kMaxIdentityText && FewValues(res.own, left, 0)) {
      std::string text = res.own.unparseResolved();
      auto known = identities_.find(text);
      if (known == identities_.end()) {
        identityText_ += text.size();
        const QPDFObjGen id(-1 - static_cast<int>(identities_.size()), 0);  // no object of a file
        known = identities_.emplace(std::move(text), id).first;
      }
      res.key = res.pageKey = known->second;
    }
    if (indirect) identityOf_.emplace(res.own.getObjGen(), res.key);
    return res;
  }
  // Whether the value holds at most `left` values, references counted as one (not followed).
  static bool FewValues(QPDFObjectHandle v, size_t& left, int depth) {
    if (left == 0 || depth > 8) return false;
    --left;
    if (depth > 0 && v.isIndirect()) return true;
    if (v.isDictionary()) {
      for (auto& [key, value] : v.ditems())
        if (!FewValues(value, left, depth + 1)) return false;
    } else if (v.isArray()) {
      for (QPDFObjectHandle item : v.aitems())
        if (!FewValues(item, left, depth + 1)) return false;
    }
    return true;
  }
  static constexpr size_t kMaxIdentityValues = 4096;
  static constexpr size_t kMaxIdentityText = 16u << 20;

  // Whether content drawn with these resources may draw something inside it: a form, a tiling
  // pattern's cell or a Type 3 glyph (as XObject, Pattern and Glyph below tell them).
  static bool Holds(const Resources& res, const char* category, bool (*expands)(QPDFObjectHandle)) {
    QPDFObjectHandle dict = ResourceCategory(res, category);
    if (!dict.isDictionary()) return false;
    for (auto& [key, value] : dict.ditems())
      if (expands(value)) return true;
    return false;
  }
  static bool IsForm(QPDFObjectHandle x) {
    return x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form");
  }
  static bool HoldsForms(const Resources& res) { return Holds(res, "/XObject", IsForm); }
  // Whether a paint or a glyph of this content may draw something: a tiling pattern or a Type 3
  // font among the resources.
  static bool HoldsPatternsOrType3(const Resources& res) {
    return Holds(res, "/Pattern",
                 [](QPDFObjectHandle p) {
                   return p.isStream() && p.getDict().getKey("/PatternType").isInteger() &&
                          p.getDict().getKey("/PatternType").getIntValue() == 1;
                 }) ||
           Holds(res, "/Font",
                 [](QPDFObjectHandle f) { return f.isDictionary() && f.getKey("/Subtype").isNameAndEquals("/Type3"); });
  }

  bool IsBlanked(QPDFObjectHandle s) const { return blanked_.count(s.getObjGen()) > 0; }
  void Blank(QPDFObjectHandle s) {
    if (blanked_.insert(s.getObjGen()).second) found.streams.push_back(s);
  }

  bool Decode(QPDFObjectHandle s, std::string& data) {
    KeepingSink sink(data, limit_);
    try {
      s.pipeStreamData(&sink, 0, qpdf_dl_generalized, true, false);
    } catch (...) {  // past the limit, or data that does not decode (readers draw what decoded)
    }
    return !sink.over;
  }

  // The entries of a resource category that a name may mean: the one named, or all of them when
  // the name is not known (or not found where some key is spelled in a way readers differ on).
  static std::vector<QPDFObjectHandle> Named(const Resources& res, const char* category, const std::string& name) {
    std::vector<QPDFObjectHandle> out;
    QPDFObjectHandle dict = ResourceCategory(res, category);
    if (!dict.isDictionary()) return out;
    if (!name.empty() && dict.hasKey(name)) {
      out.push_back(dict.getKey(name));
      return out;
    }
    bool odd = name.empty();
    for (auto& [key, value] : dict.ditems()) odd = odd || key.find('#') != std::string::npos;
    if (odd)
      for (auto& [key, value] : dict.ditems()) out.push_back(value);
    return out;
  }

  // One draw of a form, with what drawing its content leads to; the form is blanked when that is
  // past the limit or reaches the form again.
  Cost Form(QPDFObjectHandle s, const Resources& outer, uint64_t glyph, uint64_t paint) {
    Cost cost{kDrawCostBytes, 1, false};
    if (IsBlanked(s)) return {kDrawCostBytes, 1, true};
    const QPDFObjGen id = s.getObjGen();
    if (onStack_.count(id)) return {cap_, cap_, false};
    const Resources res = FormResources(s, outer);
    auto key = std::make_tuple(id, res.key, res.pageKey, glyph, paint);
    auto known = memo_.find(key);
    if (known != memo_.end()) {
      cost = known->second;
    } else {
      std::string data;
      Cost inner{cap_, cap_, false};
      if (Decode(s, data)) {
        onStack_.insert(id);
        inner = Run(data, res, glyph, paint);
        onStack_.erase(id);
      }
      if (inner.bytes > limit_) {
        Blank(s);
        inner = {0, 0, true};
      }
      cost = {Add(inner.bytes, kDrawCostBytes, cap_), Add(inner.draws, 1, cap_), inner.reachesBlank};
      memo_[key] = cost;
    }
    return cost;
  }

  // What drawing an XObject costs: a form's draw, nothing for a picture.
  Cost XObject(QPDFObjectHandle x, const Resources& res, uint64_t glyph, uint64_t paint) {
    if (!IsForm(x)) return {};
    return Form(x, res, glyph, paint);
  }

  // What one glyph of a font costs: a Type 3 glyph is drawn from its procedure (the costliest one
  // counts), under the font's resources, with nothing of the state it is shown in.
  Cost Glyph(QPDFObjectHandle font, const Resources& res) {
    if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) return {};
    QPDFObjectHandle procs = font.getKey("/CharProcs");
    if (!procs.isDictionary()) return {};
    const Resources own = FormResources(font, res);
    Cost most;
    for (auto& [name, proc] : procs.ditems())
      if (proc.isStream()) Widen(most, Form(proc, own, 0, 0));
    return most;
  }

  // What one paint under a pattern costs: a tiling pattern's cell is drawn, under its resources,
  // with nothing of the state it is used in.
  Cost Pattern(QPDFObjectHandle pattern, const Resources& res) {
    if (!pattern.isStream() || !pattern.getDict().getKey("/PatternType").isInteger() ||
        pattern.getDict().getKey("/PatternType").getIntValue() != 1)
      return {};
    return Form(pattern, res, 0, 0);
  }

  // The content's own bytes and what its calls lead to. Glyphs and paints add bytes only: the
  // forms counted as drawn are those of Do.
  Cost Run(const std::string& content, const Resources& res, uint64_t glyphIn, uint64_t paintIn) {
    struct Enough {};  // past the limit: the rest of the content need not be read
    struct State {
      uint64_t glyph, fill, stroke;
    };
    State state{glyphIn, paintIn, paintIn};
    std::vector<State> saved;
    // At a picture of unknown end, the content after it is read once for each place PDFium may
    // take it up: each reading starts from the state and the cost at the picture, and the costliest
    // of them counts (PDFium reads one of them).
    struct Branch {
      State state;
      std::vector<State> saved;
      Cost before, most;
      bool begun = false;
    };
    std::vector<Branch> branches;
    Cost total{std::min<uint64_t>(content.size(), cap_), 0, false};
    auto most = [&](const char* category, const std::string& name, auto each) {
      Cost m;
      for (QPDFObjectHandle item : Named(res, category, name)) Widen(m, each(item));
      total.reachesBlank = total.reachesBlank || m.reachesBlank;
      return m;
    };
    auto each = [&](const ContentCall& call) {
      if (total.bytes > limit_) throw Enough();
      switch (call.kind) {
        case ContentCall::kDraw: {
          const Cost each = most("/XObject", call.name, [&](QPDFObjectHandle x) {
            return XObject(x, res, state.glyph, std::max(state.fill, state.stroke));
          });
          total.bytes = Add(total.bytes, Mul(each.bytes, call.count, cap_), cap_);
          total.draws = Add(total.draws, Mul(each.draws, call.count, cap_), cap_);
          break;
        }
        case ContentCall::kFont:
          state.glyph = most("/Font", call.name, [&](QPDFObjectHandle f) { return Glyph(f, res); }).bytes;
          break;
        case ContentCall::kFillPattern:
          state.fill = most("/Pattern", call.name, [&](QPDFObjectHandle p) { return Pattern(p, res); }).bytes;
          break;
        case ContentCall::kStrokePattern:
          state.stroke = most("/Pattern", call.name, [&](QPDFObjectHandle p) { return Pattern(p, res); }).bytes;
          break;
        case ContentCall::kFillPlain:
          state.fill = 0;
          break;
        case ContentCall::kStrokePlain:
          state.stroke = 0;
          break;
        case ContentCall::kPaint:
          total.bytes = Add(total.bytes, Mul(std::max(state.fill, state.stroke), call.count, cap_), cap_);
          break;
        case ContentCall::kGlyphs:
          total.bytes = Add(total.bytes, Add(Mul(state.glyph, call.count, cap_), state.fill, cap_), cap_);
          break;
        case ContentCall::kBuild:
          total.bytes = Add(total.bytes, call.count, cap_);
          break;
        case ContentCall::kSave:
          if (saved.size() < kMaxSavedDrawStates) saved.push_back(state);
          break;
        case ContentCall::kBranch: branches.push_back({state, saved, total, {}, false}); break;
        case ContentCall::kResume:
        case ContentCall::kEndBranch:
          if (!branches.empty()) {
            Branch& b = branches.back();
            if (b.begun)
              Widen(b.most, {total.bytes - b.before.bytes, total.draws - b.before.draws, total.reachesBlank});
            b.begun = true;
            total = b.before;
            state = b.state;
            saved = b.saved;
            if (call.kind == ContentCall::kEndBranch) {
              total = {Add(total.bytes, b.most.bytes, cap_), Add(total.draws, b.most.draws, cap_),
                       total.reachesBlank || b.most.reachesBlank};
              branches.pop_back();
            }
          }
          break;
        case ContentCall::kRestore:
          if (!saved.empty()) {
            state = saved.back();
            saved.pop_back();
          }
          break;
      }
    };
    try {
      ForEachContentCall(content, InlineColorComponents(res), each);
    } catch (const Enough&) {
    }
    return total;
  }

  uint64_t limit_, cap_;
  std::set<QPDFObjGen> onStack_, blanked_;
  std::map<std::tuple<QPDFObjGen, QPDFObjGen, QPDFObjGen, uint64_t, uint64_t>, Cost> memo_;
  std::map<std::pair<std::vector<QPDFObjGen>, QPDFObjGen>, Cost> pageMemo_;
  std::unordered_map<std::string, QPDFObjGen> identities_;
  std::map<QPDFObjGen, QPDFObjGen> identityOf_;
  size_t identityText_ = 0;
};

}  // namespace

OperatorCost OperatorWeight(ContentBuilding& b, const ContentOperation& o) {
  const std::string_view w = o.op;
  OperatorCost cost;
  // The path ends: its points were held while it was built, and are copied into its object, into
  // the clip, or both.
  auto endPath = [&](bool paint) {
    if (b.points > 0) {
      cost.weight = b.points * kPathPointWeight;
      if (paint) {
        cost.weight += kPageObjectWeight;
        cost.objects = 1;
      }
      if (b.clipping) cost.weight += kClipPathWeight + b.points * kPathPointWeight;
    }
    b.points = 0;
    b.clipping = false;
  };
  if (w.empty()) return cost;
  switch (w[0]) {
    case 'm':
    case 'l':
    case 'h':
      if (w.size() == 1) ++b.points;
      break;
    case 'c':
    case 'v':
    case 'y':
      if (w.size() == 1) b.points += 3;
      break;
    case 'r':
      if (w == "re") b.points += 5;
      break;
    case 'W':
      if (w == "W" || w == "W*") b.clipping = true;
      break;
    case 'n':
      if (w.size() == 1) endPath(false);
      break;
    case 'b':
    case 's':
      // A closing paint adds the point back to the start first.
      if (w == "b" || w == "b*" || w == "s") {
        ++b.points;
        endPath(true);
      } else if (w == "sh") {
        cost = {kShadingWeight, 1};
      }
      break;
    case 'f':
    case 'F':
    case 'B':
    case 'S':
      if (w == "f" || w == "F" || w == "f*" || w == "B" || w == "B*" || w == "S") endPath(true);
      if (w == "BI") cost = {kInlinePictureWeight, 1};
      if (w == "BMC" || w == "BDC") cost.weight = ++b.marks * kMarkLevelWeight;  // copies those it is inside
      break;
    case 'D':
      if (w == "Do") cost = {kPictureDrawWeight, 1};
      break;
    case 'E':
      if (w == "EMC" && b.marks > 0) --b.marks;
      break;
    case 'q':
      if (w.size() == 1 && ++b.saved > b.deepestSaved) {
        b.deepestSaved = b.saved;
        cost.weight = kSavedStateWeight;
      }
      break;
    case 'Q':
      if (w.size() == 1 && b.saved > 0) --b.saved;
      break;
    case 'T':
      if (w == "Tj" || w == "TJ") {
        const ContentOperand* text = o.Operand(0);
        const uint64_t items = text && text->kind == ContentOperand::kArray ? text->arrayItems : 1;
        const uint64_t bytes = text ? (text->kind == ContentOperand::kArray ? text->stringBytes : text->text.size()) : 0;
        cost = {kTextObjectWeight + items * kTextItemWeight + bytes * kTextCharWeight, 1};
      }
      break;
    case '\'':
    case '"':
      if (w.size() == 1) {
        const ContentOperand* text = o.Operand(0);
        cost = {kTextObjectWeight + kTextItemWeight + (text ? text->text.size() : 0) * kTextCharWeight, 1};
      }
      break;
    default:
      break;
  }
  return cost;
}

bool ContentMayWeighPast(uint64_t bytes, uint64_t markBegins, uint64_t limit) {
  // Each level begun at most as deep as the levels begun before it: n (n + 1) / 2 levels copied.
  if (markBegins > (1ull << 31) || bytes > limit) return true;
  const uint64_t copied = markBegins * (markBegins + 1) / 2;
  return bytes * kMaxWeightPerContentByte + copied * kMarkLevelWeight > limit;
}

namespace {

// The calls of the content from `from` on, read with what PDFium has built so far (`building`).
// Past an inline picture whose data's end is not known here, the rest is read again from each
// place PDFium may take it up (PlacesAfterPicture), each reading from the state at the picture
// (kBranch, kResume, kEndBranch), while `readings` lasts.
struct ReadingsLeft {
  size_t readings = kMaxReadingsAfterPictures;
  uint64_t bytes = 0;
  JpegEndBudget jpeg;  // shared by all the readings
};

void ReadCalls(std::string_view s, ContentBuilding building, const ColorComponents& components,
               const std::function<void(const ContentCall&)>& each, bool* certain, ReadingsLeft& left) {
  CallRun calls(each);
  // What PDFium builds is added up apart and given as one call at the end: it does not depend on
  // the state the walk follows.
  OperatorCost built;
  // The name an operator takes from the operand `fromLast` before it, as a resource's key; "" (any
  // of them) where that is in doubt.
  auto name = [](const ContentOperation& o, size_t fromLast) -> std::string {
    if (o.ambiguous) return std::string();
    const ContentOperand* x = o.Operand(fromLast);
    if (x && x->oddEscape) return std::string();
    return "/" + (x ? x->text : std::string());
  };
  // The bytes of text an operator shows.
  auto shown = [](const ContentOperation& o, bool array) -> uint64_t {
    uint64_t bytes = 0;
    for (size_t i = 0; i < o.count; ++i) {
      if (!o.ambiguous && i > 0) break;
      const ContentOperand* x = o.Operand(i);
      bytes += array ? x->stringBytes : x->text.size();
    }
    return bytes;
  };
  const ContentReading reading = ReadContent(
      s,
      [&](const ContentOperation& o) {
        const std::string_view w = o.op;
        if (w == "Do") {
          calls.Add(ContentCall::kDraw, name(o, 0), 1);
        } else if (w == "Tf") {
          calls.Add(ContentCall::kFont, name(o, 1), 1);
        } else if (w == "scn" || w == "SCN") {
          const bool fill = w == "scn";
          const ContentOperand* last = o.Operand(0);
          if (o.ambiguous || (last && last->kind == ContentOperand::kName))
            calls.Add(fill ? ContentCall::kFillPattern : ContentCall::kStrokePattern, name(o, 0), 1);
          else
            calls.Add(fill ? ContentCall::kFillPlain : ContentCall::kStrokePlain, std::string(), 1);
        } else if (w == "cs" || w == "sc" || w == "g" || w == "rg" || w == "k") {
          calls.Add(ContentCall::kFillPlain, std::string(), 1);
        } else if (w == "CS" || w == "SC" || w == "G" || w == "RG" || w == "K") {
          calls.Add(ContentCall::kStrokePlain, std::string(), 1);
        } else if (w == "f" || w == "F" || w == "f*" || w == "B" || w == "B*" || w == "b" || w == "b*" || w == "S" ||
                   w == "s") {
          calls.Add(ContentCall::kPaint, std::string(), 1);
        } else if (w == "Tj" || w == "'" || w == "\"") {
          calls.Add(ContentCall::kGlyphs, std::string(), shown(o, false));
        } else if (w == "TJ") {
          calls.Add(ContentCall::kGlyphs, std::string(), shown(o, true));
        } else if (w == "q") {
          calls.Add(ContentCall::kSave, std::string(), 1);
        } else if (w == "Q") {
          calls.Add(ContentCall::kRestore, std::string(), 1);
        }
        const OperatorCost cost = OperatorWeight(building, o);
        built.weight += cost.weight;
        built.objects += cost.objects;
      },
      components, &left.jpeg);
  if (certain && !reading.certain) *certain = false;
  std::vector<size_t> places;
  bool readAgain = false;
  if (!reading.certain) {
    places = PlacesAfterPicture(s, reading.uncertainFrom, left.readings);
    uint64_t bytes = 0;
    for (const size_t at : places) bytes += s.size() - at;
    readAgain = places.size() <= left.readings && bytes <= left.bytes;
    if (readAgain) {
      left.readings -= places.size();
      left.bytes -= bytes;
    } else {
      left.readings = 0;
      left.bytes = 0;
    }
  }
  if (!reading.certain && !readAgain) {
    AddRawDraws(calls, s, reading.uncertainFrom);
    // Past a picture whose data's end is not known here, each byte may build the most any byte
    // of content builds.
    built.weight += (s.size() - std::min(s.size(), reading.uncertainFrom)) * kMaxWeightPerContentByte;
    built.objects += s.size() - std::min(s.size(), reading.uncertainFrom);
  }
  if (built.weight > 0 || built.objects > 0) calls.Add(ContentCall::kBuild, std::string(), built.weight, built.objects);
  if (readAgain) {
    // The picture itself, which the reading stopped at.
    calls.Add(ContentCall::kBuild, std::string(), kInlinePictureWeight, 1);
    calls.Add(ContentCall::kBranch, std::string(), 1);
    for (const size_t at : places) {
      calls.Add(ContentCall::kResume, std::string(), 1);
      calls.Flush();
      ReadCalls(s.substr(at), building, components, each, certain, left);
    }
    calls.Add(ContentCall::kEndBranch, std::string(), 1);
  }
  calls.Flush();
}

}  // namespace

void ForEachContentCall(const std::string& s, const ColorComponents& components,
                        const std::function<void(const ContentCall&)>& each, bool* certain) {
  if (certain) *certain = true;
  ReadingsLeft left;
  left.bytes = static_cast<uint64_t>(s.size()) * kMaxReadingsAfterPicturesBytes;
  left.jpeg = MakeJpegEndBudget(s.size());
  ReadCalls(s, ContentBuilding{}, components, each, certain, left);
}

std::vector<ContentCall> ContentCalls(const std::string& s, const ColorComponents& components, bool* certain) {
  std::vector<ContentCall> calls;
  ForEachContentCall(s, components, [&calls](const ContentCall& c) { calls.push_back(c); }, certain);
  return calls;
}

uint64_t PredictedFormDraws(QPDFObjectHandle page, uint64_t cap) {
  Walk walk(UINT64_MAX / 4);  // nothing left out on the way
  bool own = false;
  return std::min(walk.Content(page, PageResources(page), own).draws, cap + 1);
}

uint64_t PredictedPageObjects(QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> streams = PageContentStreams(page);
  std::string joined;
  for (QPDFObjectHandle& s : streams) {
    std::shared_ptr<Buffer> data = s.getStreamData(qpdf_dl_generalized);
    joined.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    joined += ' ';
  }
  uint64_t objects = 0;
  ForEachContentCall(joined, InlineColorComponents(PageResources(page)), [&objects](const ContentCall& c) {
    if (c.kind == ContentCall::kBuild) objects += c.objects;
  });
  return objects;
}

ExpandingStreams FindExpandingStreams(QPDF& pdf, uint64_t limit) {
  return FindExpandingStreams(pdf.getAllPages(), limit);
}

ExpandingStreams FindExpandingStreams(const std::vector<QPDFObjectHandle>& pages, uint64_t limit,
                                      const std::function<void()>& betweenPages, const PlainObjects* plain) {
  Walk walk(limit);
  walk.plain = plain;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (betweenPages) betweenPages();
    walk.Page(pages[p], static_cast<int32_t>(p));
  }
  return std::move(walk.found);
}
