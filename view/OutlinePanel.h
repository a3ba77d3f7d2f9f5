// The outline panel (view mode Toc): the bookmarks of every source of the document mapped to the
// pages' current places in the page list, drawn as rows at the left of the page view.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include <cstdint>
#include <string>
#include <vector>

#include "view/Document.h"

struct OutlineRow {
  std::wstring title;      // the entry's title, or the source's display name for a file row
  int32_t level = 0;       // indentation: the entry's depth (+1 under file rows); 0 for a file row
  int32_t pageIndex = -1;  // index in the page list of the page the row leads to; -1 none
  int32_t sourceId = -1;   // origin source whose outline holds the entry; -1 for a file row
  int32_t itemIndex = -1;  // the entry's position in that outline; -1 for a file row
};

extern double gOutlineScrollTarget;  // scroll of the rows being eased to
extern double gOutlineScrollShown;   // scroll as drawn

// The rows for the document's page list, outline and sources. With more than one source that has
// an outline, each such source gets a file row and its entries one level deeper.
std::vector<OutlineRow> BuildOutline(const Document& doc);
std::vector<OutlineRow> BuildOutline();

// The row under a client point (-1 none), with the panel at `panel` scrolled by `scroll`.
int OutlineRowAt(POINT pt, const D2D1_RECT_F& panel, double scroll, float scale, size_t rowCount);
// The highlighted row: among rows leading to a page at or before the current page, the one with
// the largest page index (the later row on a tie); -1 when none.
int CurrentOutlineRow(const std::vector<OutlineRow>& rows, int currentPage);
