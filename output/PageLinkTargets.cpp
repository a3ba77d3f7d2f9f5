/*
 * Mends the page references that annotations hold once the output has its pages.
 * GiveAnnotationsOwnObjects must run on a source page before it is copied, since an annotation's
 * copy is found through its source object. After the last page is in, RelinkPageTargets goes
 * source by source: it collects the pages written, fills emptied references in the annotation
 * copies, then has LeadNumberedLinks exchange page numbers for output pages. The steps rely on the
 * output's page i showing job page i, and use object sets so that shared annotations and actions
 * are handled once.
 */
#include "output/PageLinkTargets.h"

#include <qpdf/QPDFObjGen.hh>

#include <set>

#include "output/DictLookup.h"

namespace {

// Leads `copied[index]` to the output's copy of the page that `original[index]` names, when the
// copy came out empty and that page was written.
void Relink(QPDF& out, QPDFObjectHandle original, QPDFObjectHandle copied, int index, const ObjectSet& written) {
  // The page is read from the source's array because the copy holds only null there; a number or a
  // direct object is passed over.
  QPDFObjectHandle page = original.getArrayItem(index);
  if (!page.isIndirect() || !written.count(page.getObjGen())) return;
  if (!copied.getArrayItem(index).isNull()) return;
  // qpdf remembers what it has copied from a source, so this gives the page already in the output,
  // not a second one.
  copied.setArrayItem(index, out.copyForeignObject(page));
}

void RelinkDest(QPDF& out, QPDFObjectHandle original, QPDFObjectHandle copied, const ObjectSet& written) {
  // Differing lengths mean the two arrays do not correspond, and the copy is then left as it is.
  if (!original.isArray() || !copied.isArray() || original.getArrayNItems() < 1 ||
      copied.getArrayNItems() != original.getArrayNItems())
    return;
  Relink(out, original, copied, 0, written);
}

// Whether a destination array names a written page.
bool NamesWrittenPage(QPDFObjectHandle dest, const ObjectSet& written) {
  if (!dest.isArray() || dest.getArrayNItems() < 1) return false;
  QPDFObjectHandle page = dest.getArrayItem(0);
  return page.isIndirect() && written.count(page.getObjGen()) > 0;
}

// Source and copy are walked side by side: the source's annotation tells which page was meant, the
// copy receives it. A direct annotation is skipped, as qpdf could not lead from it to its copy.
void RelinkAnnotation(QPDF& out, QPDFObjectHandle annot, const ObjectSet& written) {
  if (!annot.isDictionary() || !annot.isIndirect()) return;
  // Most links of long documents lead to a named destination: nothing of them names a page, and
  // their copies are not looked up.
  QPDFObjectHandle page = EntryOrNull(annot, "/P");
  QPDFObjectHandle dest = EntryOrNull(annot, "/Dest");
  QPDFObjectHandle action = EntryOrNull(annot, "/A");
  const bool goesTo = EntryOrNull(action, "/S").isNameAndEquals("/GoTo");
  const bool pageWritten = page.isIndirect() && written.count(page.getObjGen()) > 0;
  // The action's /D is read only after /S proved to be /GoTo, so the action is known to be a
  // dictionary by then.
  if (!pageWritten && !NamesWrittenPage(dest, written) && !(goesTo && NamesWrittenPage(action.getKey("/D"), written)))
    return;
  QPDFObjectHandle copy = out.copyForeignObject(annot);  // the copy made with its page
  if (!copy.isDictionary()) return;
  if (pageWritten && copy.getKey("/P").isNull()) copy.replaceKey("/P", out.copyForeignObject(page));
  // Handles share the object they stand for, so changing the array got here changes the
  // annotation's copy itself.
  RelinkDest(out, dest, copy.getKey("/Dest"), written);
  QPDFObjectHandle copiedAction = copy.getKey("/A");
  if (goesTo && copiedAction.isDictionary()) RelinkDest(out, action.getKey("/D"), copiedAction.getKey("/D"), written);
}

// Leads the destination `holder` holds under `key`, when it names its page by number.
void LeadNumbered(QPDFObjectHandle holder, const char* key, const OutputPages& pages) {
  QPDFObjectHandle dest = EntryOrNull(holder, key);
  // The array is both what is read and what is changed; the page is looked up before its number is
  // overwritten.
  LeadNumberedDestination(dest, dest, pages);
}

}  // namespace

