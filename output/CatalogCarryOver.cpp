#include "output/CatalogCarryOver.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <algorithm>
#include <exception>
#include <functional>
#include <set>

#include "engine/guards/Bounds.h"
#include "output/ForeignCopy.h"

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

// Where the output pages come from: the identities of the source's pages that are in the output,
// and for each source page index its first output position.
struct KeptPages {
  std::set<QPDFObjGen> objects;
  std::map<long long, long long> positions;
};

// Whether a destination (an array, or a dictionary holding it under /D) leads to a page of the
// output: a page object that was copied, or a page number that still names the same page.
bool LeadsToOutput(QPDFObjectHandle dest, const KeptPages& kept) {
  if (dest.isDictionary()) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() < 1) return false;
  QPDFObjectHandle page = dest.getArrayItem(0);
  if (page.isInteger()) {
    auto position = kept.positions.find(page.getIntValue());
    return position != kept.positions.end() && position->second == position->first;
  }
  return page.isDictionary() && page.isIndirect() && kept.objects.count(page.getObjGen()) > 0;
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

QPDFObjectHandle NamesDictionary(QPDF& out) {
  QPDFObjectHandle root = out.getRoot();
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
std::vector<size_t> DestinationsToOutput(const DestinationList& list, const KeptPages& kept) {
  std::vector<size_t> found;
  for (const QPDFObjGen& og : kept.objects) {
    auto filed = list.byPage.find(og);
    if (filed != list.byPage.end()) found.insert(found.end(), filed->second.begin(), filed->second.end());
  }
  for (const auto& [number, position] : kept.positions) {
    auto filed = list.byNumber.find(number);
    if (filed != list.byNumber.end()) found.insert(found.end(), filed->second.begin(), filed->second.end());
  }
  std::sort(found.begin(), found.end());
  std::vector<size_t> leading;
  for (size_t i : found)
    if (LeadsToOutput(list.entries[i].second, kept)) leading.push_back(i);
  return leading;
}

// The named destinations that lead to output pages: the old-style /Dests dictionary and the
// /Names /Dests tree (written flat, in key order).
void CarryNamedDestinations(QPDF& out, QPDF& source, const KeptPages& kept, NamedDestinations& read,
                            std::set<QPDFObjGen>& copiedObjects) {
  QPDFObjectHandle catalog = source.getRoot();
  if (!read.dictionary.read) {
    DestinationList list;
    QPDFObjectHandle dests = catalog.getKey("/Dests");
    if (dests.isDictionary())
      for (const std::string& key : dests.getKeys()) list.entries.emplace_back(key, dests.getKey(key));
    IndexDestinations(list);
    read.dictionary = std::move(list);
  }
  if (!read.dictionary.entries.empty()) {
    QPDFObjectHandle copied = QPDFObjectHandle::newDictionary();
    for (size_t i : DestinationsToOutput(read.dictionary, kept)) {
      const auto& [key, dest] = read.dictionary.entries[i];
      copied.replaceKey(key, CopyInto(out, source, dest, copiedObjects));
    }
    if (!copied.getKeys().empty()) out.getRoot().replaceKey("/Dests", out.makeIndirectObject(copied));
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
  QPDFObjectHandle flat = QPDFObjectHandle::newArray();
  for (size_t i : DestinationsToOutput(read.tree, kept)) {
    const auto& [key, dest] = read.tree.entries[i];
    flat.appendItem(QPDFObjectHandle::newString(key));
    flat.appendItem(CopyInto(out, source, dest, copiedObjects));
  }
  if (flat.getArrayNItems() == 0) return;
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Names", flat);
  NamesDictionary(out).replaceKey("/Dests", out.makeIndirectObject(tree));
}

// The open action when it goes to a place in the document: a destination that leads to an output
// page, or a go-to action with such a destination or a named one. Scripts and other actions stay
// behind.
void CarryOpenAction(QPDF& out, QPDF& source, const KeptPages& kept, std::set<QPDFObjGen>& copied) {
  QPDFObjectHandle action = source.getRoot().getKey("/OpenAction");
  bool goes = false;
  if (action.isArray()) {
    goes = LeadsToOutput(action, kept);
  } else if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
    QPDFObjectHandle dest = action.getKey("/D");
    goes = dest.isString() || dest.isName() || LeadsToOutput(dest, kept);
  }
  if (goes) out.getRoot().replaceKey("/OpenAction", CopyInto(out, source, action, copied));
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

void CarryPageLabels(QPDF& out, QPDF& source, const Job& job) {
  QPDFPageLabelDocumentHelper labels(source);
  if (!labels.hasPageLabels()) return;
  std::vector<PageLabel> perPage;
  for (const PageItem& p : job.pages) perPage.push_back(ReadPageLabel(labels.getLabelForPage(p.pageIndex)));
  QPDFObjectHandle nums = QPDFObjectHandle::newArray();
  for (const auto& [index, label] : CompactPageLabels(perPage)) {
    QPDFObjectHandle entry = QPDFObjectHandle::newDictionary();
    if (!label.style.empty()) entry.replaceKey("/S", QPDFObjectHandle::newName(label.style));
    if (!label.prefix.empty()) entry.replaceKey("/P", QPDFObjectHandle::newString(label.prefix));
    if (label.number != 1) entry.replaceKey("/St", QPDFObjectHandle::newInteger(label.number));
    nums.appendItem(QPDFObjectHandle::newInteger(index));
    nums.appendItem(entry);
  }
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Nums", nums);
  out.getRoot().replaceKey("/PageLabels", out.makeIndirectObject(tree));
}

// Runs one part of the carry-over; a part the source holds in a form that cannot be read is left
// out and the others still come along.
void CarryPart(const std::function<void()>& part) {
  try {
    part();
  } catch (std::exception&) {
  }
}

}  // namespace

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

void CarryOverCatalog(QPDF& out, const Job& job, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                      const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages,
                      std::map<int32_t, NamedDestinations>* keptNames) {
  CatalogCarryPlan plan = PlanCatalogCarryOver(job.pages, job.sources);
  auto doc = docs.find(plan.sourceId);
  if (plan.sourceId == 0 || doc == docs.end() || !doc->second) return;
  QPDF& source = *doc->second;
  QPDFObjectHandle catalog = source.getRoot();
  QPDFObjectHandle root = out.getRoot();
  std::set<QPDFObjGen> copied;

  // Parts that do not depend on pages.
  CarryPart([&] {
    QPDFObjectHandle names = catalog.getKey("/Names");
    QPDFObjectHandle files = names.isDictionary() ? names.getKey("/EmbeddedFiles") : QPDFObjectHandle::newNull();
    if (files.isDictionary()) NamesDictionary(out).replaceKey("/EmbeddedFiles", CopyInto(out, source, files, copied));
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
  if (!plan.onlySource) return;

  // Parts bound to pages, which follow the pages they name.
  KeptPages kept;
  auto pages = docPages.find(plan.sourceId);
  for (size_t i = 0; i < job.pages.size(); ++i) {
    long long index = job.pages[i].pageIndex;
    kept.positions.emplace(index, static_cast<long long>(i));
    if (pages != docPages.end() && index >= 0 && static_cast<size_t>(index) < pages->second.size())
      kept.objects.insert(pages->second[static_cast<size_t>(index)].getObjectHandle().getObjGen());
  }
  NamedDestinations readHere;
  NamedDestinations& named = keptNames ? (*keptNames)[plan.sourceId] : readHere;
  CarryPart([&] { CarryNamedDestinations(out, source, kept, named, copied); });
  if (!plan.keepsOrder) return;
  CarryPart([&] { CarryOpenAction(out, source, kept, copied); });
  CarryPart([&] { CarryPageLabels(out, source, job); });
}
