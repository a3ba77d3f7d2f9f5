// The decisions behind the document dialogs (go to page, watermark, bookmark, information), as
// plain functions of the typed text, the chosen button and the document's state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "output/SaveSettings.h"
#include "view/DocumentRecords.h"

// The typed page number read like wcstol in base 10: leading white space, an optional sign,
// digits up to the first non-digit (none give 0); a value beyond the 32-bit range saturates.
int32_t ParsePageNumber(const std::wstring& text);
// The page index to go to, or -1 when the number is not a page of the document.
int32_t GoToPageTarget(const std::wstring& text, int32_t pageCount);

// White space trimmed at both ends.
std::wstring TrimWhite(const std::wstring& text);

// The watermark text after the watermark dialog closed with `button`; false when nothing changes.
// Buttons with a watermark set: 0 remove, 1 cancel, 2 change; without: 0 cancel, 1 add.
bool WatermarkAfterDialog(bool hadWatermark, int32_t button, const std::wstring& typed, const std::wstring& current,
                          std::wstring& newText);

// Where a new top-level bookmark for `page` goes in an origin source's outline list: before the
// first entry pointing nowhere or past the page, moved past the children standing there.
size_t BookmarkInsertIndex(const std::vector<OutlineItem>& items, int32_t page);
// The source id and page index a bookmark of the page is stored under: the file a derived page
// (a crop result) was made from when its origin is known.
void BookmarkOrigin(const PageItem& page, const std::vector<Source>& sources, int32_t& sourceId, int32_t& pageIndex);

// What the information dialog shows and offers.
struct DocInfoDialog {
  std::wstring text;
  std::vector<std::wstring> buttons;
  bool clearable = false;  // the source carries author, software, time, subject or keywords
};
// rows: ReadDocInfo of the described source (empty without one); fileBytes: the size of its
// bytes, or -1 when it holds none; page sizes in points of the current page. The labels and the
// program's own values pass through `translate` (none keeps them Chinese); the document's values
// (title, author, software, times, version) are inserted after it as they are, each cut to
// kDocInfoValueLimit, so the text is shown as it is. The buttons stay untranslated.
constexpr size_t kDocInfoValueLimit = 200;
DocInfoDialog BuildDocInfoDialog(const std::vector<std::pair<std::wstring, std::wstring>>& rows,
                                 const SaveSettings& settings, size_t pageCount, int64_t fileBytes,
                                 float pageWidthPt, float pageHeightPt, bool busy,
                                 const std::function<std::wstring(const std::wstring&)>& translate = {});
