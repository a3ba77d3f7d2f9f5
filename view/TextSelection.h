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
extern HWND gSearchEdit;        // the search box, or null

// Both ends unset: no selection, no drag.
void ClearTextSelection();

int FindNearestChar(const std::vector<TextChar>& chars, float x, float y, bool nearest);
bool HasTextSelection();
bool GetSelectionOnPage(int pageIndex, int& first, int& last);
std::vector<FloatRect> GetSelectionRects(const std::vector<TextChar>& chars, int first, int last);
std::vector<std::pair<int, int>> ListSearchHits();
void CopySelection();
bool SelectPageText();
void StartSearch(const std::wstring& text);
void GoToSearchHit(int direction);
void OpenSearchBox();
void CloseSearchBox();
