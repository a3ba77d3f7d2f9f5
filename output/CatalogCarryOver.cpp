#include "output/CatalogCarryOver.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "engine/guards/Bounds.h"
#include "output/CatalogValues.h"
#include "output/ContentGroupList.h"
#include "output/DictLookup.h"
#include "output/ForeignCopy.h"
#include "output/PageLinkTargets.h"

namespace {

// A copy of a source object for the output. Indirect objects go through qpdf's foreign copy (what
// they reach copied first, see ForeignCopy.h; `copied` is kept across the parts of one source), so
// references to pages already copied lead to the output's pages and objects shared with the copied
// pages stay shared; direct containers are made indirect in the source first.
QPDFObjectHandle CopyInto(QPDF& out, QPDF& source, QPDFObjectHandle object, std::set<QPDFObjGen>& copied) {
  if (object.isIndirect()) return CopyForeignShallow(out, object, copied);
  if (object.isName()) return QPDFObjectHandle::newName(object.getName());
  if (object.isString()) return QPDFObjectHandle::newString(object.getStringValue());
  if (object.isScalar()) return object.shallowCopy();
  return CopyForeignShallow(out, source.makeIndirectObject(object), copied);
}

// Whether a destination (an array, or a dictionary holding it under /D) leads to a page of the
// output: a page object that was copied, or the number of a page of the source that was.
bool LeadsToOutput(QPDFObjectHandle dest, const OutputPages& pages) {
  if (dest.isDictionary()) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() < 1) return false;
  QPDFObjectHandle page = dest.getArrayItem(0);
  return (page.isInteger() || page.isDictionary()) && OutputPageNamed(pages, page).isInitialized();
}

// Leads the copy of a destination (an array, or a dictionary holding it under /D, as a go-to
// action does) whose original names its page by number to the output's copy of that page: the
// number counted the source's pages, and the page may have another place in the output.
void LeadCopiedDestination(QPDFObjectHandle original, QPDFObjectHandle copy, const OutputPages& pages) {
  if (original.isDictionary()) {
    original = original.getKey("/D");
    copy = copy.isDictionary() ? copy.getKey("/D") : QPDFObjectHandle::newNull();
  }
  LeadNumberedDestination(original, copy, pages);
}

// A destination copied for the output, led to the output's page when it names its page by number.
QPDFObjectHandle CopyLed(QPDF& out, QPDF& source, QPDFObjectHandle dest, const OutputPages& pages,
                         std::set<QPDFObjGen>& copied) {
  const bool numbered = NamesPageByNumber(dest.isDictionary() ? dest.getKey("/D") : dest);
  // In place the source is the output: a direct destination that needs no leading goes into the
  // new catalog as it is, not made an object of its own first (a file of 260,000 named
  // destinations made as many objects for the writer).
  if (!numbered && !dest.isIndirect() && &source == &out) return dest;
  QPDFObjectHandle copy = CopyInto(out, source, dest, copied);
  LeadCopiedDestination(dest, copy, pages);
  return copy;
}

// The leaves of a name tree, keys as their bytes; the first of equal keys wins.
void CollectNameTree(QPDFObjectHandle node, int depth, std::set<QPDFObjGen>& visited,
                     std::map<std::string, QPDFObjectHandle>& leaves) {
  if (!node.isDictionary() || depth > kMaxNameTreeDepth) return;
  if (node.isIndirect() && !visited.insert(node.getObjGen()).second) return;
  QPDFObjectHandle names = node.getKey("/Names");
  if (names.isArray()) {
    int n = names.getArrayNItems();
    for (int i = 0; i + 1 < n; i += 2) {
      QPDFObjectHandle key = names.getArrayItem(i);
      if (key.isString()) leaves.emplace(key.getStringValue(), names.getArrayItem(i + 1));
    }
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray())
    for (QPDFObjectHandle kid : kids.aitems()) CollectNameTree(kid, depth + 1, visited, leaves);
}

