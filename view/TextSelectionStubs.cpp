// Placeholders until text selection and search are built: there is never a selection and a
// search finds nothing. The state itself is real.
#include "view/TextSelection.h"

TextPos gTextSelAnchor;
TextPos gTextSelFocus;
bool gSelectingText = false;
std::wstring gSearchText;
int32_t gUiSearchGen = 0;
bool gSearchDone = true;
std::map<int32_t, std::vector<std::vector<FloatRect>>> gSearchHits;
int32_t gSearchHitIndex = -1;
bool gSearchJumped = false;
HWND gSearchEdit = nullptr;

void ClearTextSelection() {
  gTextSelAnchor = TextPos{};
  gTextSelFocus = TextPos{};
  gSelectingText = false;
}

int FindNearestChar(const std::vector<TextChar>&, float, float, bool) { return -1; }
bool HasTextSelection() { return false; }
bool GetSelectionOnPage(int, int&, int&) { return false; }
std::vector<FloatRect> GetSelectionRects(const std::vector<TextChar>&, int, int) { return {}; }
std::vector<std::pair<int, int>> ListSearchHits() { return {}; }
void CopySelection() {}
bool SelectPageText() { return false; }
void StartSearch(const std::wstring& text) {
  gSearchHits.clear();
  gSearchHitIndex = -1;
  gSearchJumped = false;
  gSearchText = text;
  ++gUiSearchGen;
  gSearchDone = true;
}
void GoToSearchHit(int) {}
void CloseSearchBox() { StartSearch(L""); }
