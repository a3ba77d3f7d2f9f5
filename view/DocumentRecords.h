// The plain records of the working page list: what one page of the window's document is, and
// the enumeration of tools. One markup item (MarkupObject, MarkupKind) is declared with the
// engine's records, because the reader of stored markup fills it too; it is re-exported here so
// that the view and the output code find every document record through this header.
#pragma once

#include <cstdint>

#include "engine/FloatRect.h"
#include "engine/MarkupObject.h"

// One page of the working page list. Plain and trivially copyable.
struct PageItem {
  int32_t id = 0;          // page id from gNextPageId; unique in the process, never reused
  int32_t sourceId = 0;    // id of the Source the page is drawn from
  int32_t pageIndex = 0;   // zero-based page index in that source
  int32_t rotation = 0;    // clockwise quarter turns the user applied, 0..3
  int32_t thumbTurns = 0;  // quarter turns by which the cached thumbnail lags the page's source, 0..3
  float aspect = 1.0f;     // width / height of the unrotated page as the worker reported it
  float widthPt = 595.0f;  // page width in points
  float heightPt = 842.0f; // page height in points
};

// The current tool (gTool). Distinct from MarkupKind: tools 3 to 5 and 8 create marks of the same
// number, Oval creates Ellipse (6), Highlight creates Highlight (0) and Text creates FreeText (1).
enum class ToolKind : int32_t {
  Select = 0,
  Highlight = 1,
  Text = 2,
  Pen = 3,
  Arrow = 4,
  Box = 5,
  Oval = 6,
  Note = 7,
  Redact = 8,
  Crop = 9,
};
