#include "output/StreamsKeptAsStored.h"

#include <string>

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
