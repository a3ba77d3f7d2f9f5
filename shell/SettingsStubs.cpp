// Placeholders until the settings file lands: nothing is read or written.
#include "shell/Settings.h"

bool LoadWindowPlacement(RECT*, bool*) { return false; }
void LoadViewSettings() {}
void SaveWindowAndViewSettings() {}
