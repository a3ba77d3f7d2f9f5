// The text selection over the window's pages: the selected range of each page, its text in
// reading order, the clipboard copy and selecting a whole page.
#include "view/TextSelection.h"

#include <algorithm>
#include <cstring>

#include "engine/ReadingOrder.h"
#include "shell/AppState.h"
#include "view/Document.h"
#include "view/PageCaches.h"
#include "view/ViewState.h"

namespace {

// Turns the two ends in gTextSelAnchor and gTextSelFocus into character ranges per page, text and
// clipboard data. Characters are looked up in gPageChars by page id, not by index, so a page
// without an entry there adds nothing. CopySelection takes its text from GetSelectedText, which
// asks GetSelectionOnPage about each page between the ends.
const std::vector<TextChar>* CharsOfPage(int pageIndex) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= gDoc.pages.size()) return nullptr;
  auto it = gPageChars.find(gDoc.pages[static_cast<size_t>(pageIndex)].id);
  return it == gPageChars.end() ? nullptr : &it->second;
}

}  // namespace

bool GetSelectionOnPage(int pageIndex, int& first, int& last) {
  const std::vector<TextChar>* chars = CharsOfPage(pageIndex);
  if (!chars) return false;
  return SelectionRangeOnPage(gTextSelAnchor, gTextSelFocus, pageIndex, static_cast<int>(chars->size()), first,
                              last);
}

std::wstring GetSelectedText() {
  std::wstring text;
  if (!HasTextSelection()) return text;
  int from = std::min(gTextSelAnchor.page, gTextSelFocus.page);
  int to = std::max(gTextSelAnchor.page, gTextSelFocus.page);
  // The ends may name pages past the current list; without this cap the aspect lookup below could
  // index outside gDoc.pages.
  to = std::min(to, static_cast<int>(gDoc.pages.size()) - 1);
  for (int p = from; p <= to; ++p) {
    int first = 0, last = 0;
    if (!GetSelectionOnPage(p, first, last)) continue;
    // The dereference relies on GetSelectionOnPage having returned true, which it does only when
    // the page's characters were found.
    std::wstring piece = GetOrderedText(*CharsOfPage(p), first, last, gDoc.pages[static_cast<size_t>(p)].aspect);
    if (piece.empty()) continue;
    if (!text.empty()) text += L"\r\n";
    text += piece;
  }
  return text;
}

void CopySelection() {
  std::wstring text = GetSelectedText();
  if (text.empty() || !OpenClipboard(gMainWnd)) return;
  EmptyClipboard();
  // Includes the terminating null that CF_UNICODETEXT requires.
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block) {
    if (void* p = GlobalLock(block)) {
      std::memcpy(p, text.c_str(), bytes);
      GlobalUnlock(block);
      // On success the system owns the block, so it is freed here only on failure.
      if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

bool SelectPageText() {
  if (gDoc.pages.empty()) return false;
  int page = std::clamp(gCurrentPage, 0, static_cast<int>(gDoc.pages.size()) - 1);
  const std::vector<TextChar>* chars = CharsOfPage(page);
  if (!chars || chars->empty()) return false;
  gTextSelAnchor = TextPos{page, 0};
  // The focus lies one past the last character, because the later end is exclusive.
  gTextSelFocus = TextPos{page, static_cast<int32_t>(chars->size())};
  gNeedsRepaint = true;
  return true;
}
