/*
 * Turns the bookmark lists a job keeps per source into one outline tree in the output document.
 * WriteOutlines drives the work: it collects the keys that have a real page object, gets a flat
 * list in reading order from FlattenOutline, gets parents and child counts for that list from
 * PlanOutlineLinks, and then creates and chains the PDF objects. A parent comes before its
 * children in the list, so one forward pass can link every node. OutlineCutNotice is separate and
 * only words a message from the same job.
 */
#include "output/OutlineWriter.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/guards/Bounds.h"
#include "engine/PageServices.h"
#include "output/SourceLookup.h"
#include "output/TextUtf8.h"

std::vector<OutlineEntry> FlattenOutline(const Job& job, const std::set<PageKey>& mappedKeys) {
  std::vector<int32_t> order;  // the sources in the order the pages first use them
  std::unordered_map<int32_t, const PageItem*> firstPage;
  // emplace leaves an existing key alone, so a source enters the order once and keeps its earliest
  // page: pages from sources 3, 1, 3 give the order 3, 1.
  for (const PageItem& p : job.pages)
    if (firstPage.emplace(p.sourceId, &p).second) order.push_back(p.sourceId);

  auto outlineOf = [&](int32_t id) -> const std::vector<OutlineItem>* {
    auto found = job.outline.find(id);
    return found == job.outline.end() || found->second.empty() ? nullptr : &found->second;
  };
  // Counts sources with a non-empty outline before any item is filtered, so a file entry can end
  // up without children when none of its items' pages are in the output.
  int outlined = 0;
  for (int32_t id : order)
    if (outlineOf(id)) ++outlined;
  const bool withFileEntries = outlined > 1;
  const SourceLookup sources = withFileEntries ? MakeSourceLookup(job.sources) : SourceLookup{};

  std::vector<OutlineEntry> entries;
  for (int32_t id : order) {
    const std::vector<OutlineItem>* items = outlineOf(id);
    if (!items) continue;
    if (withFileEntries) {
      OutlineEntry file;
      // An unknown id leaves the title empty, but the entry is still added because the items below
      // are one level deeper and need it as their parent.
      if (const Source* source = FindSource(sources, id)) file.title = source->displayName;
      const PageItem& first = *firstPage.at(id);
      PageKey key = MakePageKey(first.sourceId, first.pageIndex);
      if (mappedKeys.count(key)) file.target = key;
      entries.push_back(std::move(file));
    }
    for (const OutlineItem& item : *items) {
      // Items without a page are dropped. Their children keep their depth, and PlanOutlineLinks
      // later pulls them up to a level that exists.
      if (item.page < 0) continue;
      PageKey key = MakePageKey(id, item.page);
      if (!mappedKeys.count(key)) continue;
      entries.push_back({item.title, item.depth + (withFileEntries ? 1 : 0), key});
    }
  }
  return entries;
}

std::wstring OutlineCutNotice(const Job& job) {
  std::unordered_set<int32_t> seen;
  std::wstring notice;
  const std::wstring limit = std::to_wstring(kMaxOutlineItems);
  for (const PageItem& p : job.pages) {
    if (!seen.insert(p.sourceId).second) continue;
    auto outline = job.outline.find(p.sourceId);
    if (outline == job.outline.end() || outline->second.empty()) continue;
    const Source* source = FindSourceIn(job.sources, p.sourceId);
    if (!source || !source->outlineCut) continue;
    notice += (notice.empty() ? L"" : L"；") + (L"「" + source->displayName + L"」的书签超过 " + limit +
                                               L" 个，只存了前 " + limit + L" 个");
  }
  return notice;
}

OutlineLinks PlanOutlineLinks(const std::vector<OutlineEntry>& entries) {
  OutlineLinks links;
  links.parent.resize(entries.size(), -1);
  links.childCount.resize(entries.size(), 0);
  // open[k] is the parent for an entry at level k, so the root at index 0 never leaves the list.
  std::vector<int32_t> open{-1};  // the root, then the entries a following one may nest under
  for (size_t i = 0; i < entries.size(); ++i) {
    int32_t deepest = static_cast<int32_t>(open.size()) - 1;
    // An entry can go at most one level below its predecessor. Depths 0, 2, 1, 0 become levels 0,
    // 1, 1, 0 with parents -1, 0, 0, -1.
    int32_t level = std::clamp(entries[i].depth, 0, deepest);
    int32_t parent = open[static_cast<size_t>(level)];
    links.parent[i] = parent;
    if (parent < 0)
      ++links.topCount;
    else
      ++links.childCount[static_cast<size_t>(parent)];
    // Drops the entries at this level and deeper, since nothing that follows may nest under them;
    // this entry then becomes the parent for the next level.
    open.resize(static_cast<size_t>(level) + 1);
    open.push_back(static_cast<int32_t>(i));
  }
  return links;
}

void WriteOutlines(QPDF& out, const Job& job, std::map<PageKey, QPDFObjectHandle>& pageMap) {
  std::set<PageKey> mapped;
  for (auto& [key, page] : pageMap)
    if (page.isDictionary()) mapped.insert(key);
  std::vector<OutlineEntry> entries = FlattenOutline(job, mapped);
  if (entries.empty()) return;

  OutlineLinks links = PlanOutlineLinks(entries);
  QPDFObjectHandle root = out.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
  std::vector<QPDFObjectHandle> nodes;
  for (size_t i = 0; i < entries.size(); ++i) {
    int32_t parentIndex = links.parent[i];
    QPDFObjectHandle parent = parentIndex < 0 ? root : nodes[static_cast<size_t>(parentIndex)];
    QPDFObjectHandle node = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
    node.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(ToUtf8(entries[i].title)));
    node.replaceKey("/Parent", parent);
    if (entries[i].target) {
      QPDFObjectHandle dest = QPDFObjectHandle::newArray();
      // FlattenOutline sets a target only for a key in mapped, so the lookup finds an existing
      // page and adds nothing to the map.
      dest.appendItem(pageMap[*entries[i].target]);
      dest.appendItem(QPDFObjectHandle::newName("/Fit"));
      node.replaceKey("/Dest", dest);
    }
    // The parent's /Last is still the previous sibling here, so it must be read and linked before
    // it is replaced below.
    if (parent.hasKey("/Last")) {
      QPDFObjectHandle last = parent.getKey("/Last");
      last.replaceKey("/Next", node);
      node.replaceKey("/Prev", last);
    } else {
      parent.replaceKey("/First", node);
    }
    parent.replaceKey("/Last", node);
    nodes.push_back(node);
  }
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(links.topCount));
  // A negative /Count marks an entry as closed. Its size is the number of direct children, because
  // those start closed too and show nothing further.
  for (size_t i = 0; i < nodes.size(); ++i)
    if (links.childCount[i] > 0)
      nodes[i].replaceKey("/Count", QPDFObjectHandle::newInteger(-links.childCount[i]));
  out.getRoot().replaceKey("/Outlines", root);
}
