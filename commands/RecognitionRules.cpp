/*
 * Turns a text selection into opaque black redaction marks, one for each rectangle the selection
 * covers on a page. The marks are only returned; giving them ids and adding them to the document
 * is left to the caller.
 */
#include "commands/RecognitionRules.h"

#include <utility>

MarkupObject MakeRedactionMark(int32_t pageId, const FloatRect& rect) {
  MarkupObject mark;
  mark.kind = MarkupKind::Redaction;
  mark.pageId = pageId;
  mark.rects = {rect};
  mark.points = {{rect.x0, rect.y0}};
  mark.color[0] = mark.color[1] = mark.color[2] = 0.0f;
  mark.color[3] = 1.0f;
  return mark;
}

std::vector<MarkupObject> SelectionRedactionMarks(const std::vector<PageItem>& pages,
                                                  const std::map<int32_t, std::vector<TextChar>>& pageChars,
                                                  TextPos anchor, TextPos focus) {
  std::vector<MarkupObject> marks;
  // A selection dragged backwards, from page 4 to page 2, is swapped so that the loop runs from 2
  // to 4.
  if (focus.page < anchor.page || (focus.page == anchor.page && focus.ch < anchor.ch)) std::swap(anchor, focus);
  if (anchor.page < 0) return marks;
  for (int p = anchor.page; p <= focus.page && p < static_cast<int>(pages.size()); ++p) {
    auto chars = pageChars.find(pages[static_cast<size_t>(p)].id);
    // A page whose characters are not in the map gets no mark.
    if (chars == pageChars.end()) continue;
    int first = 0, last = 0;
    if (!SelectionRangeOnPage(anchor, focus, p, static_cast<int>(chars->second.size()), first, last)) continue;
    for (const FloatRect& r : GetSelectionRects(chars->second, first, last))
      marks.push_back(MakeRedactionMark(pages[static_cast<size_t>(p)].id, r));
  }
  return marks;
}
