#include "output/PageLinkTargets.h"

#include <qpdf/QPDFObjGen.hh>

#include <set>

#include "output/DictLookup.h"

namespace {

// Leads `copied[index]` to the output's copy of the page that `original[index]` names, when the
// copy came out empty and that page was written.
void Relink(QPDF& out, QPDFObjectHandle original, QPDFObjectHandle copied, int index,
            const std::set<QPDFObjGen>& written) {
  QPDFObjectHandle page = original.getArrayItem(index);
  if (!page.isIndirect() || !written.count(page.getObjGen())) return;
  if (!copied.getArrayItem(index).isNull()) return;
  copied.setArrayItem(index, out.copyForeignObject(page));
}

void RelinkDest(QPDF& out, QPDFObjectHandle original, QPDFObjectHandle copied,
                const std::set<QPDFObjGen>& written) {
  if (!original.isArray() || !copied.isArray() || original.getArrayNItems() < 1 ||
      copied.getArrayNItems() != original.getArrayNItems())
    return;
  Relink(out, original, copied, 0, written);
}

// Whether a destination array names a written page.
bool NamesWrittenPage(QPDFObjectHandle dest, const std::set<QPDFObjGen>& written) {
  if (!dest.isArray() || dest.getArrayNItems() < 1) return false;
  QPDFObjectHandle page = dest.getArrayItem(0);
  return page.isIndirect() && written.count(page.getObjGen()) > 0;
}

void RelinkAnnotation(QPDF& out, QPDFObjectHandle annot, const std::set<QPDFObjGen>& written) {
  if (!annot.isDictionary() || !annot.isIndirect()) return;
  // Most links of long documents lead to a named destination: nothing of them names a page, and
  // their copies are not looked up.
  QPDFObjectHandle page = EntryOrNull(annot, "/P");
  QPDFObjectHandle dest = EntryOrNull(annot, "/Dest");
  QPDFObjectHandle action = EntryOrNull(annot, "/A");
  const bool goesTo = EntryOrNull(action, "/S").isNameAndEquals("/GoTo");
  const bool pageWritten = page.isIndirect() && written.count(page.getObjGen()) > 0;
  if (!pageWritten && !NamesWrittenPage(dest, written) && !(goesTo && NamesWrittenPage(action.getKey("/D"), written)))
    return;
  QPDFObjectHandle copy = out.copyForeignObject(annot);  // the copy made with its page
  if (!copy.isDictionary()) return;
  if (pageWritten && copy.getKey("/P").isNull()) copy.replaceKey("/P", out.copyForeignObject(page));
  RelinkDest(out, dest, copy.getKey("/Dest"), written);
  QPDFObjectHandle copiedAction = copy.getKey("/A");
  if (goesTo && copiedAction.isDictionary()) RelinkDest(out, action.getKey("/D"), copiedAction.getKey("/D"), written);
}

}  // namespace

void GiveAnnotationsOwnObjects(QPDF& source, QPDFObjectHandle page) {
  QPDFObjectHandle annots = EntryOrNull(page, "/Annots");
  if (!annots.isArray()) return;
  const int count = annots.getArrayNItems();
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    if (annot.isDictionary() && !annot.isIndirect()) annots.setArrayItem(i, source.makeIndirectObject(annot));
  }
}

void RelinkPageTargets(QPDF& out, const Job& job, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                       const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages) {
  std::map<int32_t, std::set<int32_t>> used;  // per opened source: its pages in the output
  for (const PageItem& p : job.pages) {
    auto pages = docPages.find(p.sourceId);
    if (!docs.count(p.sourceId) || pages == docPages.end()) continue;
    if (p.pageIndex >= 0 && static_cast<size_t>(p.pageIndex) < pages->second.size())
      used[p.sourceId].insert(p.pageIndex);
  }
  for (const auto& [id, indexes] : used) {
    const std::vector<QPDFPageObjectHelper>& pages = docPages.at(id);
    std::set<QPDFObjGen> written;
    for (int32_t index : indexes) {
      QPDFPageObjectHelper page = pages[static_cast<size_t>(index)];
      written.insert(page.getObjectHandle().getObjGen());
    }
    // An annotation listed on several pages has one copy: it is led once.
    std::set<QPDFObjGen> relinked;
    for (int32_t index : indexes) {
      QPDFPageObjectHelper page = pages[static_cast<size_t>(index)];
      QPDFObjectHandle annots = EntryOrNull(page.getObjectHandle(), "/Annots");
      if (!annots.isArray()) continue;
      for (QPDFObjectHandle annot : annots.aitems())
        if (!annot.isIndirect() || relinked.insert(annot.getObjGen()).second) RelinkAnnotation(out, annot, written);
    }
  }
}
