// The two popups of the markup toolbar: the saved signatures (with a row to draw a new one) and
// the colours with the background toggle of text boxes. Process-wide state of the UI thread;
// gPopup (which popup is open) is in EditState.h.
#pragma once

#include <string>
#include <vector>

#include "shell/UiRect.h"

extern double gPopupProgress;                   // fade-in, 0..1
extern UiRect gPopupRect;                       // the open popup in client pixels
extern std::vector<UiRect> gPopupItems;         // its rows or colour items, in display order
extern std::vector<std::wstring> gSavedSignatures;  // the saved signatures of the rows, sorted
