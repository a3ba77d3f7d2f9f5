#include "output/ResourceUses.h"

#include <qpdf/Pl_String.hh>

#include <algorithm>
#include <cctype>
#include <exception>
#include <set>
#include <utility>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

bool IsDelimiter(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%': return true;
    default: return false;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The printable characters of a name or a word (qpdf reads others in ways of their own).
bool IsPlainChar(char c) { return c >= '!' && c <= '~'; }

// A number as qpdf's tokenizer reads one, written plainly: a sign, digits, a point followed by at
// least one digit. An integer of more digits than a 64-bit value surely holds is not plain: qpdf
// stops on it.
bool IsPlainNumber(std::string_view word) {
  size_t i = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
  size_t before = 0, after = 0;
  while (i < word.size() && IsDigit(word[i])) ++i, ++before;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && IsDigit(word[i])) ++i, ++after;
    return i == word.size() && after > 0;
  }
  return i == word.size() && before > 0 && before <= 18;
}

// An operator as content streams write them: letters, digits after the first character, and the
// characters * ' ".
bool IsPlainOperator(std::string_view word) {
  if (word.empty() || IsDigit(word[0])) return false;
  for (char c : word)
    if (!IsDigit(c) && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && c != '*' && c != '\'' && c != '"')
      return false;
  return true;
}

bool TakesResource(std::string_view op) {
  static const char* const kOperators[] = {"CS", "cs", "gs", "Tf", "SCN", "scn", "BDC", "DP", "sh", "Do"};
  for (const char* known : kOperators)
    if (op == known) return true;
  return false;
}

// An array or a dictionary being read, with the keys read so far of a dictionary.
struct Level {
  bool dictionary = false;
  size_t items = 0;
  std::vector<std::string_view> keys;
};

// Counts one complete object (or the start of a nested one) at the innermost level; false where a
// dictionary wants a name as its key, or has that key already.
bool TakeItem(std::vector<Level>& levels, bool isName, std::string_view name = {}) {
  if (levels.empty()) return true;
  Level& level = levels.back();
  if (level.dictionary && level.items % 2 == 0) {
    if (!isName || std::find(level.keys.begin(), level.keys.end(), name) != level.keys.end()) return false;
    level.keys.push_back(name);
  }
  ++level.items;
  return true;
}

// The page's content decoded as qpdf joins it before parsing: the streams one after another, a
// line break after each that does not end in one (or is empty), but the last. False where qpdf would read it
// otherwise or say anything about it (a /Contents that is not a stream or streams, data that
// cannot be decoded, a warning).
bool ReadJoinedContent(QPDF& pdf, QPDFObjectHandle contents, std::string& joined) {
  std::vector<QPDFObjectHandle> streams;
  if (contents.isStream()) {
    streams.push_back(contents);
  } else if (contents.isArray() && contents.getArrayNItems() > 0) {
    streams = contents.getArrayAsVector();
    for (QPDFObjectHandle& stream : streams)
      if (!stream.isStream()) return false;
  } else {
    return false;
  }
  const size_t warnings = pdf.numWarnings();
  try {
    bool newline = false;
    for (QPDFObjectHandle& stream : streams) {
      if (newline) joined += '\n';
      const size_t before = joined.size();
      Pl_String sink("content", nullptr, joined);
      if (!stream.pipeStreamData(&sink, 0, qpdf_dl_specialized)) return false;
      newline = joined.size() == before || joined.back() != '\n';
    }
  } catch (std::exception&) {
    return false;
  }
  return pdf.numWarnings() == warnings;
}

}  // namespace

bool ScanResourceUses(std::string_view content, std::string& uses) {
  uses.clear();
  std::vector<Level> levels;
  std::string_view lastName;
  std::set<std::pair<std::string_view, std::string_view>> seen;
  const size_t n = content.size();
  size_t i = 0;
  while (i < n) {
    const char c = content[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '/') {
      const size_t start = i++;
      while (i < n && !IsSpace(content[i]) && !IsDelimiter(content[i])) {
        if (content[i] == '#' || !IsPlainChar(content[i])) return false;
        ++i;
      }
      if (i == start + 1) return false;
      const std::string_view name = content.substr(start, i - start);
      if (!TakeItem(levels, true, name)) return false;
      if (levels.empty()) lastName = name;
    } else if (c == '(') {
      int depth = 1;
      for (++i; i < n && depth > 0; ++i) {
        if (content[i] == '\\') ++i;
        else if (content[i] == '(') ++depth;
        else if (content[i] == ')') --depth;
      }
      if (depth > 0 || !TakeItem(levels, false)) return false;
    } else if (c == '<' && i + 1 < n && content[i + 1] == '<') {
      if (!TakeItem(levels, false)) return false;
      levels.push_back(Level{true, 0, {}});
      i += 2;
    } else if (c == '<') {
      for (++i; i < n && content[i] != '>'; ++i)
        if (!IsSpace(content[i]) && !std::isxdigit(static_cast<unsigned char>(content[i]))) return false;
      if (i == n || !TakeItem(levels, false)) return false;
      ++i;
    } else if (c == '>') {
      if (i + 1 == n || content[i + 1] != '>' || levels.empty() || !levels.back().dictionary ||
          levels.back().items % 2 != 0)
        return false;
      levels.pop_back();
      i += 2;
    } else if (c == '[') {
      if (!TakeItem(levels, false)) return false;
      levels.push_back(Level{});
      ++i;
    } else if (c == ']') {
      if (levels.empty() || levels.back().dictionary) return false;
      levels.pop_back();
      ++i;
    } else if (IsDelimiter(c) || !IsPlainChar(c)) {
      return false;  // ) { } % and bytes qpdf reads in ways of its own
    } else {
      const size_t start = i;
      while (i < n && !IsSpace(content[i]) && !IsDelimiter(content[i])) {
        if (!IsPlainChar(content[i])) return false;
        ++i;
      }
      const std::string_view word = content.substr(start, i - start);
      if (IsPlainNumber(word) || word == "true" || word == "false" || word == "null") {
        if (!TakeItem(levels, false)) return false;
        continue;
      }
      // An operator inside an array or a dictionary, or an inline picture, whose data qpdf reads
      // by rules of its own.
      if (!levels.empty() || !IsPlainOperator(word) || word == "BI" || word == "ID" || word == "EI") return false;
      if (lastName.empty() || !TakesResource(word) || !seen.emplace(lastName, word).second) continue;
      uses.append(lastName).append(" ").append(word).append("\n");
    }
  }
  return levels.empty();
}

void RemoveUnreferencedResourcesOf(QPDF& pdf, QPDFPageObjectHelper page, QPDFObjectHandle& standIn) {
  QPDFObjectHandle object = page.getObjectHandle();
  const QPDFObjectHandle contents = object.getKey("/Contents");
  std::string joined, uses;
  if (!ReadJoinedContent(pdf, contents, joined) || !ScanResourceUses(joined, uses)) {
    page.removeUnreferencedResources();
    return;
  }
  joined.clear();
  joined.shrink_to_fit();
  if (standIn.isStream())
    standIn.replaceStreamData(uses, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  else
    standIn = QPDFObjectHandle::newStream(&pdf, uses);
  object.replaceKey("/Contents", standIn);
  try {
    page.removeUnreferencedResources();
  } catch (...) {
    object.replaceKey("/Contents", contents);
    throw;
  }
  object.replaceKey("/Contents", contents);
}