void GiveAnnotationsOwnObjects(QPDF& source, QPDFObjectHandle page) {
  QPDFObjectHandle annots = EntryOrNull(page, "/Annots");
  if (!annots.isArray()) return;
  const int count = annots.getArrayNItems();
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    // The array now refers to the new object, so copying the page later records a source number
    // for this annotation too.
    if (annot.isDictionary() && !annot.isIndirect()) annots.setArrayItem(i, source.makeIndirectObject(annot));
  }
}

SourcePlaces PlacesOfSources(const std::vector<PageItem>& pages) {
  SourcePlaces places;
  // Pages of sources 5, 7, 5 give 5 the places 0 and 2, and 7 the place 1.
  for (size_t i = 0; i < pages.size(); ++i) places[pages[i].sourceId].push_back(i);
  return places;
}

const std::vector<size_t>& PlacesOf(const SourcePlaces& places, int32_t sourceId) {
  // Static, so that the reference returned for an unknown source stays valid after the call.
  static const std::vector<size_t> none;
  auto found = places.find(sourceId);
  return found != places.end() ? found->second : none;
}

OutputPages OutputPagesOf(QPDF& out, const Job& job, const std::vector<size_t>& places,
                          const std::vector<QPDFPageObjectHelper>& sourcePages) {
  OutputPages copies;
  const std::vector<QPDFObjectHandle>& pages = out.getAllPages();
  for (size_t i : places) {
    if (i >= pages.size() || i >= job.pages.size()) continue;
    const int32_t index = job.pages[i].pageIndex;
    if (index < 0 || static_cast<size_t>(index) >= sourcePages.size()) continue;
    // emplace keeps an entry already there: source page 3 at places 1 and 4 is represented by the
    // output's page 1, in both maps.
    copies.byObject.emplace(sourcePages[static_cast<size_t>(index)].getObjectHandle().getObjGen(), pages[i]);
    copies.byIndex.emplace(index, pages[i]);
  }
  return copies;
}

QPDFObjectHandle OutputPageNamed(const OutputPages& pages, QPDFObjectHandle named) {
  if (named.isInteger()) {
    auto found = pages.byIndex.find(named.getIntValue());
    // An uninitialized handle, unlike a PDF null, tells the caller that nothing was found.
    return found != pages.byIndex.end() ? found->second : QPDFObjectHandle();
  }
  if (named.isIndirect()) {
    auto found = pages.byObject.find(named.getObjGen());
    return found != pages.byObject.end() ? found->second : QPDFObjectHandle();
  }
  return QPDFObjectHandle();
}

bool NamesPageByNumber(QPDFObjectHandle dest) {
  return dest.isArray() && dest.getArrayNItems() > 0 && dest.getArrayItem(0).isInteger();
}

void LeadNumberedDestination(QPDFObjectHandle original, QPDFObjectHandle target, const OutputPages& pages) {
  if (!NamesPageByNumber(original) || !target.isArray() || target.getArrayNItems() < 1) return;
  QPDFObjectHandle page = OutputPageNamed(pages, original.getArrayItem(0));
  // With source page 3 written at place 0, [3 /XYZ 0 0 null] gets the output's first page as its
  // first item and keeps the rest. No number remains afterwards, so an array shared by several
  // links is unharmed by a second visit.
  target.setArrayItem(0, page.isInitialized() ? page : QPDFObjectHandle::newNull());
}