// The /Names dictionary of the output's catalog `root`, made when it has none.
QPDFObjectHandle NamesDictionary(QPDF& out, QPDFObjectHandle root) {
  if (!root.getKey("/Names").isDictionary())
    root.replaceKey("/Names", out.makeIndirectObject(QPDFObjectHandle::newDictionary()));
  return root.getKey("/Names");
}

// Files the list's entries by the page object or page number their destination names; the list
// counts as read from then on.
void IndexDestinations(DestinationList& list) {
  for (size_t i = 0; i < list.entries.size(); ++i) {
    QPDFObjectHandle dest = list.entries[i].second;
    if (dest.isDictionary()) dest = dest.getKey("/D");
    if (!dest.isArray() || dest.getArrayNItems() < 1) continue;
    QPDFObjectHandle page = dest.getArrayItem(0);
    if (page.isInteger())
      list.byNumber[page.getIntValue()].push_back(i);
    else if (page.isDictionary() && page.isIndirect())
      list.byPage[page.getObjGen()].push_back(i);
  }
  list.read = true;
}

// The entries of the list that lead to output pages, in key order.
std::vector<size_t> DestinationsToOutput(const DestinationList& list, const OutputPages& pages) {
  std::vector<size_t> found;
  for (const auto& [og, page] : pages.byObject) {
    auto filed = list.byPage.find(og);
    if (filed != list.byPage.end()) found.insert(found.end(), filed->second.begin(), filed->second.end());
  }
  for (const auto& [number, page] : pages.byIndex) {
    auto filed = list.byNumber.find(number);
    if (filed != list.byNumber.end()) found.insert(found.end(), filed->second.begin(), filed->second.end());
  }
  std::sort(found.begin(), found.end());
  std::vector<size_t> leading;
  for (size_t i : found)
    if (LeadsToOutput(list.entries[i].second, pages)) leading.push_back(i);
  return leading;
}

// Reads the source's named destinations, unless they were read before.
void ReadNamedDestinations(QPDF& source, NamedDestinations& read) {
  QPDFObjectHandle catalog = source.getRoot();
  if (!read.dictionary.read) {
    DestinationList list;
    QPDFObjectHandle dests = catalog.getKey("/Dests");
    if (dests.isDictionary())
      for (const std::string& key : dests.getKeys()) list.entries.emplace_back(key, dests.getKey(key));
    IndexDestinations(list);
    read.dictionary = std::move(list);
  }
  if (!read.tree.read) {
    DestinationList list;
    QPDFObjectHandle names = catalog.getKey("/Names");
    if (names.isDictionary()) {
      std::map<std::string, QPDFObjectHandle> leaves;
      std::set<QPDFObjGen> visited;
      CollectNameTree(names.getKey("/Dests"), 0, visited, leaves);
      list.entries.assign(leaves.begin(), leaves.end());
    }
    IndexDestinations(list);
    read.tree = std::move(list);
  }
}

// The named destinations that lead to output pages: the old-style /Dests dictionary and the
// /Names /Dests tree (written flat, in key order).
void CarryNamedDestinations(QPDF& out, QPDFObjectHandle root, QPDF& source, const OutputPages& pages,
                            NamedDestinations& read, std::set<QPDFObjGen>& copiedObjects) {
  ReadNamedDestinations(source, read);
  if (!read.dictionary.entries.empty()) {
    QPDFObjectHandle copied = QPDFObjectHandle::newDictionary();
    for (size_t i : DestinationsToOutput(read.dictionary, pages)) {
      const auto& [key, dest] = read.dictionary.entries[i];
      copied.replaceKey(key, CopyLed(out, source, dest, pages, copiedObjects));
    }
    if (!copied.getKeys().empty()) root.replaceKey("/Dests", out.makeIndirectObject(copied));
  }

  QPDFObjectHandle flat = QPDFObjectHandle::newArray();
  for (size_t i : DestinationsToOutput(read.tree, pages)) {
    const auto& [key, dest] = read.tree.entries[i];
    flat.appendItem(QPDFObjectHandle::newString(key));
    flat.appendItem(CopyLed(out, source, dest, pages, copiedObjects));
  }
  if (flat.getArrayNItems() == 0) return;
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Names", flat);
  NamesDictionary(out, root).replaceKey("/Dests", out.makeIndirectObject(tree));
}

