#include "output/JobPages.h"

#include <algorithm>

const Source* FindJobSource(const std::vector<Source>& sources, int32_t sourceId) {
  for (const Source& source : sources)
    if (source.id == sourceId) return &source;
  return nullptr;
}

bool PageHasMarks(const std::vector<MarkupObject>& marks, int32_t pageId) {
  return std::any_of(marks.begin(), marks.end(), [&](const MarkupObject& m) { return m.pageId == pageId; });
}

bool PageHasRedaction(const std::vector<MarkupObject>& marks, int32_t pageId) {
  return std::any_of(marks.begin(), marks.end(),
                     [&](const MarkupObject& m) { return m.pageId == pageId && m.kind == MarkupKind::Redaction; });
}
