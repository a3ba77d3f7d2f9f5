#include "engine/DocumentNames.h"

#include "view/Document.h"

std::wstring GetCurrentBaseName() {
  return ChooseBaseName(gDoc.path, gDoc.sources, !gDoc.pages.empty(),
                        gDoc.pages.empty() ? 0 : gDoc.pages.front().sourceId);
}

Source* FindSource(int32_t id) {
  for (Source& source : gDoc.sources)
    if (source.id == id) return &source;
  return nullptr;
}
