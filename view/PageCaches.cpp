/*
 * Defines the page tables and frees the cached renders, whose bitmaps are COM references that the
 * map does not release by itself.
 */
#include "view/PageCaches.h"

#include <d2d1.h>

std::map<int32_t, PageRenderEntry> gPageRenders;
std::map<int32_t, float> gPageAspects;
uint64_t gPageAspectsRevision = 0;
std::map<int32_t, std::vector<TextChar>> gPageChars;
std::map<int32_t, std::vector<FormField>> gPageFields;
std::map<int32_t, std::vector<PageLink>> gPageLinks;
std::set<int32_t> gInfoRequested;
std::vector<RenderWish> gLastRenderWish;
std::vector<int32_t> gLastThumbWish;

void DropPageRender(int32_t pageId) {
  auto it = gPageRenders.find(pageId);
  if (it == gPageRenders.end()) return;
  // Release must come before erase, which discards the pointer; a render may have no bitmap yet.
  if (it->second.bitmap) it->second.bitmap->Release();
  gPageRenders.erase(it);
}

void ClearPageRenders() {
  for (auto& [id, e] : gPageRenders) {
    if (e.bitmap) e.bitmap->Release();
  }
  gPageRenders.clear();
}