void LeadNumberedLinks(QPDF& out, const std::vector<size_t>& places, const OutputPages& pages) {
  const std::vector<QPDFObjectHandle>& outPages = out.getAllPages();
  // Annotations and actions met before: a page written twice shares them, and so may every page of
  // a long file.
  ObjectSet visited;
  const std::function<void(QPDFObjectHandle)> lead = [&](QPDFObjectHandle action) {
    LeadNumbered(action, "/D", pages);
  };
  for (size_t i : places) {
    if (i >= outPages.size()) continue;
    QPDFObjectHandle annots = EntryOrNull(outPages[i], "/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.getArrayAsVector()) {
      // Only indirect annotations can be recognised again; direct ones are handled wherever they
      // are met.
      if (!annot.isDictionary() || (annot.isIndirect() && !visited.insert(annot.getObjGen()))) continue;
      LeadNumbered(annot, "/Dest", pages);
      ForEachGoToAction(EntryOrNull(annot, "/A"), visited, lead);
    }
  }
}

void LeadNumberedLinksOf(QPDF& out, const Job& job,
                         const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages,
                         const SourcePlaces& places) {
  for (const auto& [id, pages] : docPages) {
    const std::vector<size_t>& placesOfSource = PlacesOf(places, id);
    // Page numbers count within their own source, so each source gets its own lookup.
    LeadNumberedLinks(out, placesOfSource, OutputPagesOf(out, job, placesOfSource, pages));
  }
}

void RelinkPageTargets(QPDF& out, const Job& job, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                       const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages,
                       const SourcePlaces& places) {
  for (const auto& [id, doc] : docs) {
    auto found = docPages.find(id);
    if (!doc || found == docPages.end()) continue;
    const std::vector<QPDFPageObjectHelper>& pages = found->second;
    const std::vector<size_t>& placesOfSource = PlacesOf(places, id);
    // A set, so a source page written twice has its annotations walked once.
    std::set<int32_t> indexes;  // its pages in the output
    for (size_t i : placesOfSource) {
      const int32_t index = i < job.pages.size() ? job.pages[i].pageIndex : -1;
      if (index >= 0 && static_cast<size_t>(index) < pages.size()) indexes.insert(index);
    }
    ObjectSet written;
    // Completed before any annotation is looked at, because a link may lead to a page further on.
    for (int32_t index : indexes) written.insert(pages[static_cast<size_t>(index)].getObjectHandle().getObjGen());
    // An annotation listed on several pages has one copy: it is led once.
    ObjectSet relinked;
    for (int32_t index : indexes) {
      QPDFObjectHandle annots = EntryOrNull(pages[static_cast<size_t>(index)].getObjectHandle(), "/Annots");
      if (!annots.isArray()) continue;
      for (QPDFObjectHandle annot : annots.getArrayAsVector())
        if (!annot.isIndirect() || relinked.insert(annot.getObjGen())) RelinkAnnotation(out, annot, written);
    }
    // Numbers are copied unchanged and never come out empty, so they need this pass of their own
    // over the output's annotations.
    LeadNumberedLinks(out, placesOfSource, OutputPagesOf(out, job, placesOfSource, pages));
  }
}

void ForEachGoToAction(QPDFObjectHandle action, ObjectSet& visited, const std::function<void(QPDFObjectHandle)>& each) {
  if (!action.isArray() && !action.isDictionary()) return;  // most links: no action, or a /Dest
  // A stack in place of recursion, so a long /Next chain cannot exhaust the call stack.
  std::vector<QPDFObjectHandle> pending{action};
  while (!pending.empty()) {
    QPDFObjectHandle next = pending.back();
    pending.pop_back();
    if (next.isArray()) {
      for (QPDFObjectHandle item : next.aitems()) pending.push_back(item);
      continue;
    }
    // Recording indirect dictionaries also ends a /Next chain that leads back to itself.
    if (!next.isDictionary() || (next.isIndirect() && !visited.insert(next.getObjGen()))) continue;
    if (EntryOrNull(next, "/S").isNameAndEquals("/GoTo")) each(next);
    // Followed whatever the action's own type: a /URI action whose /Next is a /GoTo still brings
    // that one to `each`.
    if (next.hasKey("/Next")) pending.push_back(next.getKey("/Next"));
  }
}