// In place with every page kept in its order, the named destinations lead where they did: the
// source's own dictionary and tree go into the new catalog as they are, not read and written anew
// (260,000 named destinations took such a save 150 MB more than qpdf keeping them).
void KeepNamedDestinations(QPDF& out, QPDFObjectHandle root, QPDF& source) {
  QPDFObjectHandle catalog = source.getRoot();
  QPDFObjectHandle dests = catalog.getKey("/Dests");
  if (dests.isDictionary()) root.replaceKey("/Dests", dests);
  QPDFObjectHandle names = catalog.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
  if (tree.isDictionary()) NamesDictionary(out, root).replaceKey("/Dests", tree);
}

// The open action when it goes to a place in the document: a destination that leads to an output
// page, or a go-to action with such a destination or a named one. Scripts and other actions stay
// behind.
void CarryOpenAction(QPDF& out, QPDFObjectHandle root, QPDF& source, const OutputPages& pages,
                     std::set<QPDFObjGen>& copied) {
  QPDFObjectHandle action = source.getRoot().getKey("/OpenAction");
  bool goes = false;
  if (action.isArray()) {
    goes = LeadsToOutput(action, pages);
  } else if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
    QPDFObjectHandle dest = action.getKey("/D");
    goes = dest.isString() || dest.isName() || LeadsToOutput(dest, pages);
  }
  if (goes) root.replaceKey("/OpenAction", CopyLed(out, source, action, pages, copied));
}

PageLabel ReadPageLabel(QPDFObjectHandle label) {
  PageLabel read;
  if (!label.isDictionary()) return read;
  QPDFObjectHandle style = label.getKey("/S");
  QPDFObjectHandle prefix = label.getKey("/P");
  QPDFObjectHandle start = label.getKey("/St");
  if (style.isName()) read.style = style.getName();
  if (prefix.isString()) read.prefix = prefix.getStringValue();
  if (start.isInteger()) read.number = start.getIntValue();
  return read;
}

QPDFObjectHandle LabelDictionary(const PageLabel& label) {
  QPDFObjectHandle entry = QPDFObjectHandle::newDictionary();
  if (!label.style.empty()) entry.replaceKey("/S", QPDFObjectHandle::newName(label.style));
  if (!label.prefix.empty()) entry.replaceKey("/P", QPDFObjectHandle::newString(label.prefix));
  if (label.number != 1) entry.replaceKey("/St", QPDFObjectHandle::newInteger(label.number));
  return entry;
}

// A source's page labels, read once for many pages. Writers write them as one /Nums array whose
// page indexes rise; such a tree is read flat, and each page takes the range it falls in as qpdf's
// page-label helper answers it (the range's numbering counted on from its first page). Any other
// tree is left to qpdf's helper, asked page by page (a lookup through the tree and a new dictionary
// each: 0.6 s for the 100,000 pages of a long file).
struct LabelRanges {
  bool flat = false;
  // (first page index, its label; nothing where the range's label is no dictionary), rising
  std::vector<std::pair<long long, std::optional<PageLabel>>> ranges;
};

LabelRanges ReadLabelRanges(QPDF& source) {
  LabelRanges read;
  QPDFObjectHandle tree = source.getRoot().getKey("/PageLabels");
  if (!tree.isDictionary() || tree.hasKey("/Kids") || !tree.hasKey("/Nums")) return read;
  QPDFObjectHandle nums = tree.getKey("/Nums");
  if (!nums.isArray()) return read;
  std::vector<QPDFObjectHandle> items = nums.getArrayAsVector();
  if (items.size() % 2 != 0) return read;
  for (size_t i = 0; i < items.size(); i += 2) {
    if (!items[i].isInteger()) return LabelRanges{};
    const long long first = items[i].getIntValue();
    if (!read.ranges.empty() && first <= read.ranges.back().first) return LabelRanges{};
    std::optional<PageLabel> label;
    if (items[i + 1].isDictionary()) label = ReadPageLabel(items[i + 1]);
    read.ranges.emplace_back(first, label);
  }
  read.flat = true;
  return read;
}

