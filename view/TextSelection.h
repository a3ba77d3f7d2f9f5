// Text selection and search: the selection model, its queries and the search over the worker.
// UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineRecords.h"

// A character position: page index in gDoc.pages, character index in that page's gPageChars.
struct TextPos {
  int32_t page = -1;
  int32_t ch = -1;
};

extern TextPos gTextSelAnchor;  // where the selection started
extern TextPos gTextSelFocus;   // where it ends
extern bool gSelectingText;     // a selection drag is in progress
extern std::wstring gSearchText;
extern int32_t gUiSearchGen;    // generation of the view's search
extern bool gSearchDone;        // the current search has finished (or there is none)
extern std::map<int32_t, std::vector<std::vector<FloatRect>>> gSearchHits;  // page id -> hits
extern int32_t gSearchHitIndex; // current hit in the flat hit list, -1 none
extern bool gSearchJumped;      // the view already moved to a hit of the current search
// When the current search began, moved the view to its first hit and finished (UI clock, ms; -1
// not yet), for the script's "searchtimes".
extern double gSearchStartMs, gSearchFirstHitMs, gSearchDoneMs;
extern HWND gSearchEdit;        // the search box, or null

// Both ends unset: no selection, no drag.
void ClearTextSelection();

// The character under the point (page fractions, edges included), else with `nearest` the one
// closest to it (vertical distance weighing six times the horizontal, the earliest on ties), else
// -1. Characters without a box are never found.
int FindNearestChar(const std::vector<TextChar>& chars, float x, float y, bool nearest);
// Both ends set and different.
bool HasTextSelection();
// The selected characters of page `pageIndex` (inclusive), from gPageChars; false when none.
bool GetSelectionOnPage(int pageIndex, int& first, int& last);
// The selected text of every page in reading order, pages joined by CR LF.
std::wstring GetSelectedText();
// The selected text onto the clipboard as Unicode text; nothing with an empty selection.
void CopySelection();
// Selects all characters of the current page; false, changing nothing, without pages or when the
// page's characters are unknown or empty.
bool SelectPageText();
// The selected characters first..last merged into one rectangle per run of characters on a line.
std::vector<FloatRect> GetSelectionRects(const std::vector<TextChar>& chars, int first, int last);
// The flat hit list of the current search: (page index, hit index) for every page in list order.
std::vector<std::pair<int, int>> ListSearchHits();

// Search: StartSearch begins at once (empty text ends the search); GoToSearchHit steps through the
// hits (+1 or -1), wrapping at both ends; the search box is an EDIT child over the toolbar's
// search button.
void StartSearch(const std::wstring& text);
void GoToSearchHit(int direction);
void OpenSearchBox();
void CloseSearchBox();
// Asks the box to move to the rectangle (client pixels) and to show or hide itself; it does so
// from a posted message, never inside the frame that asks. Nothing without a box.
void PlaceSearchBox(const RECT& rect, bool shown);
// The search box's colours (light text on the toolbar's dark box), the answer to WM_CTLCOLOREDIT.
HBRUSH SearchBoxColors(HDC dc);

// The decisions above as plain functions of their inputs.
// Characters first..last of page p selected between two ends (ordered or not) on a page of
// `count` characters; false when the page holds none of them.
bool SelectionRangeOnPage(TextPos anchor, TextPos focus, int p, int count, int& first, int& last);
// The flat hit list for pages in list order (their ids) and the hits per page id.
std::vector<std::pair<int, int>> FlattenSearchHits(const std::vector<int32_t>& pageIds,
                                                   const std::map<int32_t, std::vector<std::vector<FloatRect>>>& hits);
// The hit GoToSearchHit moves to: from `index` (outside the list: the first hit at or after the
// current page going forward, the last at or before it going back, else the first or last hit),
// wrapping; -1 for an empty list.
int NextSearchHit(const std::vector<std::pair<int, int>>& flat, int index, int currentPage, int direction);
// The hit the first move of a search goes to, once it is known from the hits received so far:
// the first hit at or after the current page (the pages are searched from the current page on,
// so no hit before it can come later), else, when the search has ended, the first hit; -1 while
// neither is known (or when there is no hit at all).
int FirstSearchJumpHit(const std::vector<std::pair<int, int>>& flat, int currentPage, bool searchDone);
// The current hit's index after `count` hits of page `page` joined the flat list: hits of a page
// before the current hit's page move it down by their count; -1 stays -1.
int HitIndexAfterNewHits(const std::vector<std::pair<int, int>>& flat, int index, int page, int count);
// The order in which a search goes through `count` pages: from the current page to the last,
// then from the first up to the current page.
std::vector<int> SearchPageOrder(int count, int currentPage);
// The word around character c for a double click: letters, digits and CJK ideographs with a box,
// as first..last inclusive.
void WordAround(const std::vector<TextChar>& chars, int c, int& first, int& last);
