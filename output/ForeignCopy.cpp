#include "output/ForeignCopy.h"

#include <string>
#include <utility>
#include <vector>

#include "output/DictLookup.h"

namespace {

// Pages and page-tree nodes: qpdf copies a page only when it is asked for that page, and a
// reference to another page or to the tree comes out empty (the save leads page references to
// their copies afterwards). Told by /Type as qpdf's isPageObject tells them, once the document's
// page list has set it on every page (CopyReachedObjectsFirst asks for the list first).
bool CopiedItsOwnWay(QPDFObjectHandle object) {
  return object.getOwningQPDF() && (HasTypeName(object, "/Page") || HasTypeName(object, "/Pages"));
}

// Calls `visit(container, key, index, item)` for every reference the object holds itself: in its
// entries (a stream's in its dictionary) and the arrays and dictionaries written within them, not
// through another object. `key` is empty for an array item.
template <typename Visit>
void ForEachDirectReference(QPDFObjectHandle object, Visit visit) {
  std::vector<QPDFObjectHandle> stack{object.isStream() ? object.getDict() : object};
  while (!stack.empty()) {
    QPDFObjectHandle container = stack.back();
    stack.pop_back();
    auto look = [&](QPDFObjectHandle item, const std::string& key, int index) {
      if (item.isIndirect())
        visit(container, key, index, item);
      else if (item.isArray() || (item.isDictionary() && !(item.getOwningQPDF() && HasTypeName(item, "/Pages"))))
        stack.push_back(item);
    };
    if (container.isArray()) {
      const int count = container.getArrayNItems();
      for (int i = 0; i < count; ++i) look(container.getArrayItem(i), std::string(), i);
    } else if (container.isDictionary()) {
      for (const std::string& key : container.getKeys()) look(container.getKey(key), key, -1);
    }
  }
}

void PutAt(QPDFObjectHandle container, const std::string& key, int index, QPDFObjectHandle value) {
  if (key.empty())
    container.setArrayItem(index, value);
  else
    container.replaceKey(key, value);
}

// A reference back to an object whose walk is still open (a loop), cut while the object holding it
// is copied: the copy holds a stand-in there until the target is copied too.
struct CutLoop {
  QPDFObjectHandle holderCopy;
  QPDFObjGen standInCopy;
  QPDFObjectHandle target;
};

struct Walk {
  QPDFObjectHandle object;
  std::vector<QPDFObjectHandle> reached;  // the references it holds itself
  size_t next = 0;
};

Walk StartWalk(QPDFObjectHandle object) {
  Walk walk{object, {}, 0};
  ForEachDirectReference(object, [&](QPDFObjectHandle, const std::string&, int, QPDFObjectHandle item) {
    walk.reached.push_back(item);
  });
  return walk;
}

// Copies one object whose references all lead to copied objects, pages or objects still open;
// the last are cut for the copy and remembered in `loops`. The walk that reached the object's
// references tells whether any of them is open: most objects are copied without a second look.
void CopyOne(QPDF& out, const Walk& walk, const std::set<QPDFObjGen>& open, std::vector<CutLoop>& loops) {
  QPDFObjectHandle object = walk.object;
  bool loopsBack = false;
  for (const QPDFObjectHandle& item : walk.reached)
    if (open.count(item.getObjGen())) loopsBack = true;
  if (!loopsBack) {
    out.copyForeignObject(object);
    return;
  }
  struct Cut {
    QPDFObjectHandle container;
    std::string key;
    int index;
    QPDFObjectHandle target, standIn;
  };
  std::vector<Cut> cuts;
  ForEachDirectReference(object, [&](QPDFObjectHandle container, const std::string& key, int index,
                                     QPDFObjectHandle item) {
    if (open.count(item.getObjGen())) cuts.push_back({container, key, index, item, QPDFObjectHandle()});
  });
  QPDF& source = *object.getOwningQPDF();
  for (Cut& cut : cuts) {
    cut.standIn = source.makeIndirectObject(QPDFObjectHandle::newDictionary());
    PutAt(cut.container, cut.key, cut.index, cut.standIn);
  }
  QPDFObjectHandle copy = out.copyForeignObject(object);
  for (Cut& cut : cuts) {
    PutAt(cut.container, cut.key, cut.index, cut.target);
    loops.push_back({copy, out.copyForeignObject(cut.standIn).getObjGen(), cut.target});
  }
}

}  // namespace

void CopyReachedObjectsFirst(QPDF& out, QPDFObjectHandle foreign, std::set<QPDFObjGen>& copied) {
  if (!foreign.isIndirect() || foreign.isNull() || copied.count(foreign.getObjGen())) return;
  if (QPDF* source = foreign.getOwningQPDF()) source->getAllPages();  // pages without /Type get it
  std::set<QPDFObjGen> open;  // the objects along the walk's current path
  std::vector<Walk> walks;
  std::vector<CutLoop> loops;
  if (!CopiedItsOwnWay(foreign)) open.insert(foreign.getObjGen());
  walks.push_back(StartWalk(foreign));
  while (!walks.empty()) {
    Walk& walk = walks.back();
    if (walk.next < walk.reached.size()) {
      QPDFObjectHandle item = walk.reached[walk.next++];
      if (item.isNull()) continue;
      const QPDFObjGen og = item.getObjGen();
      if (copied.count(og) || open.count(og) || CopiedItsOwnWay(item)) continue;
      open.insert(og);
      walks.push_back(StartWalk(item));  // `walk` is not used past this
      continue;
    }
    const Walk done = std::move(walk);
    walks.pop_back();
    open.erase(done.object.getObjGen());
    if (walks.empty() && CopiedItsOwnWay(done.object)) break;  // the page asked for: its caller copies it
    CopyOne(out, done, open, loops);
    copied.insert(done.object.getObjGen());
  }
  // Every target of a cut loop is copied now: its copy takes the stand-in's places.
  for (const CutLoop& loop : loops) {
    QPDFObjectHandle target = out.copyForeignObject(loop.target);
    ForEachDirectReference(loop.holderCopy, [&](QPDFObjectHandle container, const std::string& key, int index,
                                                QPDFObjectHandle item) {
      if (item.getObjGen() == loop.standInCopy) PutAt(container, key, index, target);
    });
  }
}

QPDFObjectHandle CopyForeignShallow(QPDF& out, QPDFObjectHandle foreign, std::set<QPDFObjGen>& copied) {
  if (foreign.getOwningQPDF() == &out) return foreign;  // a save in place: the source is the output
  CopyReachedObjectsFirst(out, foreign, copied);
  return out.copyForeignObject(foreign);
}