// The label of the page at `index`, as ReadPageLabel reads the answer of qpdf's helper for it.
PageLabel LabelOfPage(const LabelRanges& ranges, QPDFPageLabelDocumentHelper& helper, long long index) {
  if (!ranges.flat) return ReadPageLabel(helper.getLabelForPage(index));
  auto after = std::upper_bound(ranges.ranges.begin(), ranges.ranges.end(), index,
                                [](long long i, const auto& range) { return i < range.first; });
  if (after == ranges.ranges.begin()) return PageLabel{};
  const auto& [first, label] = *(after - 1);
  if (!label) return PageLabel{};
  PageLabel read = *label;
  if (__builtin_add_overflow(read.number, index - first, &read.number)) throw std::overflow_error("page label number");
  return read;
}

void CarryPageLabels(QPDF& out, QPDFObjectHandle root, QPDF& source, const Job& job) {
  QPDFPageLabelDocumentHelper labels(source);
  if (!labels.hasPageLabels()) return;
  const LabelRanges ranges = ReadLabelRanges(source);
  std::vector<PageLabel> perPage;
  perPage.reserve(job.pages.size());
  for (const PageItem& p : job.pages) perPage.push_back(LabelOfPage(ranges, labels, p.pageIndex));
  QPDFObjectHandle nums = QPDFObjectHandle::newArray();
  for (const auto& [index, label] : CompactPageLabels(perPage)) {
    nums.appendItem(QPDFObjectHandle::newInteger(index));
    nums.appendItem(LabelDictionary(label));
  }
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Nums", nums);
  root.replaceKey("/PageLabels", out.makeIndirectObject(tree));
}

// Runs one part of the carry-over; a part the source holds in a form that cannot be read is left
// out and the others still come along.
void CarryPart(const std::function<void()>& part) {
  try {
    part();
  } catch (std::exception&) {
  }
}


const std::vector<QPDFPageObjectHelper>& PagesOf(const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages,
                                                 int32_t sourceId) {
  static const std::vector<QPDFPageObjectHelper> none;
  auto found = docPages.find(sourceId);
  return found != docPages.end() ? found->second : none;
}

// What one source of a merge writes for the names its destinations and links use.
struct SourceNames {
  const NamedDestinations& read;
  CatalogCarry& carry;
  size_t ordinal;                              // the source's place among the gathered ones, from 1
  std::unordered_map<std::string, std::string> written;  // name -> the name written for it
};

bool HoldsKey(const std::vector<std::pair<std::string, QPDFObjectHandle>>& entries, const std::string& key) {
  auto at = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& entry, const std::string& k) { return entry.first < k; });
  return at != entries.end() && at->first == key;
}

// Whether the source defines the name (as a key of its tree, or of its old-style dictionary).
bool Defines(const SourceNames& names, const std::string& name) {
  return HoldsKey(names.read.tree.entries, name) || HoldsKey(names.read.dictionary.entries, "/" + name);
}

// The name as the merge writes it for this source: the same, unless an earlier source took it;
// then one that no source took and this one does not define. The name written is taken from then
// on, also for a name this source's links use without defining it: no later source's destination
// answers such a link.
const std::string& WrittenName(SourceNames& names, const std::string& name) {
  auto known = names.written.find(name);
  if (known != names.written.end()) return known->second;
  std::string chosen = name;
  if (names.carry.takenNames.count(name)) {
    for (size_t n = std::max<size_t>(names.ordinal, 2);; ++n) {
      chosen = name + "-" + std::to_string(n);
      if (!names.carry.takenNames.count(chosen) && !Defines(names, chosen)) break;
    }
  }
  names.carry.takenNames.insert(chosen);
  return names.written.emplace(name, std::move(chosen)).first->second;
}

