#include "engine/guards/DrawExpansion.h"

#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

namespace {

bool IsWhite(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsDelimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
bool IsRegular(unsigned char c) { return !IsWhite(c) && !IsDelimiter(c); }
int Hex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Adds a call, counted together with the one before when it is the same.
void AddCall(std::vector<ContentCall>& calls, ContentCall::Kind kind, const std::string& name, uint64_t count) {
  if (!calls.empty() && calls.back().kind == kind && calls.back().name == name &&
      (kind == ContentCall::kDraw || kind == ContentCall::kPaint || kind == ContentCall::kGlyphs)) {
    calls.back().count += count;
    return;
  }
  calls.push_back({kind, name, count});
}

// Every "Do" keyword in the bytes, as one of unknown name.
uint64_t RawDraws(const std::string& s, size_t from, size_t to) {
  uint64_t n = 0;
  for (size_t at = s.find("Do", from); at != std::string::npos && at + 2 <= to; at = s.find("Do", at + 2)) {
    const bool before = at == 0 || !IsRegular(static_cast<unsigned char>(s[at - 1]));
    const bool after = at + 2 >= s.size() || !IsRegular(static_cast<unsigned char>(s[at + 2]));
    if (before && after) ++n;
  }
  return n;
}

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

// The resources a stream's names are looked up in, and what tells them apart for the memo.
struct Resources {
  QPDFObjectHandle dict;
  QPDFObjGen key;
};

struct Cost {
  uint64_t bytes = 0;
  bool reachesBlank = false;  // a stream left out is drawn on the way
};

class Walk {
 public:
  Walk(uint64_t limit) : limit_(limit), cap_(limit + 1) {}

  ExpandingStreams found;

  void Page(QPDFObjectHandle page, int32_t index) {
    Resources res = PageResources(page);
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray())
      for (QPDFObjectHandle item : contents.aitems()) {
        if (item.isStream()) streams.push_back(item);
      }
    else if (contents.isStream())
      streams.push_back(contents);
    Cost total;
    bool own = false;
    // Content whose resources hold no form, tiling pattern or Type 3 font draws nothing inside
    // anything: it costs its own bytes, which the content bound already holds, and is not read.
    const bool paintsDraw = HoldsPatternsOrType3(res);
    if (!streams.empty() && (paintsDraw || HoldsForms(res))) {
      if (std::any_of(streams.begin(), streams.end(), [&](QPDFObjectHandle s) { return IsBlanked(s); })) {
        own = true;
      } else {
        // The page's content as one (readers join its streams with a space); shared content is
        // worked out once under the same resources.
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
          // Where neither a paint nor a glyph can draw anything, only the forms drawn count: they
          // are found at memchr speed (the content of a long text document is mostly text).
          if (total.bytes <= limit_)
            total = Run(paintsDraw ? ContentCalls(joined) : DrawCalls(joined), joined.size(), res, 0, 0);
          for (QPDFObjectHandle& s : streams) onStack_.erase(s.getObjGen());
          pageMemo_[key] = total;
        }
        if (total.bytes > limit_) {
          for (QPDFObjectHandle& s : streams) Blank(s);
          own = true;
        }
      }
    }
    // Each annotation's appearances are drawn as forms on the page.
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray() && !own) {
      size_t looked = 0;
      for (QPDFObjectHandle annot : annots.aitems()) {
        if (!annot.isDictionary() || ++looked > kMaxAnnotsLooked) continue;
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
  static constexpr size_t kMaxAnnotsLooked = 100000;

  Resources PageResources(QPDFObjectHandle page) {
    QPDFObjectHandle at = page;
    for (int depth = 0; depth < 64 && at.isDictionary(); ++depth) {
      QPDFObjectHandle r = at.getKey("/Resources");
      if (r.isDictionary()) return {r, r.isIndirect() ? r.getObjGen() : at.getObjGen()};
      at = at.getKey("/Parent");
    }
    return {QPDFObjectHandle::newDictionary(), QPDFObjGen()};
  }

  // Whether content drawn with these resources may draw something inside it: a form, a tiling
  // pattern's cell or a Type 3 glyph (as XObject, Pattern and Glyph below tell them).
  static bool Holds(Resources res, const char* category, bool (*expands)(QPDFObjectHandle)) {
    QPDFObjectHandle dict = res.dict.getKey(category);
    if (!dict.isDictionary()) return false;
    for (auto& [key, value] : dict.ditems())
      if (expands(value)) return true;
    return false;
  }
  static bool HoldsForms(const Resources& res) {
    return Holds(res, "/XObject", [](QPDFObjectHandle x) {
      return x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form");
    });
  }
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

  // A stream's own /Resources, or else the ones it is drawn with.
  static Resources OwnResources(QPDFObjectHandle holder, const Resources& outer) {
    QPDFObjectHandle r = holder.isStream() ? holder.getDict().getKey("/Resources") : holder.getKey("/Resources");
    if (!r.isDictionary()) return outer;
    return {r, r.isIndirect() ? r.getObjGen() : holder.getObjGen()};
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

  // The entries of a resource category that a name may mean: the one named, or all of them.
  static std::vector<QPDFObjectHandle> Named(Resources res, const char* category, const std::string& name) {
    std::vector<QPDFObjectHandle> out;
    QPDFObjectHandle dict = res.dict.getKey(category);
    if (!dict.isDictionary()) return out;
    if (!name.empty()) {
      QPDFObjectHandle one = dict.getKey(name);
      if (!one.isNull()) out.push_back(one);
      return out;
    }
    for (auto& [key, value] : dict.ditems()) out.push_back(value);
    return out;
  }

  // One draw of a form, with what drawing its content leads to; the form is blanked when that is
  // past the limit or reaches the form again.
  Cost Form(QPDFObjectHandle s, const Resources& outer, uint64_t glyph, uint64_t paint) {
    Cost cost{kDrawCostBytes, false};
    if (IsBlanked(s)) return {kDrawCostBytes, true};
    const QPDFObjGen id = s.getObjGen();
    if (onStack_.count(id)) return {cap_, false};
    const Resources res = OwnResources(s, outer);
    auto key = std::make_tuple(id, res.key, glyph, paint);
    auto known = memo_.find(key);
    if (known != memo_.end()) {
      cost = known->second;
    } else {
      std::string data;
      Cost inner{cap_, false};
      if (Decode(s, data)) {
        onStack_.insert(id);
        inner = Run(ContentCalls(data), data.size(), res, glyph, paint);
        onStack_.erase(id);
      }
      if (inner.bytes > limit_) {
        Blank(s);
        inner = {0, true};
      }
      cost = {Add(inner.bytes, kDrawCostBytes, cap_), inner.reachesBlank};
      memo_[key] = cost;
    }
    return cost;
  }

  // What drawing an XObject costs: a form's draw, nothing for a picture.
  Cost XObject(QPDFObjectHandle x, const Resources& res, uint64_t glyph, uint64_t paint) {
    if (!x.isStream()) return {};
    if (!x.getDict().getKey("/Subtype").isNameAndEquals("/Form")) return {};
    return Form(x, res, glyph, paint);
  }

  // What one glyph of a font costs: a Type 3 glyph is drawn from its procedure (the costliest one
  // counts), under the font's resources, with nothing of the state it is shown in.
  Cost Glyph(QPDFObjectHandle font, const Resources& res) {
    if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) return {};
    QPDFObjectHandle procs = font.getKey("/CharProcs");
    if (!procs.isDictionary()) return {};
    const Resources own = OwnResources(font, res);
    Cost most;
    for (auto& [name, proc] : procs.ditems()) {
      if (!proc.isStream()) continue;
      Cost c = Form(proc, own, 0, 0);
      most.bytes = std::max(most.bytes, c.bytes);
      most.reachesBlank = most.reachesBlank || c.reachesBlank;
    }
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

  // The content's own bytes and what its calls lead to.
  Cost Run(const std::vector<ContentCall>& calls, size_t size, const Resources& res, uint64_t glyphIn,
           uint64_t paintIn) {
    struct State {
      uint64_t glyph, fill, stroke;
    };
    State state{glyphIn, paintIn, paintIn};
    std::vector<State> saved;
    Cost total{std::min<uint64_t>(size, cap_), false};
    auto most = [&](const char* category, const std::string& name, auto each) {
      Cost m;
      for (QPDFObjectHandle item : Named(res, category, name)) {
        Cost c = each(item);
        m.bytes = std::max(m.bytes, c.bytes);
        m.reachesBlank = m.reachesBlank || c.reachesBlank;
      }
      total.reachesBlank = total.reachesBlank || m.reachesBlank;
      return m.bytes;
    };
    for (const ContentCall& call : calls) {
      if (total.bytes > limit_) break;
      switch (call.kind) {
        case ContentCall::kDraw: {
          const uint64_t each = most("/XObject", call.name, [&](QPDFObjectHandle x) {
            return XObject(x, res, state.glyph, std::max(state.fill, state.stroke));
          });
          total.bytes = Add(total.bytes, Mul(each, call.count, cap_), cap_);
          break;
        }
        case ContentCall::kFont:
          state.glyph = most("/Font", call.name, [&](QPDFObjectHandle f) { return Glyph(f, res); });
          break;
        case ContentCall::kFillPattern:
          state.fill = most("/Pattern", call.name, [&](QPDFObjectHandle p) { return Pattern(p, res); });
          break;
        case ContentCall::kStrokePattern:
          state.stroke = most("/Pattern", call.name, [&](QPDFObjectHandle p) { return Pattern(p, res); });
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
        case ContentCall::kSave:
          if (saved.size() < 4096) saved.push_back(state);
          break;
        case ContentCall::kRestore:
          if (!saved.empty()) {
            state = saved.back();
            saved.pop_back();
          }
          break;
      }
    }
    return total;
  }

  uint64_t limit_, cap_;
  std::set<QPDFObjGen> onStack_, blanked_;
  std::map<std::tuple<QPDFObjGen, QPDFObjGen, uint64_t, uint64_t>, Cost> memo_;
  std::map<std::pair<std::vector<QPDFObjGen>, QPDFObjGen>, Cost> pageMemo_;
};

}  // namespace

std::vector<ContentCall> DrawCalls(const std::string& s) {
  std::vector<ContentCall> calls;
  const size_t n = s.size();
  for (size_t at = s.find("Do"); at != std::string::npos; at = s.find("Do", at + 2)) {
    if ((at > 0 && IsRegular(static_cast<unsigned char>(s[at - 1]))) ||
        (at + 2 < n && IsRegular(static_cast<unsigned char>(s[at + 2]))))
      continue;
    // The name before it, when it is a plain one; else any of the forms.
    size_t end = at;
    while (end > 0 && IsWhite(static_cast<unsigned char>(s[end - 1]))) --end;
    size_t begin = end;
    while (begin > 0 && IsRegular(static_cast<unsigned char>(s[begin - 1]))) --begin;
    std::string name;
    if (begin > 0 && s[begin - 1] == '/' && begin < end) {
      name = "/" + s.substr(begin, end - begin);
      if (name.find('#') != std::string::npos) name.clear();
    }
    AddCall(calls, ContentCall::kDraw, name, 1);
  }
  return calls;
}

std::vector<ContentCall> ContentCalls(const std::string& s) {
  std::vector<ContentCall> calls;
  const size_t n = s.size();
  // The operands since the last operator, as far as the calls need them.
  std::string lastName, nameBefore;  // the last name operand, and the one before it
  bool lastIsName = false;
  uint64_t stringBytes = 0;  // of the last string operand, or of the strings of the last array
  auto clear = [&] {
    lastName.clear();
    nameBefore.clear();
    lastIsName = false;
    stringBytes = 0;
  };
  int arrayDepth = 0;
  uint64_t arrayBytes = 0;
  size_t at = 0;
  while (at < n) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (IsWhite(c)) {
      ++at;
    } else if (c == '%') {
      while (at < n && s[at] != '\r' && s[at] != '\n') ++at;
    } else if (c == '(') {
      uint64_t bytes = 0;
      int depth = 1;
      for (++at; at < n && depth > 0; ++at) {
        if (s[at] == '\\') {
          ++at;
          ++bytes;
          continue;
        }
        if (s[at] == '(') ++depth;
        if (s[at] == ')' && --depth == 0) break;
        ++bytes;
      }
      ++at;
      if (arrayDepth > 0) arrayBytes += bytes;
      stringBytes = bytes;
      lastIsName = false;
    } else if (c == '<' && at + 1 < n && s[at + 1] == '<') {
      at += 2;
    } else if (c == '>' && at + 1 < n && s[at + 1] == '>') {
      at += 2;
    } else if (c == '<') {
      uint64_t digits = 0;
      for (++at; at < n && s[at] != '>'; ++at)
        if (Hex(static_cast<unsigned char>(s[at])) >= 0) ++digits;
      ++at;
      if (arrayDepth > 0) arrayBytes += (digits + 1) / 2;
      stringBytes = (digits + 1) / 2;
      lastIsName = false;
    } else if (c == '[') {
      if (arrayDepth++ == 0) arrayBytes = 0;
      ++at;
    } else if (c == ']') {
      if (arrayDepth > 0 && --arrayDepth == 0) stringBytes = arrayBytes;
      ++at;
      lastIsName = false;
    } else if (c == '/') {
      std::string name = "/";
      for (++at; at < n && IsRegular(static_cast<unsigned char>(s[at])); ++at) {
        if (s[at] == '#' && at + 2 < n && Hex(static_cast<unsigned char>(s[at + 1])) >= 0 &&
            Hex(static_cast<unsigned char>(s[at + 2])) >= 0) {
          name += static_cast<char>(Hex(static_cast<unsigned char>(s[at + 1])) * 16 +
                                    Hex(static_cast<unsigned char>(s[at + 2])));
          at += 2;
        } else {
          name += s[at];
        }
      }
      nameBefore = lastIsName ? lastName : std::string();
      lastName = std::move(name);
      lastIsName = true;
    } else if (!IsRegular(c)) {
      ++at;  // a stray delimiter
    } else {
      const size_t start = at;
      while (at < n && IsRegular(static_cast<unsigned char>(s[at]))) ++at;
      const std::string_view word(s.data() + start, at - start);
      const unsigned char first = static_cast<unsigned char>(word[0]);
      if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') {
        if (lastIsName) nameBefore = lastName;  // a number after a name (Tf's size)
        lastIsName = false;
        continue;
      }
      if (arrayDepth > 0) continue;  // a keyword inside an array is an operand
      if (word == "Do") {
        AddCall(calls, ContentCall::kDraw, lastIsName ? lastName : std::string(), 1);
      } else if (word == "Tf") {
        AddCall(calls, ContentCall::kFont, !lastIsName ? nameBefore : std::string(), 1);
      } else if (word == "scn" || word == "SCN") {
        const bool fill = word == "scn";
        if (lastIsName)
          AddCall(calls, fill ? ContentCall::kFillPattern : ContentCall::kStrokePattern, lastName, 1);
        else
          AddCall(calls, fill ? ContentCall::kFillPlain : ContentCall::kStrokePlain, std::string(), 1);
      } else if (word == "cs" || word == "sc" || word == "g" || word == "rg" || word == "k") {
        AddCall(calls, ContentCall::kFillPlain, std::string(), 1);
      } else if (word == "CS" || word == "SC" || word == "G" || word == "RG" || word == "K") {
        AddCall(calls, ContentCall::kStrokePlain, std::string(), 1);
      } else if (word == "f" || word == "F" || word == "f*" || word == "B" || word == "B*" || word == "b" ||
                 word == "b*" || word == "S" || word == "s") {
        AddCall(calls, ContentCall::kPaint, std::string(), 1);
      } else if (word == "Tj" || word == "TJ" || word == "'" || word == "\"") {
        AddCall(calls, ContentCall::kGlyphs, std::string(), stringBytes);
      } else if (word == "q") {
        AddCall(calls, ContentCall::kSave, std::string(), 1);
      } else if (word == "Q") {
        AddCall(calls, ContentCall::kRestore, std::string(), 1);
      } else if (word == "ID") {
        // An inline picture's data runs to an "EI" between white space; any "Do" inside it counts,
        // in case a reader ends the data elsewhere.
        const size_t from = at + 1;
        size_t end = from;
        for (end = s.find("EI", from); end != std::string::npos; end = s.find("EI", end + 2))
          if (IsWhite(static_cast<unsigned char>(s[end - 1])) &&
              (end + 2 >= n || !IsRegular(static_cast<unsigned char>(s[end + 2]))))
            break;
        if (end == std::string::npos) end = n;
        const uint64_t hidden = RawDraws(s, from, end);
        if (hidden) AddCall(calls, ContentCall::kDraw, std::string(), hidden);
        at = std::min(n, end + 2);
      }
      clear();
    }
  }
  return calls;
}

ExpandingStreams FindExpandingStreams(QPDF& pdf, uint64_t limit) {
  return FindExpandingStreams(pdf.getAllPages(), limit);
}

ExpandingStreams FindExpandingStreams(const std::vector<QPDFObjectHandle>& pages, uint64_t limit) {
  Walk walk(limit);
  for (size_t p = 0; p < pages.size(); ++p) walk.Page(pages[p], static_cast<int32_t>(p));
  return std::move(walk.found);
}
