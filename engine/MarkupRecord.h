// The stored markup record: the private text under an annotation's /TessaroData key that lets a
// saved mark be read back as editable markup. Twelve fields separated by U+001F: the tag "TS1",
// kind, quarter turns, text size in points, red, green, blue, filled, text, image (base64),
// stroke width in points, points in user space ("x,y;" each). Plain functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/MarkupObject.h"

struct MarkupRecord {
  int32_t kind = 0;
  int32_t turns = 0;
  double textSizePt = 0;
  double rgb[3] = {0, 0, 0};
  bool filled = false;
  std::wstring text;
  std::wstring image;                              // base64 of the image file (image stamps)
  bool hasStroke = false;                          // the record carried stroke width and points
  double strokePt = 0;
  std::vector<std::pair<double, double>> points;  // PDF user space
};

// The record text. The text field is escaped so that it always reads back whole: U+001F (which
// would split the record) becomes U+E000 "_", U+001B (which PDF readers take for the start of a
// language tag) U+E000 "e", and U+E000 itself is doubled.
std::wstring FormatMarkupRecord(const MarkupRecord& record);

// Reads a record; false when it is not one (fewer than 10 fields or another tag) or holds more than
// the limits above allow (a longer record, text, more lines or points, a longer picture field).
// Numbers are read leniently (no number, or no finite one, reads as 0; at most 1e6 either way);
// kind is clamped to 0..7, turns taken modulo 4; stroke width and points only with 12 fields or
// more.
bool ParseMarkupRecord(const std::wstring& text, MarkupRecord& out);

// The mark a record describes on a page `pageHeightPt` high (at least 1 is used): sizes become
// fractions of the page height, alpha is 1. Points and rectangles are left to the caller, who
// knows the page's geometry; an image stamp's image path too.
MarkupObject MarkupFromRecord(const MarkupRecord& record, double pageHeightPt);

// The fields of a record, split at every U+001F (empty fields count), at most `maxFields` of them:
// the text after the separator that ends the last one is not looked at.
std::vector<std::wstring> SplitRecordFields(const std::wstring& text, size_t maxFields = 12);

// The bytes of the image field: base64 text whose characters are taken by their low 7 bits; empty
// when it does not decode.
std::string DecodeRecordImage(const std::wstring& base64);