// Gives a destination written as a name or string (`holder`'s `key`) the name the merge writes.
void RenameDestination(QPDFObjectHandle holder, const char* key, SourceNames& names) {
  QPDFObjectHandle dest = EntryOrNull(holder, key);
  if (dest.isName()) {
    const std::string name = dest.getName().substr(1);
    const std::string& written = WrittenName(names, name);
    if (written != name) holder.replaceKey(key, QPDFObjectHandle::newName("/" + written));
  } else if (dest.isString()) {
    const std::string name = dest.getStringValue();
    const std::string& written = WrittenName(names, name);
    if (written != name) holder.replaceKey(key, QPDFObjectHandle::newString(written));
  }
}

// A destination of an output page as the output writes it. The usual kinds, an array of the page
// and plain values, or a dictionary holding only such an array under /D, are written as such an
// array around the output's page, its values shared with the destinations written before
// (`values`): manuals hold tens of thousands of named destinations, and each is then an array of
// a few hundred bytes, not a dictionary and an array of values of its own copied through qpdf's
// foreign copy (an object in both documents and a walk each). Anything else is copied as it is.
QPDFObjectHandle CopyDestination(QPDF& out, QPDF& source, QPDFObjectHandle dest, const OutputPages& outputPages,
                                 std::unordered_map<std::string, QPDFObjectHandle>& values,
                                 std::set<QPDFObjGen>& copied) {
  QPDFObjectHandle array = dest;
  if (dest.isDictionary() && dest.getKeys().size() == 1) array = dest.getKey("/D");
  const int count = array.isArray() ? array.getArrayNItems() : 0;
  QPDFObjectHandle page = count > 0 ? OutputPageNamed(outputPages, array.getArrayItem(0)) : QPDFObjectHandle();
  if (page.isInitialized()) {
    std::vector<QPDFObjectHandle> items{page};
    for (int i = 1; i < count; ++i) {
      QPDFObjectHandle item = array.getArrayItem(i);
      if (item.isIndirect() || !(item.isName() || item.isNumber() || item.isNull() || item.isBool())) break;
      QPDFObjectHandle& shared = values[item.unparse()];
      if (!shared.isInitialized())
        shared = item.isName() ? QPDFObjectHandle::newName(item.getName()) : item.shallowCopy();
      items.push_back(shared);
    }
    if (items.size() == static_cast<size_t>(count)) return QPDFObjectHandle::newArray(items);
  }
  return CopyLed(out, source, dest, outputPages, copied);
}

// Gathers one merged source's named destinations that lead to its output pages under the names
// the merge writes, and leads the links of its output pages (a /Dest, or the destination of a
// go-to action) to those names.
void GatherNamedDestinations(QPDF& out, QPDF& source, const Job& job, const std::vector<size_t>& places,
                             const std::vector<QPDFPageObjectHelper>& sourcePages, NamedDestinations& read,
                             CatalogCarry& carry) {
  ReadNamedDestinations(source, read);
  SourceNames names{read, carry, carry.gathered.size(), {}};
  const OutputPages outputPages = OutputPagesOf(out, job, places, sourcePages);
  std::unordered_map<std::string, QPDFObjectHandle> values;
  std::set<QPDFObjGen> copied;
  for (size_t i : DestinationsToOutput(read.dictionary, outputPages)) {
    const auto& [key, dest] = read.dictionary.entries[i];
    carry.dictionary[WrittenName(names, key.substr(1))] =
        CopyDestination(out, source, dest, outputPages, values, copied);
  }
  for (size_t i : DestinationsToOutput(read.tree, outputPages)) {
    const auto& [key, dest] = read.tree.entries[i];
    carry.tree[WrittenName(names, key)] = CopyDestination(out, source, dest, outputPages, values, copied);
  }
  // The names of destinations left behind are taken as well: a link of this file to one of them
  // leads nowhere, never to another file's page.
  for (const auto& [key, dest] : read.dictionary.entries) WrittenName(names, key.substr(1));
  for (const auto& [key, dest] : read.tree.entries) WrittenName(names, key);

  const std::vector<QPDFObjectHandle>& pages = out.getAllPages();
  ObjectSet visited;
  const std::function<void(QPDFObjectHandle)> rename = [&](QPDFObjectHandle action) {
    RenameDestination(action, "/D", names);
  };
  for (size_t i : places) {
    if (i >= pages.size()) continue;
    QPDFObjectHandle page = pages[i];
    QPDFObjectHandle annots = EntryOrNull(page, "/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.getArrayAsVector()) {
      if (!annot.isDictionary() || (annot.isIndirect() && !visited.insert(annot.getObjGen()))) continue;
      RenameDestination(annot, "/Dest", names);
      if (annot.hasKey("/A")) ForEachGoToAction(annot.getKey("/A"), visited, rename);
    }
  }
}

