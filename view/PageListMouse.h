// The page-list gesture (gPress in view/EditState.h): where the press was, the rubber band, and
// what the panel draws of it. UI thread only.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include <cstdint>
#include <set>

extern POINT gPressPoint;            // client position of the press
extern int gPressIndex;              // pressed page's index, -1 empty space
extern bool gPressWasSelected;       // the pressed page was selected at the press
extern std::set<int32_t> gBandBase;  // the selection when the band began
extern D2D1_RECT_F gBandRect;        // press point and pointer; y in unscrolled sheet coordinates
extern double gLastRecentOpenMs;     // last open from the welcome screen's list

// Moves the selected pages before insertion index `dropIndex`: one undo step, nothing when the
// order stays as it was.
void CommitPageMove(int dropIndex);
