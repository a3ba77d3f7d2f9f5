// The decisions behind the page commands and the page-operation results, over plain records:
// what a turn, a deletion, a blank page, an undo, a layout, a crop and a blank scan do to a page
// list. The commands apply them to the window's document.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "view/DocumentRecords.h"

// Adds the quarter turns (low two bits) to every selected page.
void RotateSelectedPages(std::vector<PageItem>& pages, const std::set<int32_t>& selection, int quarterTurns);

struct DeleteOutcome {
  bool refused = false;  // every page is selected: at least one must stay
  int removed = 0;       // pages taken out
  int selectIndex = -1;  // the page to select afterwards, -1 when nothing was removed
};
// Removes the selected pages, keeping the others in order; the page now at the place of the first
// removed one (or the new last page) is the one to select.
DeleteOutcome DeleteSelectedPages(std::vector<PageItem>& pages, const std::set<int32_t>& selection);

// The size of a blank page inserted after `anchor`: the anchor's size as displayed.
void BlankPageSizeAfter(const PageItem& anchor, float& widthPt, float& heightPt);

// Ids of the pages of `after` whose id is in `before` with another source or page index: their
// cached renders show other content now.
std::vector<int32_t> PagesWithNewOrigin(const std::vector<PageItem>& before, const std::vector<PageItem>& after);

// Drops from a page selection the ids no page of the list has (after undo or redo), in one pass
// over each: a selection of every page of a long document costs no more than the list.
void KeepSelectionOnPages(std::set<int32_t>& selection, const std::vector<PageItem>& pages);

// The page's origin: its source, or that source's parent when it has one; 0 when not found.
int32_t OriginSourceId(const PageItem& page, const std::vector<Source>& sources);
// The one origin of all pages, 0 when they have several or one cannot be found.
int32_t CommonOriginId(const std::vector<PageItem>& pages, const std::vector<Source>& sources);

// The page list after a layout: the laid-out pages go, and the sheets take the place of the
// first of them among the pages that stay.
std::vector<PageItem> PlaceSheets(const std::vector<PageItem>& pages, const std::set<int32_t>& laidOut,
                                  const std::vector<PageItem>& sheets);

// The origins of a layout's sheets, and the bookmarks moved onto them. `laidOut` holds the
// origins (source id, page index) of every laid-out page in sheet order (more than one for a page
// that is itself a sheet of several files); sheet s carries pages s * perSheet to
// s * perSheet + perSheet - 1 and takes, for each origin source of its pages, the first origin of
// that source, in the order they come. A bookmark pointing at another page of a sheet then points
// at the sheet's origin of the same source, unless that page is still shown by one of the `kept`
// origins or is itself one of the sheets' origins.
std::vector<std::vector<std::pair<int32_t, int32_t>>> FollowPagesOntoSheets(
    const std::vector<std::vector<std::pair<int32_t, int32_t>>>& laidOut, int perSheet,
    const std::set<std::pair<int32_t, int32_t>>& kept, std::map<int32_t, std::vector<OutlineItem>>& outline);

// A mark in the fractions of the page cropped to `box`: points and rectangle corners moved and
// scaled, stroke width and text size divided by the box's height. Nothing is clipped.
void ReexpressMarkInCrop(MarkupObject& mark, const FloatRect& box);

// The blank pages to remove: the ids found, less the first page when they are all the pages.
std::set<int32_t> BlankPagesToRemove(const std::vector<int32_t>& found, const std::vector<PageItem>& pages);
