// The per-page tables and caches that the worker's results fill, keyed by page id, and the
// request lists last sent to the worker. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/EngineRecords.h"
#include "view/RenderPlan.h"

extern std::map<int32_t, PageRenderEntry> gPageRenders;     // page renders, at most one per page
extern std::map<int32_t, float> gPageAspects;               // width / height learned from bitmaps
// Raised by every change of gPageAspects: the kept page layout is laid out again when it moves.
extern uint64_t gPageAspectsRevision;
extern std::map<int32_t, std::vector<TextChar>> gPageChars;
extern std::map<int32_t, std::vector<FormField>> gPageFields;
extern std::map<int32_t, std::vector<PageLink>> gPageLinks;
extern std::set<int32_t> gInfoRequested;       // page ids whose PageInfo was requested
extern std::vector<RenderWish> gLastRenderWish;  // the render list last sent; empty forces a resend
extern std::vector<int32_t> gLastThumbWish;      // the thumbnail wish list last sent

// Removes one page's cached render (releasing its bitmap), or all of them.
void DropPageRender(int32_t pageId);
void ClearPageRenders();
