// Placeholder until the tab strip lands.
#include "shell/TabStrip.h"

void PaintTabStrip(float, double) {}
bool HandleTabStripMouse(UINT, int, int) { return false; }
