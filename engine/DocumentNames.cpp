/*
 * Applies the plain lookups over sources to the window's global document, whose page list may be
 * empty.
 */
#include "engine/DocumentNames.h"

#include "view/Document.h"

std::wstring GetCurrentBaseName() {
  return ChooseBaseName(gDoc.path, gDoc.sources, !gDoc.pages.empty(),
                        gDoc.pages.empty() ? 0 : gDoc.pages.front().sourceId);
}

const Source* FindSource(int32_t id) { return FindSourceIn(gDoc.sources, id); }