// Each output page of one merged source takes its label in the source (a source without labels
// numbers its pages from 1).
void GatherPageLabels(QPDF& source, const Job& job, const std::vector<size_t>& places, CatalogCarry& carry) {
  if (carry.labels.size() != job.pages.size()) {
    carry.labels.assign(job.pages.size(), PageLabel{"/D", "", 1});
    for (size_t i = 0; i < carry.labels.size(); ++i) carry.labels[i].number = static_cast<long long>(i) + 1;
  }
  QPDFPageLabelDocumentHelper labels(source);
  const bool labelled = labels.hasPageLabels();
  const LabelRanges ranges = labelled ? ReadLabelRanges(source) : LabelRanges{};
  carry.labelled = carry.labelled || labelled;
  for (size_t i : places) {
    const PageItem& p = job.pages[i];
    carry.labels[i] = labelled ? LabelOfPage(ranges, labels, p.pageIndex)
                               : PageLabel{"/D", "", static_cast<long long>(p.pageIndex) + 1};
  }
}

// A name tree of the entries in key order: one node when they are few, else leaves of a bounded
// size under as many levels of nodes as they need, each below the root with its key range.
QPDFObjectHandle WriteNameTree(QPDF& out, const std::map<std::string, QPDFObjectHandle>& entries) {
  constexpr size_t kPerNode = 512;
  struct Node {
    QPDFObjectHandle object;
    std::string first, last;
  };
  std::vector<Node> level;
  for (auto at = entries.begin(); at != entries.end();) {
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    Node node{QPDFObjectHandle::newDictionary(), at->first, at->first};
    for (size_t n = 0; n < kPerNode && at != entries.end(); ++n, ++at) {
      names.appendItem(QPDFObjectHandle::newString(at->first));
      names.appendItem(at->second);
      node.last = at->first;
    }
    node.object.replaceKey("/Names", names);
    level.push_back(std::move(node));
  }
  while (level.size() > 1) {
    std::vector<Node> above;
    for (size_t i = 0; i < level.size(); i += kPerNode) {
      Node node{QPDFObjectHandle::newDictionary(), level[i].first, level[i].first};
      QPDFObjectHandle kids = QPDFObjectHandle::newArray();
      for (size_t k = i; k < level.size() && k < i + kPerNode; ++k) {
        QPDFObjectHandle limits = QPDFObjectHandle::newArray();
        limits.appendItem(QPDFObjectHandle::newString(level[k].first));
        limits.appendItem(QPDFObjectHandle::newString(level[k].last));
        level[k].object.replaceKey("/Limits", limits);
        kids.appendItem(out.makeIndirectObject(level[k].object));
        node.last = level[k].last;
      }
      node.object.replaceKey("/Kids", kids);
      above.push_back(std::move(node));
    }
    level = std::move(above);
  }
  return out.makeIndirectObject(level.empty() ? QPDFObjectHandle::newDictionary() : level.front().object);
}

}  // namespace

bool IsCarriedCatalogEntry(const std::string& key) {
  static const std::set<std::string> carried = {"/AcroForm",   "/Dests",    "/Lang",       "/Metadata",
                                                "/Names",      "/OCProperties", "/OpenAction", "/PageLabels",
                                                "/PageLayout", "/PageMode", "/ViewerPreferences"};
  return carried.count(key) > 0;
}

