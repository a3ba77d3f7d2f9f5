// What the view asks the worker for every frame: page renders around the drawn range and the
// thumbnail wish list. A list is sent only when it differs from the one sent last.
#pragma once

#include "view/PageLayout.h"
#include "view/RenderPlan.h"

// first .. last: indexes of the first and last page drawn in this frame. Also drops cached
// renders of pages more than four pages outside that range, and the page information of pages
// further than kPageInfoReach (DropFarPageInfo).
void RequestPageRenders(const PageLayout& layout, int first, int last);

// The renders of the pages the page view would draw now, asked for before any frame is drawn:
// lays the view out for the window's client size and calls RequestPageRenders with that range.
// Nothing without pages or in the contact sheet.
void RequestVisiblePageRenders();

// first .. last: the visible range (any values, clamped). Wishes for the thumbnails near it and
// releases cached thumbnails far from it.
void RequestThumbnails(int first, int last);
// The same with the wishes given apart: cached thumbnails far from first .. last are released,
// and the thumbnails of `wishes` are wished for (none when it has none); a list the worker holds
// for pages the view has left is replaced.
void RequestThumbnails(int first, int last, const ThumbWishRange& wishes);

// Forgets the characters, form widgets and links of pages further than kPageInfoReach pages from
// first .. last (asked for again when drawn), except while a text selection exists.
void DropFarPageInfo(int first, int last);
