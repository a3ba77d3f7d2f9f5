/*
 * Scans the marks in order for a page id and stops at the first match; an empty list gives false.
 */
#include "output/JobPages.h"

#include <algorithm>

bool PageHasMarks(const std::vector<MarkupObject>& marks, int32_t pageId) {
  return std::any_of(marks.begin(), marks.end(), [&](const MarkupObject& m) { return m.pageId == pageId; });
}

bool PageHasRedaction(const std::vector<MarkupObject>& marks, int32_t pageId) {
  return std::any_of(marks.begin(), marks.end(),
                     [&](const MarkupObject& m) { return m.pageId == pageId && m.kind == MarkupKind::Redaction; });
}
