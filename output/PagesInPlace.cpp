#include "output/PagesInPlace.h"

#include "output/ObjectSet.h"

#include <qpdf/QPDFObjGen.hh>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Whether a reference leads to a page or page-tree node the document does not write.
bool LeadsToPageLeftOut(QPDFObjectHandle value, const std::set<QPDFObjGen>& written) {
  if (!value.isIndirect() || !value.isDictionary() || written.count(value.getObjGen())) return false;
  QPDFObjectHandle type = value.getKey("/Type");
  return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

// Makes null every reference reachable from the trailer that leads to a page or page-tree node
// not in `written`, and walks no further through it.
void DropReferencesToPagesLeftOut(QPDF& pdf, const std::set<QPDFObjGen>& written) {
  ObjectSet visited;
  std::vector<QPDFObjectHandle> pending{pdf.getTrailer()};
  auto follow = [&](QPDFObjectHandle value) {
    if (value.isIndirect()) {
      if (!visited.insert(value.getObjGen())) return;
    } else if (!value.isArray() && !value.isDictionary()) {
      return;
    }
    pending.push_back(value);
  };
  while (!pending.empty()) {
    QPDFObjectHandle next = pending.back();
    pending.pop_back();
    if (next.isStream()) next = next.getDict();
    if (next.isArray()) {
      const int count = next.getArrayNItems();
      for (int i = 0; i < count; ++i) {
        QPDFObjectHandle item = next.getArrayItem(i);
        if (LeadsToPageLeftOut(item, written))
          next.setArrayItem(i, QPDFObjectHandle::newNull());
        else
          follow(item);
      }
    } else if (next.isDictionary()) {
      for (const std::string& key : next.getKeys()) {
        QPDFObjectHandle value = next.getKey(key);
        if (LeadsToPageLeftOut(value, written))
          next.replaceKey(key, QPDFObjectHandle::newNull());
        else
          follow(value);
      }
    }
  }
}

// Empties an indirect dictionary that is to be written anew under its own number (so the objects
// keep the numbers they had, and the file its size), and gives it `type`; a new one where
// `object` is no indirect dictionary or is one of `pages`.
QPDFObjectHandle Renewed(QPDF& pdf, QPDFObjectHandle object, const char* type, const std::set<QPDFObjGen>& pages) {
  if (!object.isIndirect() || !object.isDictionary() || pages.count(object.getObjGen()))
    object = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  for (const std::string& key : object.getKeys()) object.removeKey(key);
  object.replaceKey("/Type", QPDFObjectHandle::newName(type));
  return object;
}

}  // namespace

int32_t InPlaceSourceId(const std::vector<PageItem>& pages, const std::vector<Source>& sources) {
  if (pages.empty()) return 0;
  const int32_t id = pages.front().sourceId;
  const Source* source = FindSourceIn(sources, id);
  if (!source || source->isImage || source->blank || source->parentId != 0) return 0;
  std::set<int32_t> kept;
  for (const PageItem& p : pages) {
    if (p.sourceId != id) return 0;
    kept.insert(p.pageIndex);
  }
  return static_cast<int64_t>(kept.size()) * 2 >= source->pageCount ? id : 0;
}

std::vector<QPDFObjectHandle> SetPageOrder(QPDF& pdf, const std::vector<QPDFObjectHandle>& order) {
  std::set<QPDFObjGen> placed;
  for (QPDFObjectHandle page : order) placed.insert(page.getObjGen());
  QPDFObjectHandle tree = Renewed(pdf, pdf.getRoot().getKey("/Pages"), "/Pages", placed);
  std::vector<QPDFObjectHandle> pages;
  pages.reserve(order.size());
  placed.clear();
  for (QPDFObjectHandle page : order) {
    if (!placed.insert(page.getObjGen()).second) page = pdf.makeIndirectObject(page.shallowCopy());
    page.replaceKey("/Parent", tree);
    pages.push_back(page);
  }
  tree.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  pdf.getRoot().replaceKey("/Pages", tree);
  pdf.updateAllPagesCache();
  return pages;
}

QPDFObjectHandle NewCatalog(QPDF& pdf) {
  QPDFObjectHandle catalog = QPDFObjectHandle::newDictionary();
  catalog.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
  catalog.replaceKey("/Pages", pdf.getRoot().getKey("/Pages"));
  return pdf.makeIndirectObject(catalog);
}

void UseCatalog(QPDF& pdf, QPDFObjectHandle catalog, const std::set<QPDFObjGen>* pageNodesReached) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  for (const std::string& key : trailer.getKeys())
    if (key != "/Size" && key != "/Info" && key != "/ID" && key != "/Encrypt") trailer.removeKey(key);
  std::set<QPDFObjGen> written;
  for (QPDFObjectHandle page : pdf.getAllPages()) written.insert(page.getObjGen());
  // The new catalog's entries go into the old catalog's object, which keeps its number.
  QPDFObjectHandle root = Renewed(pdf, trailer.getKey("/Root"), "/Catalog", written);
  for (const std::string& key : catalog.getKeys())
    if (key != "/Type") root.replaceKey(key, catalog.getKey(key));
  trailer.replaceKey("/Root", root);
  written.insert(root.getKey("/Pages").getObjGen());
  if (pageNodesReached && std::includes(written.begin(), written.end(), pageNodesReached->begin(), pageNodesReached->end()))
    return;
  DropReferencesToPagesLeftOut(pdf, written);
}
