#include "output/ShownPages.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/guards/Bounds.h"
#include "output/CatalogCarryOver.h"

namespace {

const char* const kInherited[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

bool Present(QPDFObjectHandle h) { return h.isInitialized() && !h.isNull(); }

// The object PDFium reads for `item`: itself, or for a reference qpdf reads as null, the object of
// that number under the generation the file gives it. `mended` tells that it is another object
// than `item`; `unreadable` that it reads null although the file holds an object of that number.
QPDFObjectHandle AsShown(QPDF& pdf, ShownReading& r, QPDFObjectHandle item, bool& mended, bool& unreadable) {
  mended = unreadable = false;
  if (!item.isIndirect() || !item.isNull()) return item;
  if (!r.numbersRead) {
    for (const auto& [og, entry] : pdf.getXRefTable()) r.byNumber.emplace(og.getObj(), og);
    r.numbersRead = true;
  }
  auto found = r.byNumber.find(item.getObjectID());
  if (found == r.byNumber.end()) return item;  // no such object: PDFium reads null as well
  if (found->second != item.getObjGen()) {
    QPDFObjectHandle other = pdf.getObjectByObjGen(found->second);
    if (!other.isNull()) {
      mended = true;
      return other;
    }
  }
  unreadable = true;
  return item;
}

// The dictionary entry as PDFium reads it, pointed there in the dictionary too.
QPDFObjectHandle EntryAsShown(QPDF& pdf, ShownReading& r, QPDFObjectHandle dict, const std::string& key,
                              bool* unreadable = nullptr) {
  bool mended = false, lost = false;
  QPDFObjectHandle value = AsShown(pdf, r, dict.getKey(key), mended, lost);
  if (mended) dict.replaceKey(key, value);
  if (unreadable) *unreadable = lost;
  return value;
}

bool IsPageNode(ShownReading& r, QPDFObjectHandle h) {
  if (r.pageNodes.count(h.getObjGen())) return true;
  if (!h.isDictionary() || !h.hasKey("/Type")) return false;  // a missing key's null costs more
  QPDFObjectHandle type = h.getKey("/Type");
  return type.isName() && (type.getName() == "/Page" || type.getName() == "/Pages");
}

enum class Reach { Content, Other };

// The page entries that make what the page shows.
bool IsShownKey(const std::string& key) {
  if (key == "/Contents") return true;
  for (const char* inherited : kInherited)
    if (key == inherited) return true;
  return false;
}

// Cuts a picture's /Decode array to the items readers read: the rest is never drawn, and a file
// may hold millions of them (qpdf holds about 600 bytes for each as a save copies and writes it).
void CutDecodeArray(QPDFObjectHandle stream) {
  QPDFObjectHandle dict = stream.getDict();
  if (!dict.hasKey("/Decode")) return;  // most streams (a missing key's null costs more)
  QPDFObjectHandle subtype = dict.getKey("/Subtype");
  QPDFObjectHandle decode = dict.getKey("/Decode");
  if (!subtype.isName() || subtype.getName() != "/Image" || !decode.isArray() ||
      decode.getArrayNItems() <= kMaxDecodeItems)
    return;
  QPDFObjectHandle cut = QPDFObjectHandle::newArray();
  for (int i = 0; i < kMaxDecodeItems; ++i) cut.appendItem(decode.getArrayItem(i));
  dict.replaceKey("/Decode", cut);
}

// The items of an array, or the entries of a dictionary or of a stream's dictionary, with those of
// the arrays and dictionaries they hold directly: what qpdf reads of an object when it reads it.
uint64_t DirectValues(QPDFObjectHandle h) {
  uint64_t values = 0;
  std::vector<QPDFObjectHandle> open{h.isStream() ? h.getDict() : h};
  while (!open.empty()) {
    QPDFObjectHandle c = open.back();
    open.pop_back();
    auto hold = [&](QPDFObjectHandle item) {
      if (!item.isIndirect() && (item.isArray() || item.isDictionary())) open.push_back(item);
    };
    // One copy of the items or entries each: qpdf's item-by-item iteration copies a dictionary's
    // keys and then looks each of them up again.
    if (c.isArray()) {
      const std::vector<QPDFObjectHandle> items = c.getArrayAsVector();
      values += items.size();
      for (const QPDFObjectHandle& item : items) hold(item);
    } else if (c.isDictionary()) {
      const std::map<std::string, QPDFObjectHandle> entries = c.getDictAsMap();
      values += entries.size();
      for (const auto& [key, item] : entries) hold(item);
    }
  }
  return values;
}

// Walks what is reachable from `start` without crossing into pages or the page tree, pointing
// every reference at the object PDFium finds. True when something the file holds reads as null.
// Each object, array item and dictionary entry walked is taken from `valuesLeft`; with fewer left
// than a container holds, the walk stops there and sets `past`. The objects it walks are added to
// `found` when given.
bool WalkAsShown(QPDF& pdf, ShownReading& r, QPDFObjectHandle start, Reach reach, uint64_t& valuesLeft, bool& past,
                 std::vector<QPDFObjGen>* found = nullptr) {
  bool unreadable = false;
  ObjectSet& walked = reach == Reach::Content ? r.walkedContent : r.walkedOther;
  std::vector<std::pair<QPDFObjectHandle, bool>> stack;  // with whether its values were counted
  // Takes values from what is left; false when they are more.
  auto take = [&](uint64_t values) {
    if (values > valuesLeft) {
      valuesLeft = 0;
      past = true;
      return false;
    }
    valuesLeft -= values;
    return true;
  };
  // Looks at one item of a container (its entry `key`, or without one its item `index`), whose
  // replacement is stored there. An object is counted as it is found, with all it holds directly
  // (qpdf reads that whole there), so that no more are read than are left: a list of thousands of
  // references to leaves of many entries would otherwise read them all before the first is counted.
  auto step = [&](QPDFObjectHandle item, QPDFObjectHandle* container, const std::string* key, int index) {
    if (item.isIndirect()) {
      bool mended = false, lost = false;
      item = AsShown(pdf, r, item, mended, lost);
      if (lost) unreadable = true;
      if (mended && container) {
        if (key)
          container->replaceKey(*key, item);
        else
          container->setArrayItem(index, item);
      }
      if (item.isNull()) return;
      QPDFObjGen og = item.getObjGen();
      if (walked.count(og) || r.walkedContent.count(og)) return;
      if (IsPageNode(r, item)) {
        r.pageNodesReached.insert(og);
        return;
      }
      if (item.isStream()) CutDecodeArray(item);
      if (!take(1 + DirectValues(item))) return;
      walked.insert(og);
      if (found) found->push_back(og);
      stack.emplace_back(item, true);
    } else if (item.isArray() || item.isDictionary()) {
      stack.emplace_back(item, container != nullptr);  // inside a container, counted with it
    }
  };
  step(start, nullptr, nullptr, 0);
  while (!stack.empty() && !past) {
    auto [h, counted] = stack.back();
    stack.pop_back();
    // Only a direct array or dictionary the walk starts at is counted here.
    if (!counted && !take(DirectValues(h))) break;
    if (h.isArray()) {
      const int count = h.getArrayNItems();
      for (int i = 0; i < count && !past; ++i) step(h.getArrayItem(i), &h, nullptr, i);
    } else if (h.isDictionary() || h.isStream()) {
      QPDFObjectHandle dict = h.isStream() ? h.getDict() : h;
      const std::map<std::string, QPDFObjectHandle> entries = dict.getDictAsMap();
      for (auto at = entries.begin(); at != entries.end() && !past; ++at) step(at->second, &dict, &at->first, -1);
    }
  }
  return unreadable;
}

// The value of an inherited attribute as PDFium finds it above a page: on the first dictionary of
// its /Parent chain that holds it (none, an uninitialized handle, in a loop). A value qpdf cannot
// read comes back as the reference it reads null. Answers are kept per node in `memo`.
QPDFObjectHandle InheritedAsShown(QPDF& pdf, ShownReading& r, QPDFObjectHandle page, const std::string& key,
                                  std::map<QPDFObjGen, QPDFObjectHandle>& memo) {
  std::vector<QPDFObjGen> chain;
  std::set<QPDFObjGen> seen{page.getObjGen()};
  QPDFObjectHandle found;
  QPDFObjectHandle node = EntryAsShown(pdf, r, page, "/Parent");
  for (int steps = 0; steps < kMaxParentChainSteps && node.isDictionary(); ++steps) {
    if (node.isIndirect()) {
      QPDFObjGen og = node.getObjGen();
      auto known = memo.find(og);
      if (known != memo.end()) {
        found = known->second;
        break;
      }
      if (!seen.insert(og).second) break;
      chain.push_back(og);
    }
    bool lost = false;
    QPDFObjectHandle value = EntryAsShown(pdf, r, node, key, &lost);
    if (Present(value) || lost) {
      // A direct dictionary or array is made an object of its own, so the pages share it.
      if (!value.isIndirect() && (value.isArray() || value.isDictionary())) {
        value = pdf.makeIndirectObject(value);
        node.replaceKey(key, value);
      }
      found = value;
      break;
    }
    node = EntryAsShown(pdf, r, node, "/Parent");
  }
  for (const QPDFObjGen& og : chain) memo[og] = found;
  return found;
}

}  // namespace

void ReadPageTreeAsShown(QPDF& pdf, ShownReading& r) {
  QPDFObjectHandle root = pdf.getRoot();
  if (!root.isDictionary()) return;
  std::vector<QPDFObjectHandle> stack{EntryAsShown(pdf, r, root, "/Pages")};
  while (!stack.empty()) {
    QPDFObjectHandle node = stack.back();
    stack.pop_back();
    if (!node.isDictionary()) continue;
    if (node.isIndirect() && !r.pageNodes.insert(node.getObjGen())) continue;
    r.treeNodes.push_back(node);
    QPDFObjectHandle kids = EntryAsShown(pdf, r, node, "/Kids");
    if (!kids.isArray()) continue;
    const int count = kids.getArrayNItems();
    for (int i = 0; i < count; ++i) {
      bool mended = false, lost = false;
      QPDFObjectHandle kid = AsShown(pdf, r, kids.getArrayItem(i), mended, lost);
      if (mended) kids.setArrayItem(i, kid);
      if (!kid.isDictionary()) continue;
      if (Present(EntryAsShown(pdf, r, kid, "/Kids"))) {
        stack.push_back(kid);
      } else if (kid.isIndirect()) {
        r.pageNodes.insert(kid.getObjGen());
      }
    }
  }
}

void SetAttributesAsShown(QPDF& pdf, ShownReading& r, const std::vector<QPDFPageObjectHelper>& pages) {
  std::map<QPDFObjGen, QPDFObjectHandle> memo[4];
  for (const QPDFPageObjectHelper& helper : pages) {
    QPDFObjectHandle page = helper.getObjectHandle();
    if (!page.isDictionary()) continue;
    for (int k = 0; k < 4; ++k) {
      bool lost = false;
      if (Present(EntryAsShown(pdf, r, page, kInherited[k], &lost)) || lost) continue;
      QPDFObjectHandle value = InheritedAsShown(pdf, r, page, kInherited[k], memo[k]);
      if (!value.isInitialized()) continue;
      page.replaceKey(kInherited[k], value);
    }
    QPDFObjectHandle rotate = page.getKey("/Rotate");
    if (Present(rotate)) {
      const int degrees = 90 * ShownQuarterTurns(rotate);
      if (!rotate.isInteger() || rotate.getIntValue() != degrees)
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
    }
  }
  for (QPDFObjectHandle node : r.treeNodes)
    for (const char* key : kInherited) node.removeKey(key);
}

bool ReadCatalogAsShown(QPDF& pdf, ShownReading& r, uint64_t& valuesLeft) {
  QPDFObjectHandle root = pdf.getRoot();
  if (!root.isDictionary()) return true;
  bool past = false;
  for (const auto& [key, written] : root.getDictAsMap()) {
    // Only what the save reads: the outline is written from what the window read, and the
    // structure tree and entries the save does not know are not written, however much they reach.
    if (!IsCarriedCatalogEntry(key)) continue;
    WalkAsShown(pdf, r, EntryAsShown(pdf, r, root, key), Reach::Other, valuesLeft, past);
    if (past) return false;
  }
  return true;
}

UnreadableParts ReadPageAsShown(QPDF& pdf, ShownReading& r, QPDFObjectHandle page, uint64_t& valuesLeft) {
  UnreadableParts parts;
  if (page.isIndirect() && r.pagesRead.count(page.getObjGen())) return parts;
  if (page.isIndirect()) r.pageNodes.insert(page.getObjGen());
  const std::map<std::string, QPDFObjectHandle> entries = page.getDictAsMap();
  if (valuesLeft < entries.size()) {
    parts.pastBound = "/Type";  // the page's own entries
    return parts;
  }
  valuesLeft -= entries.size();
  // What the page is drawn from first, so that data no reader draws meets the bound after it.
  std::vector<std::string> keys;
  for (const bool shown : {true, false})
    for (const auto& [key, value] : entries)
      if (IsShownPageEntry(key) == shown && key != "/Parent") keys.push_back(key);
  for (const std::string& key : keys) {
    const Reach reach = IsShownKey(key) ? Reach::Content : Reach::Other;
    const uint64_t before = valuesLeft;
    std::vector<QPDFObjGen> found;
    bool past = false, lost = false;
    QPDFObjectHandle value = EntryAsShown(pdf, r, page, key, &lost);
    if (lost && reach == Reach::Content) parts.content = true;
    if (lost && key == "/Annots") parts.annotationList = true;
    if (key == "/Annots" && value.isArray()) {
      const int count = value.getArrayNItems();
      past = valuesLeft < static_cast<uint64_t>(count);
      if (!past) valuesLeft -= static_cast<uint64_t>(count);
      for (int i = 0; i < count && !past; ++i) {
        bool mended = false, unreadable = false;
        QPDFObjectHandle annot = AsShown(pdf, r, value.getArrayItem(i), mended, unreadable);
        if (mended) value.setArrayItem(i, annot);
        if (unreadable) parts.annotations.push_back(i);
        WalkAsShown(pdf, r, annot, Reach::Other, valuesLeft, past);
      }
    } else if (WalkAsShown(pdf, r, value, reach, valuesLeft, past, &found) && reach == Reach::Content) {
      parts.content = true;
    }
    if (!past) continue;
    if (IsShownPageEntry(key)) {
      parts.pastBound = key;
      return parts;
    }
    // Data no reader draws is left out. Its walk took all that was left; what it read stays read,
    // about a third of what a save holds for it, so a third of that stays taken. The objects it
    // walked are counted again when something else on a page reaches them.
    page.removeKey(key);
    parts.leftOut.push_back(key);
    valuesLeft = before - before / 3;
    for (const QPDFObjGen& og : found) r.walkedOther.erase(og);
  }
  if (page.isIndirect() && !parts.content && !parts.annotationList && parts.annotations.empty())
    r.pagesRead.insert(page.getObjGen());
  return parts;
}

bool IsShownPageEntry(const std::string& key) {
  return IsShownKey(key) || key == "/Annots" || key == "/Type" || key == "/Parent" || key == "/Group" ||
         key == "/UserUnit" || key == "/BleedBox" || key == "/TrimBox" || key == "/ArtBox";
}

int ShownQuarterTurns(QPDFObjectHandle rotate) {
  // PDFium keeps an integer written in the file as 32 bits (one beyond them reads as 0) and a real
  // as a float, cut to an integer and held within the 32-bit range.
  int32_t degrees = 0;
  if (rotate.isInteger()) {
    const long long value = rotate.getIntValue();
    if (value >= 0 && value <= 0xffffffffLL)
      degrees = static_cast<int32_t>(static_cast<uint32_t>(value));
    else if (value < 0 && value >= -2147483648LL)
      degrees = static_cast<int32_t>(value);
  } else if (rotate.isReal()) {
    const float value = std::strtof(rotate.getRealValue().c_str(), nullptr);
    if (std::isnan(value))
      degrees = 0;
    else if (value >= 2147483648.0f)
      degrees = INT32_MAX;
    else if (value <= -2147483648.0f)
      degrees = INT32_MIN;
    else
      degrees = static_cast<int32_t>(value);
  }
  const int turns = (degrees / 90) % 4;
  return turns < 0 ? turns + 4 : turns;
}

void LeaveOutAnnotations(QPDFObjectHandle page, const std::vector<int>& indexes) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return;
  QPDFObjectHandle kept = QPDFObjectHandle::newArray();
  size_t next = 0;
  const int count = annots.getArrayNItems();
  for (int i = 0; i < count; ++i) {
    if (next < indexes.size() && indexes[next] == i) {
      ++next;
      continue;
    }
    kept.appendItem(annots.getArrayItem(i));
  }
  page.replaceKey("/Annots", kept);
}
