/*
 * Indexes where the cross-reference places each unpacked object, then answers questions about one
 * object by tokenizing its text from that offset. FindPlainObjects comes first: the index it fills
 * is what PlainObjectStart searches for LookAtPlainObject. Looks through one PlainObjects share
 * its input and move its position, so they must not run at the same time.
 */
#include "engine/guards/PlainObjectText.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// qpdf's parser refuses objects nested deeper than this.
constexpr size_t kMaxPlainDepth = 500;

// An input over the bytes, without copying them, that keeps its view of them.
class OwnedViewInput : public BufferInputSource {
 public:
  // The base is initialised before view_, so view.get() is read before the move; false leaves the
  // Buffer for view_ to free.
  explicit OwnedViewInput(std::unique_ptr<Buffer> view) : BufferInputSource("plain objects", view.get(), false),
                                                           view_(std::move(view)) {}

 private:
  std::unique_ptr<Buffer> view_;
};

// Compares spelling, not value: object 7 written as 007 does not match, and the look stays
// uncertain.
bool IsInteger(const QPDFTokenizer::Token& token, long long expected) {
  return token.getType() == QPDFTokenizer::tt_integer && token.getValue() == std::to_string(expected);
}

}  // namespace

PlainObjects FindPlainObjects(QPDF& pdf, const ByteVector& bytes) {
  PlainObjects objects;
  const bool offsetsHold = bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0;
  {
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    if (offsetsHold) objects.starts.reserve(table.size());
    // The map iterates in object order, which leaves starts sorted as the binary search in
    // PlainObjectStart needs.
    for (const auto& [og, entry] : table) {
      // Type 1 means written at a file offset; free entries (0) and objects in object streams (2)
      // are passed over.
      if (entry.getType() != 1) continue;
      objects.written.push_back(og);
      if (offsetsHold && entry.getOffset() > 0 && static_cast<uint64_t>(entry.getOffset()) < bytes.size())
        objects.starts.emplace_back(og, static_cast<uint64_t>(entry.getOffset()));
    }
  }
  objects.written.shrink_to_fit();
  objects.starts.shrink_to_fit();
  if (!offsetsHold) return objects;
  objects.input = std::make_shared<OwnedViewInput>(
      std::make_unique<Buffer>(const_cast<unsigned char*>(bytes.data()), bytes.size()));
  return objects;
}

int64_t PlainObjectStart(const PlainObjects& objects, QPDFObjGen id) {
  if (!objects.input) return -1;
  // Offset 0 sorts before any offset stored for id, so the search lands on id's own entry when
  // there is one.
  const auto at = std::lower_bound(objects.starts.begin(), objects.starts.end(), std::make_pair(id, uint64_t{0}));
  return at != objects.starts.end() && at->first == id ? static_cast<int64_t>(at->second) : -1;
}

// The key needs its leading slash, as qpdf's name tokens carry it. Early returns can leave
// namesKey set, so the other fields count only when certain is true.
PlainObjectLook LookAtPlainObject(const PlainObjects& objects, QPDFObjGen id, const std::string& key) {
  PlainObjectLook look;
  const int64_t start = PlainObjectStart(objects, id);
  if (start < 0) return look;
  try {
    InputSource& input = *objects.input;
    input.seek(static_cast<qpdf_offset_t>(start), SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    // The last argument allows bad tokens: malformed text comes back as tt_bad instead of an
    // exception.
    auto next = [&] { return tokenizer.readToken(objects.input, "plain object", true); };
    if (!IsInteger(next(), id.getObj()) || !IsInteger(next(), id.getGen())) return look;
    const QPDFTokenizer::Token obj = next();
    if (obj.getType() != QPDFTokenizer::tt_word || obj.getValue() != "obj") return look;
    QPDFTokenizer::Token token = next();
    if (token.getType() != QPDFTokenizer::tt_dict_open) {
      // qpdf reads a stream only after a dictionary; whatever else this is, it has no keys.
      const auto type = token.getType();
      look.certain = type != QPDFTokenizer::tt_bad && type != QPDFTokenizer::tt_eof;
      return look;
    }
    // Brackets still open, innermost last: for << /A [1 2] >> the size goes 1, 2, 1, 0, and 0 ends
    // the loop.
    std::vector<QPDFTokenizer::token_type_e> open{QPDFTokenizer::tt_dict_open};
    QPDFTokenizer::token_type_e before[2] = {QPDFTokenizer::tt_bad, QPDFTokenizer::tt_bad};  // the two tokens before
    while (!open.empty()) {
      // Shifted before the next read, so when R of "12 0 R" arrives, before holds the tokens 12
      // and 0.
      before[0] = before[1];
      before[1] = token.getType();
      token = next();
      switch (token.getType()) {
        case QPDFTokenizer::tt_dict_open:
        case QPDFTokenizer::tt_array_open:
          if (open.size() >= kMaxPlainDepth) return look;
          open.push_back(token.getType());
          break;
        case QPDFTokenizer::tt_dict_close:
        case QPDFTokenizer::tt_array_close:
          if (open.back() != (token.getType() == QPDFTokenizer::tt_dict_close ? QPDFTokenizer::tt_dict_open
                                                                              : QPDFTokenizer::tt_array_open))
            return look;
          open.pop_back();
          break;
        case QPDFTokenizer::tt_name:
          // Size 1 means directly inside the outer dictionary; names nested deeper are ignored.
          if (open.size() == 1 && !key.empty() &&
              (token.getValue() == key || token.getRawValue().find('#') != std::string::npos))
            look.namesKey = true;
          break;
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
        case QPDFTokenizer::tt_string:
        case QPDFTokenizer::tt_null:
        case QPDFTokenizer::tt_bool:
          break;
        case QPDFTokenizer::tt_word:
          if (token.getValue() == "R" && before[0] == QPDFTokenizer::tt_integer &&
              before[1] == QPDFTokenizer::tt_integer)
            break;  // a reference: "n g R"
          return look;
        default:
          return look;
      }
    }
    const QPDFTokenizer::Token after = next();
    look.dictionary = true;
    look.stream = after.getType() == QPDFTokenizer::tt_word && after.getValue() == "stream";
    look.certain = after.getType() != QPDFTokenizer::tt_bad && after.getType() != QPDFTokenizer::tt_eof;
  } catch (...) {
    look = PlainObjectLook{};
  }
  return look;
}
