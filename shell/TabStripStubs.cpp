// Placeholder until the tab strip lands: no tab is drawn or hit.
#include "shell/TabStrip.h"

std::vector<TabHit> gTabHits;

void PaintTabStrip(float, double) {}
bool HandleTabStripMouse(UINT, int, int) { return false; }
