/*
 * Divides the strip into equal tabs and finds the one under the pointer. Indexes follow the order
 * of the windows passed in, so a hit's index also serves as its place in that list.
 */
#include "shell/TabStrip.h"

std::vector<TabHit> LayoutTabStrip(const std::vector<HWND>& windows, float top, double width, float s) {
  std::vector<TabHit> out;
  const size_t n = windows.size();
  if (n == 0) return out;
  const float h = kTabStripBand * s;
  const double g = 6.0 * s;
  // With width 1012, scale 1 and two windows, each slot is 500 wide; the tabs span 8 to 504 and
  // 508 to 1004.
  const double w = (width - 2 * g) / static_cast<double>(n);
  for (size_t i = 0; i < n; ++i) {
    TabHit hit;
    hit.window = windows[i];
    hit.tab.left = static_cast<float>(g + static_cast<double>(i) * w + 2 * s);
    hit.tab.right = static_cast<float>(g + static_cast<double>(i + 1) * w - 2 * s);
    hit.tab.top = top + 4 * s;
    hit.tab.bottom = top + h - 4 * s;
    hit.close.left = hit.tab.left + 6 * s;
    hit.close.right = hit.tab.left + 24 * s;
    // Centres the 18-unit box in the 24-unit tab, 3 units from its top at scale 1.
    hit.close.top = hit.tab.top + (hit.tab.bottom - hit.tab.top - 18 * s) / 2;
    hit.close.bottom = hit.close.top + 18 * s;
    out.push_back(hit);
  }
  return out;
}

int HoveredTab(const std::vector<TabHit>& hits, float x, float y) {
  int found = -1;
  for (size_t i = 0; i < hits.size(); ++i)
    if (RectContains(hits[i].tab, x, y)) found = static_cast<int>(i);
  return found;
}

bool TrackTabHover(const std::vector<TabHit>& hits, float x, float y, int& hover, int& closeHover) {
  const int tab = HoveredTab(hits, x, y);
  // The check for -1 comes first because tab indexes the list here.
  const int close = tab >= 0 && RectContains(hits[tab].close, x, y) ? tab : -1;
  if (tab == hover && close == closeHover) return false;
  hover = tab;
  closeHover = close;
  return true;
}