CatalogCarryPlan PlanCatalogCarryOver(const std::vector<PageItem>& pages,
                                      const std::vector<Source>& sources) {
  CatalogCarryPlan plan;
  for (const PageItem& p : pages) {
    const Source* s = FindSourceIn(sources, p.sourceId);
    if (s && !s->isImage && !s->blank) {
      plan.sourceId = p.sourceId;
      break;
    }
  }
  if (plan.sourceId == 0) return plan;
  plan.onlySource = true;
  plan.keepsOrder = true;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].sourceId != plan.sourceId) plan.onlySource = false;
    if (i > 0 && pages[i].pageIndex <= pages[i - 1].pageIndex) plan.keepsOrder = false;
  }
  plan.keepsOrder = plan.keepsOrder && plan.onlySource;
  return plan;
}

std::vector<std::pair<int32_t, PageLabel>> CompactPageLabels(const std::vector<PageLabel>& labels) {
  std::vector<std::pair<int32_t, PageLabel>> ranges;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      const PageLabel& before = labels[i - 1];
      const PageLabel& now = labels[i];
      bool countsOn = now.style == before.style && now.prefix == before.prefix &&
                      (now.style.empty() || now.number == before.number + 1);
      if (countsOn) continue;
    }
    ranges.emplace_back(static_cast<int32_t>(i), labels[i]);
  }
  return ranges;
}

CarryPages ReadCarryPages(const Job& job) {
  return {PlanCatalogCarryOver(job.pages, job.sources), PlacesOfSources(job.pages)};
}

