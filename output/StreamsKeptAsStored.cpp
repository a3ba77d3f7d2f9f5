#include "output/StreamsKeptAsStored.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <string>
#include <vector>

#include "engine/guards/Bounds.h"
#include "output/ResourceUses.h"

namespace {

bool HasType(QPDFObjectHandle dict, const char* type) {
  QPDFObjectHandle value = dict.getKey("/Type");
  return value.isName() && value.getName() == type;
}

void KeepStream(QPDFObjectHandle stream) {
  if (stream.isStream()) stream.setFilterOnWrite(false);
}

// The streams an attachment entry's (/Type /Filespec) /EF (or /RF, whose values are arrays of names and streams)
// names.
void KeepFilesOf(QPDFObjectHandle spec) {
  QPDFObjectHandle files = spec.getKey("/EF");
  if (files.isDictionary())
    for (const std::string& key : files.getKeys()) KeepStream(files.getKey(key));
  QPDFObjectHandle related = spec.getKey("/RF");
  if (!related.isDictionary()) return;
  for (const std::string& key : related.getKeys()) {
    QPDFObjectHandle list = related.getKey(key);
    if (!list.isArray()) continue;
    const int n = list.getArrayNItems();
    for (int i = 0; i < n; ++i) KeepStream(list.getArrayItem(i));
  }
}

bool IsFileSpec(QPDFObjectHandle object) {
  return object.isDictionary() && (object.hasKey("/EF") || object.hasKey("/RF"));
}

// Attachment entries (/Filespec dictionaries) written directly into this object: as one of its values, or as an item of
// an array among them (a name tree's /Names, an annotation's /FS).
void KeepFilesWithin(QPDFObjectHandle object) {
  if (IsFileSpec(object)) KeepFilesOf(object);
  if (!object.isDictionary()) return;
  for (const std::string& key : object.getKeys()) {
    QPDFObjectHandle value = object.getKey(key);
    if (value.isIndirect()) continue;
    if (IsFileSpec(value)) KeepFilesOf(value);
    if (!value.isArray()) continue;
    const int n = value.getArrayNItems();
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle item = value.getArrayItem(i);
      if (!item.isIndirect() && IsFileSpec(item)) KeepFilesOf(item);
    }
  }
}

}  // namespace

void KeepUnshownStreamsAsStored(QPDF& pdf) {
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (object.isStream()) {
      QPDFObjectHandle dict = object.getDict();
      if (HasType(dict, "/EmbeddedFile") || HasType(dict, "/Metadata")) object.setFilterOnWrite(false);
    } else {
      KeepFilesWithin(object);
    }
  }
}

namespace {

bool IsFlateName(QPDFObjectHandle filter) {
  return filter.isName() && (filter.getName() == "/FlateDecode" || filter.getName() == "/Fl");
}

// Whether the writer decodes the stream as it writes it: one with a filter, unless it is in Flate
// alone, written as it is without `recompressFlate`; metadata always (it is written plain).
bool WriterDecodes(QPDFObjectHandle stream, bool recompressFlate) {
  if (!stream.getFilterOnWrite()) return false;
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (!filter.isName() && !(filter.isArray() && filter.getArrayNItems() > 0)) return false;
  if (HasType(dict, "/Metadata")) return true;
  return recompressFlate || stream.isDataModified() || !IsFlateName(filter);
}

// Whether the stream decodes past the bound. One in Flate alone whose stored bytes are too few to
// inflate that far is not decoded at all.
bool DecodesPast(QPDFObjectHandle stream, uint64_t bound) { return StreamSizeBound(stream, bound) > bound; }

// Whether the page draws one of the streams: as its content, or as a form XObject reached through
// its resources (and theirs).
bool DrawsAny(QPDFObjectHandle page, const std::set<QPDFObjGen>& streams) {
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> holders{page};
  while (!holders.empty()) {
    QPDFObjectHandle holder = holders.back();
    holders.pop_back();
    QPDFObjectHandle dict = holder.isStream() ? holder.getDict() : holder;
    if (!holder.isStream()) {
      QPDFObjectHandle contents = dict.getKey("/Contents");
      std::vector<QPDFObjectHandle> pieces =
          contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
      for (QPDFObjectHandle& piece : pieces)
        if (piece.isStream() && streams.count(piece.getObjGen())) return true;
    }
    QPDFObjectHandle resources = dict.getKey("/Resources");
    QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
    if (!xobjects.isDictionary()) continue;
    for (auto [name, xobject] : xobjects.getDictAsMap()) {
      if (!xobject.isFormXObject() || !seen.insert(xobject.getObjGen()).second) continue;
      if (streams.count(xobject.getObjGen())) return true;
      holders.push_back(xobject);
    }
  }
  return false;
}

}  // namespace

std::set<QPDFObjGen> KeepInflatingStreamsAsStored(QPDF& pdf, bool recompressFlate) {
  std::set<QPDFObjGen> kept;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isStream() || !WriterDecodes(object, recompressFlate)) continue;
    bool past = false;
    try {
      past = DecodesPast(object, kMaxRewrittenStreamBytes);
    } catch (std::exception&) {  // data that cannot be read is the writer's to report
    }
    if (!past) continue;
    object.setFilterOnWrite(false);
    kept.insert(object.getObjGen());
  }
  return kept;
}

void RemoveUnreferencedResourcesOfPages(QPDF& pdf, const std::set<QPDFObjGen>& inflating) {
  // What qpdf reads in place of the pages' and forms' own content; all of it goes back at the end.
  ResourceCleanUp cleanUp;
  try {
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages())
      if (inflating.empty() || !DrawsAny(page.getObjectHandle(), inflating))
        RemoveUnreferencedResourcesOf(pdf, page, cleanUp);
  } catch (...) {
    EndResourceCleanUp(pdf, cleanUp);
    throw;
  }
  EndResourceCleanUp(pdf, cleanUp);
}
