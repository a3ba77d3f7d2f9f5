#include "commands/CommonSource.h"

const Source* FindCommonSource(const std::vector<PageItem>& pages, const std::vector<Source>& sources) {
  const Source* common = nullptr;
  for (const PageItem& page : pages) {
    const Source* s = FindSourceIn(sources, page.sourceId);
    if (s && s->parentId != 0) s = FindSourceIn(sources, s->parentId);
    if (!s) return nullptr;
    if (common && common != s) return nullptr;
    common = s;
  }
  return common;
}