bool CarryOverCatalog(QPDF& out, const Job& job, const CarryPages& pages,
                      const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                      const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages, CatalogCarry& carry,
                      uint64_t& valuesLeft, std::wstring& error, std::map<int32_t, NamedDestinations>* keptNames,
                      QPDFObjectHandle into) {
  const CatalogCarryPlan& plan = pages.plan;
  if (plan.sourceId == 0) return true;
  // Each source's parts are weighed once, before any of them is read whole or copied.
  std::set<int32_t> weighed;
  auto fits = [&](int32_t id, QPDF& source) {
    if (!weighed.insert(id).second) return true;
    CatalogWeight weight = CatalogWeight::Fits;
    // A document kept for a series of saves is weighed by the first of them: a split of a manual
    // walked its tens of thousands of named destinations again for every page.
    uint64_t* known = keptNames ? &(*keptNames)[id].catalogValues : nullptr;
    try {
      if (known && *known != 0) {
        weight = TakeCatalogWeight(*known, valuesLeft);
      } else {
        uint64_t reached = 0;
        weight = WeighCatalog(source, valuesLeft, &reached);
        if (known && weight == CatalogWeight::Fits) *known = reached;
      }
    } catch (std::exception&) {
      return true;  // the parts that cannot be read are left out as they are met
    }
    if (weight == CatalogWeight::Fits) return true;
    const Source* named = FindSourceIn(job.sources, id);
    error = CatalogRefusedMessage(weight, named ? named->displayName : std::wstring());
    return false;
  };
  std::set<QPDFObjGen> copied;
  auto doc = docs.find(plan.sourceId);
  if (doc != docs.end() && doc->second) {
    QPDF& source = *doc->second;
    if ((plan.onlySource || !carry.gathered.count(plan.sourceId)) && !fits(plan.sourceId, source)) return false;
    QPDFObjectHandle catalog = source.getRoot();
    QPDFObjectHandle root = into.isInitialized() ? into : out.getRoot();

    // Parts that do not depend on pages.
    CarryPart([&] {
      if (carry.informationOf != 0) return;
      carry.informationOf = plan.sourceId;
      QPDFObjectHandle info = source.getTrailer().getKey("/Info");
      if (info.isDictionary())
        for (auto [key, value] : info.ditems())
          if (value.isString()) carry.information.emplace_back(key, value.getStringValue());
    });
    CarryPart([&] {
      QPDFObjectHandle names = catalog.getKey("/Names");
      QPDFObjectHandle files = names.isDictionary() ? names.getKey("/EmbeddedFiles") : QPDFObjectHandle::newNull();
      if (files.isDictionary()) NamesDictionary(out, root).replaceKey("/EmbeddedFiles", CopyInto(out, source, files, copied));
    });
    CarryPart([&] {
      QPDFObjectHandle metadata = catalog.getKey("/Metadata");
      if (!job.settings.clearInfo && metadata.isStream())
        root.replaceKey("/Metadata", CopyInto(out, source, metadata, copied));
    });
    const std::pair<const char*, bool (QPDFObjectHandle::*)()> simple[] = {
        {"/Lang", &QPDFObjectHandle::isString},
        {"/OCProperties", &QPDFObjectHandle::isDictionary},
        {"/PageMode", &QPDFObjectHandle::isName},
        {"/PageLayout", &QPDFObjectHandle::isName},
        {"/ViewerPreferences", &QPDFObjectHandle::isDictionary},
    };
    for (const auto& [key, fits] : simple) {
      CarryPart([&] {
        QPDFObjectHandle value = catalog.getKey(key);
        if ((value.*fits)()) root.replaceKey(key, CopyInto(out, source, value, copied));
      });
    }
    CarryPart([&] { MendContentGroupList(root.getKey("/OCProperties")); });

    // Parts bound to pages, which follow the pages they name.
    if (plan.onlySource) {
      const std::vector<size_t>& places = PlacesOf(pages.places, plan.sourceId);
      const std::vector<QPDFPageObjectHelper>& sourcePages = PagesOf(docPages, plan.sourceId);
      const OutputPages outputPages = OutputPagesOf(out, job, places, sourcePages);
      NamedDestinations readHere;
      NamedDestinations& named = keptNames ? (*keptNames)[plan.sourceId] : readHere;
      if (&out == &source && plan.keepsOrder && outputPages.byObject.size() == sourcePages.size() && !keptNames)
        CarryPart([&] { KeepNamedDestinations(out, root, source); });
      else
        CarryPart([&] { CarryNamedDestinations(out, root, source, outputPages, named, copied); });
      if (!plan.keepsOrder) return true;
      CarryPart([&] { CarryOpenAction(out, root, source, outputPages, copied); });
      CarryPart([&] { CarryPageLabels(out, root, source, job); });
      return true;
    }
  }
  if (plan.onlySource) return true;

  // A merge: each file's names and labels, in the order the pages first use the files. The work
  // follows the given documents' own pages: a merge of many files gathers each as it closes.
  std::vector<std::pair<size_t, int32_t>> order;  // (first place, source id)
  for (const auto& [id, open] : docs) {
    const std::vector<size_t>& places = PlacesOf(pages.places, id);
    if (open && !places.empty() && !carry.gathered.count(id)) order.emplace_back(places.front(), id);
  }
  std::sort(order.begin(), order.end());
  for (const auto& [first, id] : order) {
    QPDF& source = *docs.at(id);
    if (!fits(id, source)) return false;
    carry.gathered.insert(id);
    const std::vector<size_t>& places = PlacesOf(pages.places, id);
    NamedDestinations readHere;
    NamedDestinations& named = keptNames ? (*keptNames)[id] : readHere;
    CarryPart([&] { GatherNamedDestinations(out, source, job, places, PagesOf(docPages, id), named, carry); });
    CarryPart([&] { GatherPageLabels(source, job, places, carry); });
  }
  return true;
}

void WriteCarriedCatalog(QPDF& out, CatalogCarry& carry) {
  if (carry.gathered.empty()) return;
  if (!carry.dictionary.empty()) {
    QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
    for (const auto& [name, dest] : carry.dictionary) dests.replaceKey("/" + name, dest);
    out.getRoot().replaceKey("/Dests", out.makeIndirectObject(dests));
  }
  if (!carry.tree.empty()) NamesDictionary(out, out.getRoot()).replaceKey("/Dests", WriteNameTree(out, carry.tree));
  // The output holds them now.
  carry.dictionary.clear();
  carry.tree.clear();
  carry.takenNames = {};
  if (!carry.labelled) return;
  QPDFObjectHandle nums = QPDFObjectHandle::newArray();
  for (const auto& [index, label] : CompactPageLabels(carry.labels)) {
    nums.appendItem(QPDFObjectHandle::newInteger(index));
    nums.appendItem(LabelDictionary(label));
  }
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Nums", nums);
  out.getRoot().replaceKey("/PageLabels", out.makeIndirectObject(tree));
}
