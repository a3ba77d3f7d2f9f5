// Dictionary entries looked up the cheap way. qpdf answers a key a dictionary does not hold with a
// new null described by where it was looked for (allocations and string work: 690 ns a lookup
// under Wine, against 35 ns for a key that is there or for asking whether it is), so loops that
// run over every object or annotation of long documents ask first.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

// The entry, or a null when the dictionary has none (or is no dictionary).
inline QPDFObjectHandle EntryOrNull(QPDFObjectHandle dict, const char* key) {
  return dict.isDictionary() && dict.hasKey(key) ? dict.getKey(key) : QPDFObjectHandle::newNull();
}

// Whether the object is a dictionary whose /Type is the name `type` (with its "/").
inline bool HasTypeName(QPDFObjectHandle object, const char* type) {
  return object.isDictionary() && object.hasKey("/Type") && object.getKey("/Type").isNameAndEquals(type);
}
